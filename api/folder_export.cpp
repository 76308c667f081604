#include "api/folder_export.h"
#include "api/exported_fields.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "api/type9_source.h"
#include "core/code_names.h"
#include "core/errors.h"
#include "core/query.h"
#include "core/records.h"
#include "core/state.h"
#include "core/tokenizer.h"

namespace plavex {

namespace {

// Where each record type finds the text that picks its data file's extension.
enum class DataFile { none, by_field, always_bin, bilevel, open };

// Each record's files are named "type<T>_<IDC>".
struct TypeLayout {
  int record_type;
  DataFile data;
  int compression_field;
};

constexpr TypeLayout kLayouts[] = {
    {2, DataFile::none, 0},       {3, DataFile::by_field, 8},   {4, DataFile::by_field, 8},
    {5, DataFile::bilevel, 8},    {6, DataFile::bilevel, 8},    {7, DataFile::by_field, 9},
    {8, DataFile::always_bin, 0}, {9, DataFile::none, 0},       {10, DataFile::by_field, 11},
    {11, DataFile::open, 0},      {12, DataFile::open, 0},      {13, DataFile::by_field, 11},
    {14, DataFile::by_field, 11}, {15, DataFile::by_field, 11}, {16, DataFile::by_field, 11},
    {17, DataFile::by_field, 11}, {18, DataFile::open, 0},      {19, DataFile::by_field, 11},
    {20, DataFile::by_field, 11}, {21, DataFile::open, 0},      {22, DataFile::open, 0},
    {98, DataFile::open, 0},      {99, DataFile::open, 0},
};

constexpr std::string_view kRawExtension = ".bin";
// Bi-level records hold raw bits (code 0) or Group 4 fax data (code 1).
constexpr std::string_view kGroup4Extension = ".g4";

std::string_view field_value(const RecordObject& record, int field_number) {
  const StringTable& table = record.field_table;
  if (field_number < 1 || field_number >= table.row_count()) return {};
  return table.cell(1, field_number);
}

std::string_view data_extension(const TypeLayout& layout, const RecordObject& record) {
  switch (layout.data) {
    case DataFile::by_field: {
      // The compression text is compared exactly: case and blanks count.
      const std::optional<int32_t> code = compression_code_of_text(field_value(record, layout.compression_field));
      return code ? compression_file_extension(*code) : kRawExtension;
    }
    case DataFile::bilevel:
      return field_value(record, layout.compression_field) == "1" ? kGroup4Extension : kRawExtension;
    default:
      return kRawExtension;
  }
}

std::string system_failure(const char* action, const std::string& path, int error) {
  return std::string("std::system_error: cannot ") + action + " " + path + ": " + std::strerror(error);
}

// Replaces whatever stands at the name with a new regular file. What stood
// there is unlinked, never opened: a symbolic or hard link would otherwise
// lead the export to overwrite a file outside the folder, and a pipe would
// make it hang. O_EXCL refuses anything that appears at the name meanwhile.
void write_file(const std::string& path, std::span<const uint8_t> bytes) {
  std::string failure;
  int fd = -1;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    failure = system_failure("replace", path, errno);
  else if ((fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) < 0)
    failure = system_failure("create", path, errno);
  if (fd >= 0) {
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure = system_failure("write", path, n < 0 ? errno : EIO);
        break;
      }
      written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && failure.empty()) failure = system_failure("close", path, errno);
  }
  if (!failure.empty()) ReportError("String could not be written. Details: " + failure);
}

void write_text(const std::string& path, const std::string& text) {
  write_file(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

bool make_folder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!folder.empty()) {
    if (fs::is_directory(folder, error)) return true;  // a link to a directory counts
    if (!fs::create_directory(folder, error)) fs::create_directories(folder, error);
    if (fs::is_directory(folder, error) || fs::create_directory(folder, error)) return true;
  }
  ReportError("Error: cannot create \n" + folder + "\n directory.");
  return false;
}

void export_records(const std::string& folder, const TypeLayout& layout) {
  const auto& list = state().of_type(layout.record_type).record_object_list;
  std::set<std::string> stems;
  for (size_t position = 0; position < list.size(); ++position) {
    RecordObject& record = *list[position];
    read_pending_record(record);
    const int32_t idc = parse_int32(record.IDC, -1);
    // Records that share an IDC (or have none that reads as a number) get
    // their position added, so that none overwrites another.
    std::string stem = "type" + std::to_string(layout.record_type) + "_" + std::to_string(idc);
    if (!stems.insert(stem).second) {
      stem += "_" + std::to_string(position + 1);
      while (!stems.insert(stem).second) stem += "_";
    }
    const std::string base = folder + "/" + stem;

    // A minutiae record is listed only beside the image it describes.
    const bool listed = layout.record_type != 9 || type9_image_record(record, idc) != nullptr;
    std::string text;
    if (listed) append_exported_field_lines(record.field_table, text);
    if (!text.empty()) write_text(base + ".txt", text);

    if (layout.data == DataFile::none) continue;
    const std::span<const uint8_t> data = record.binary();
    if (record.binary_data == nullptr) continue;
    write_file(base + std::string(data_extension(layout, record)), data);
  }
}

}  // namespace

void ExportNISTToFolder(const std::string& folder) {
  if (!make_folder(folder)) return;
  // Without a transaction there is nothing to write: one report, not one per type.
  if (!transaction_guard()) return;
  auto& s = state();
  const auto exported = [&](int record_type) {
    const RecordTypeTables& tables = s.of_type(record_type);
    return tables.folder_export_enabled && tables.record_type_present == 1;
  };
  if (exported(1)) {
    std::string text;
    append_exported_field_lines(s.type1_field_table, text);
    if (!text.empty()) write_text(folder + "/type1.txt", text);
  }
  for (const TypeLayout& layout : kLayouts)
    if (exported(layout.record_type)) export_records(folder, layout);
}

}  // namespace plavex
