#include "core/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/errors.h"

namespace plavex {

namespace {

const std::string kNotFoundMessage = "Error: file not found. Unable to read file:\n";
const std::string kNotAccessibleMessage = "Error: file not accessible. Unable to read file:\n";

// Closes the descriptor however the read ends.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<size_t> read_whole_file_into(const std::string& path, const std::function<uint8_t*(size_t)>& make_block) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer. One open,
  // and every check on its descriptor, so the name is looked up once. No
  // step before the block needs memory, so none fails for want of it.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat info {};
  if (file.fd < 0) {
    // Only a failed open pays for telling the two apart: a name that cannot
    // even be looked at (no such file, a missing or unsearchable folder) is
    // not found; one that exists but does not open is not accessible.
    ReportError((::stat(path.c_str(), &info) != 0 ? kNotFoundMessage : kNotAccessibleMessage) + path);
    return std::nullopt;
  }
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX - 1) {
    ReportError(kNotAccessibleMessage + path);
    return std::nullopt;
  }
  const auto size = static_cast<size_t>(info.st_size);
  uint8_t* block = make_block(size);
  if (block == nullptr) {
    ReportError(kBufferAllocationFailedMessage);
    return std::nullopt;
  }
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::read(file.fd, block + filled, size - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ReportError(kNotAccessibleMessage + path);
      return std::nullopt;
    }
    filled += static_cast<size_t>(got);
  }
  return filled;
}

}  // namespace plavex
