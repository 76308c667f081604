#include "core/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "core/errors.h"

namespace plavex {

namespace {

namespace fs = std::filesystem;

// The links the system follows in one name before it answers ELOOP.
constexpr int kMaxLinks = 40;

std::string not_written_message(const std::string& file_name, int error) {
  return "Error: file not written. Unable to write file:\n" + file_name + "\n" + std::strerror(error);
}

// The file a name stands for: a symbolic link is followed to the file it
// names, which the save then replaces, leaving the link in place. A name
// that takes more links than the system follows (a loop of links) stands
// for no file: ELOOP.
int linked_file(fs::path& path) {
  for (int followed = 0;; ++followed) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return 0;
    if (followed == kMaxLinks) return ELOOP;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return 0;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
}

// A new, empty file beside `target`; -1 with errno set when none can be made.
int open_temporary_beside(const fs::path& target, std::string& temporary) {
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    temporary = (directory / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                              std::to_string(++counter) + "." + std::to_string(stamp % 1000000) + ".tmp"))
                    .string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// 0 when every byte is in the file under `target`; otherwise the errno of
// the step that failed, with nothing left behind.
int replace_file(const fs::path& target, const uint8_t* bytes, size_t size) {
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return errno;  // a name that cannot be examined is not replaced
  if (exists && S_ISDIR(existing.st_mode)) return EISDIR;
  // The rename needs only the folder's permission: a file the caller may not
  // write is refused here as opening it for writing would refuse it (with
  // the effective ids, as open checks them).
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  std::string temporary;
  const int fd = open_temporary_beside(target, temporary);
  if (fd < 0) return errno;
  // A file that is replaced keeps its permissions.
  bool written = !exists || ::fchmod(fd, existing.st_mode & 07777) == 0;
  written = written && write_all(fd, bytes, size) && ::fsync(fd) == 0;
  int error = written ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

}  // namespace

bool write_file_replacing(const std::string& file_name, const uint8_t* bytes, size_t size) {
  fs::path target = file_name;
  int error = linked_file(target);
  if (error == 0) error = replace_file(target, bytes, size);
  if (error == 0) return true;
  ReportError(not_written_message(file_name, error));
  return false;
}

}  // namespace plavex
