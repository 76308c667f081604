// WriteNISTToFile: the transaction's bytes, unchanged, into a file (the XML
// encoding: its document as text), through the library's safe file writer.
#include <filesystem>
#include <string>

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

// The directory part, up to and including the last "/" or "\", must exist
// (links followed) or be created with its missing parents.
bool directory_ready(const std::string& file_name) {
  const size_t separator = file_name.find_last_of("/\\");
  if (separator == std::string::npos) return false;
  const fs::path directory = file_name.substr(0, separator + 1);
  std::error_code error;
  if (fs::is_directory(directory, error)) return true;
  fs::create_directories(directory, error);
  return fs::is_directory(directory, error);
}

int32_t write_transaction(const char* file_name) {
  auto& s = state();
  if (s.transaction_encoding == 1) return WriteXMLPackageToFile(file_name);
  if (!transaction_guard()) return 0;
  const std::string name = file_name ? file_name : "";
  if (!directory_ready(name)) {
    ReportError(kInvalidFileNameMessage);
    return 0;
  }
  const auto& t = s.transaction;
  return write_file_replacing(name, t.data(), static_cast<size_t>(t.buffer_length)) ? 1 : 0;
}

}  // namespace

}  // namespace plavex

extern "C" {

PLAVEX_API int32_t WriteNISTToFile(const char* file_name) {
  return plavex::run_export<int32_t>(0, [&] { return plavex::write_transaction(file_name); });
}

}  // extern "C"
