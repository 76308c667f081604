// WriteNISTToFile: the transaction's bytes, unchanged, into a file (the XML
// encoding: its document as text), through the library's safe file writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_writer.h"
#include "core/query.h"
#include "core/state.h"
#include "plavex.h"
#include "xml/editor/entry_points.h"

namespace plavex {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInvalidFileNameMessage = "Error: invalid filename for file saving.";

// The folders a save made for its file: removed again, innermost first,
// unless the save keeps them, so that a save that fails or is refused leaves
// the disk as it was. Removing needs no memory.
class MadeFolders {
 public:
  MadeFolders() = default;
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders() {
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) ::rmdir(folder->c_str());
  }

  // Makes `directory` with its missing parents; true when it is a
  // directory then (links followed).
  bool make(const fs::path& directory) {
    std::error_code error;
    if (fs::is_directory(directory, error)) return true;
    std::vector<fs::path> missing;  // innermost first
    for (fs::path folder = directory; !folder.empty() && !fs::exists(fs::symlink_status(folder, error));
         folder = folder.parent_path()) {
      if (!folder.has_filename()) continue;  // "a/b/" names "a/b"
      missing.push_back(folder);
      if (!folder.has_relative_path()) break;
    }
    made_.reserve(missing.size());
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
      if (::mkdir(folder->c_str(), 0777) == 0)
        made_.push_back(std::move(*folder));
      else if (errno != EEXIST)  // "a/.." exists once "a" does
        break;
    }
    return fs::is_directory(directory, error);
  }

  void keep() noexcept { made_.clear(); }

 private:
  std::vector<fs::path> made_;  // outermost first
};

// The directory part of the name, up to and including the last "/" or "\";
// nullopt for a name without one.
std::optional<fs::path> directory_of(const std::string& file_name) {
  const size_t separator = file_name.find_last_of("/\\");
  if (separator == std::string::npos) return std::nullopt;
  return fs::path(file_name.substr(0, separator + 1));
}

int32_t write_transaction(const char* file_name) {
  auto& s = state();
  if (s.transaction_encoding == 1) return WriteXMLPackageToFile(file_name);
  if (!transaction_guard()) return 0;
  const std::string name = file_name ? file_name : "";
  // The directory must exist (links followed) or be made with its missing
  // parents.
  const std::optional<fs::path> directory = directory_of(name);
  MadeFolders made;
  if (!directory || !made.make(*directory)) {
    ReportError(kInvalidFileNameMessage);
    return 0;
  }
  const auto& t = s.transaction;
  if (!write_file_replacing(name, t.data(), static_cast<size_t>(t.buffer_length))) return 0;
  made.keep();
  return 1;
}

}  // namespace

}  // namespace plavex

extern "C" {

PLAVEX_API int32_t WriteNISTToFile(const char* file_name) {
  return plavex::run_export<int32_t>(0, [&] { return plavex::write_transaction(file_name); });
}

}  // extern "C"
