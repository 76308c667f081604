// Loading a transaction from a file or from memory.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "api/load.h"
#include "core/errors.h"
#include "core/file_reader.h"
#include "core/init.h"
#include "core/parse.h"
#include "core/state.h"
#include "plavex.h"

namespace plavex {

bool looks_like_xml(const uint8_t* data, int32_t size) {
  // A UTF-8 byte order mark and white space may stand before the declaration.
  int32_t start = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
  while (start < size && (data[start] == ' ' || data[start] == '\t' || data[start] == '\r' || data[start] == '\n'))
    ++start;
  static constexpr char kXmlStart[] = "<?xml";
  for (int32_t i = 0; i < 5 && start + i < size; ++i)
    if (data[start + i] == static_cast<uint8_t>(kXmlStart[i])) return true;
  return false;
}

std::string lower_case_extension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension;
}

namespace {

constexpr std::string_view kNotNistMessage = "Error: file does not contain valid NIST data.";

// Traditional data begins "1.0" within its bytes; anything else is refused.
bool looks_traditional(const uint8_t* data, int32_t size) {
  return size >= 3 && data[0] == '1' && data[1] == '.' && data[2] == '0';
}

}  // namespace

std::optional<TransactionBuffer> read_whole_file(const std::string& path) {
  // Straight into the transaction's own block.
  TransactionBuffer bytes;
  const std::optional<size_t> filled = read_whole_file_into(path, [&](size_t size) {
    return bytes.allocate(static_cast<int32_t>(size)) ? bytes.writable_data() : nullptr;
  });
  if (!filled) return std::nullopt;
  bytes.truncate(static_cast<int32_t>(*filled));
  return bytes;
}

int32_t load_traditional(TransactionBuffer&& bytes) {
  // A parse that raises (a CNT entry without a record type) puts the
  // previous transaction back before the failure is reported.
  replace_transaction([&] {
    auto& s = state();
    s.transaction_encoding = 0;
    SetCreateRecordObjects(1);
    s.transaction = std::move(bytes);
    ParseNISTBuffer();
    return true;
  });
  // The next new transaction is made in the encoding just loaded.
  state().new_transaction_encoding = 0;
  return 1;
}

namespace {
// Hands the data to the reader of its encoding. `bytes` already holds the
// data (a file read straight into a transaction buffer) or is empty; then
// the data is copied into one only once it is accepted.
int32_t load_recognised(const uint8_t* data, int32_t size, TransactionBuffer&& bytes) {
  if (looks_like_xml(data, size)) return load_xml_from_memory(data, size);
  if (!looks_traditional(data, size)) {
    ReportError(kNotNistMessage);
    return 0;
  }
  if (!bytes.data()) {
    if (!bytes.allocate(size)) {
      ReportError(kBufferAllocationFailedMessage);
      return 0;
    }
    std::memcpy(bytes.writable_data(), data, static_cast<size_t>(size));
  }
  return load_traditional(std::move(bytes));
}
}  // namespace

int32_t load_from_memory(const uint8_t* data, int32_t size) {
  if (size < 0 || data == nullptr) size = 0;
  return load_recognised(data, size, TransactionBuffer());
}

int32_t load_from_file(const std::string& path) {
  if (lower_case_extension(path) == ".xml") return load_xml_from_file(path);
  // The encoding switches to traditional only once the data is accepted, so
  // a refused file leaves the previous transaction as it was.
  std::optional<TransactionBuffer> bytes = read_whole_file(path);
  if (!bytes) return 0;
  const uint8_t* data = bytes->data();
  const int32_t size = bytes->buffer_length;
  return load_recognised(data, size, std::move(*bytes));
}

}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API int32_t ReadNISTFromMemory(const uint8_t* data, int32_t size) {
  return run_export<int32_t>(0, [&] {
    ensure_initialized();
    return load_from_memory(data, size);
  });
}

PLAVEX_API int32_t ReadNISTFromFile(const char* file_name) {
  return run_export<int32_t>(0, [&] {
    ensure_initialized();
    return load_from_file(file_name ? file_name : "");
  });
}

}  // extern "C"
