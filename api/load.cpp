// Loading a transaction from a file or from memory.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "api/load.h"
#include "core/errors.h"
#include "core/init.h"
#include "core/parse.h"
#include "core/state.h"
#include "plavex.h"

namespace plavex {

bool looks_like_xml(const uint8_t* data, int32_t size) {
  static constexpr char kXmlStart[] = "<?xml";
  for (int32_t i = 0; i < 5 && i < size; ++i)
    if (data[i] == static_cast<uint8_t>(kXmlStart[i])) return true;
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

int32_t load_traditional(const uint8_t* data, int32_t size) {
  // A parse that raises (a CNT entry without a record type) puts the
  // previous transaction back before the failure is reported.
  replace_transaction([&] {
    auto& s = state();
    s.transaction_encoding = 0;
    SetCreateRecordObjects(1);
    s.transaction.assign(data, size);
    ParseNISTBuffer();
    return true;
  });
  return 1;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  long size = -1;
  if (file && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || size > INT32_MAX - 1) {
    if (file) std::fclose(file);
    ReportError("Error: file not accessible. Unable to read file:\n" + path);
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  std::rewind(file);
  // A file that shrank since it was measured gives the bytes actually read.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return true;
}

int32_t load_from_memory(const uint8_t* data, int32_t size) {
  if (size < 0) size = 0;
  if (data == nullptr) size = 0;
  if (looks_like_xml(data, size)) return load_xml_from_memory(data, size);
  if (size < 3 || data[0] != '1' || data[1] != '.' || data[2] != '0') {
    ReportError("Error: file does not contain valid NIST data.");
    return 0;
  }
  return load_traditional(data, size);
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
  return run_export<int32_t>(0, [&]() -> int32_t {
    ensure_initialized();
    const std::string path = file_name ? file_name : "";
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
      ReportError("Error: file not found. Unable to read file:\n" + path);
      return 0;
    }
    if (lower_case_extension(path) == ".xml") return load_xml_from_file(path);
    // The encoding switches to traditional only once the data is accepted, so
    // a refused file leaves the previous transaction as it was.
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return 0;
    return load_from_memory(bytes.data(), static_cast<int32_t>(bytes.size()));
  });
}

}  // extern "C"
