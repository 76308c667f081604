// InsertRecordBinaryFieldFromMemory and InsertRecordBinaryFieldFromFile:
// binary data into a record, with the compression named both ways and the
// image size settled, through the builder of the record type.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "api/code_names.h"
#include "api/query.h"
#include "core/errors.h"
#include "core/state.h"
#include "editing/binary_insert.h"
#include "editing/image_size_probe.h"
#include "editing/record_builders.h"
#include "editing/xml_branch.h"
#include "plavex.h"

namespace plavex {

namespace {

struct BuilderRoute {
  int first_type;
  int last_type;
  BinaryRecordBuilder builder;
};

constexpr BuilderRoute kBuilderRoutes[] = {
    {3, 8, InsertFixedHeaderRecord},
    {9, 99, InsertTaggedBinaryRecord},
};

// Record types that never hold binary data.
constexpr int kTypesWithoutBinaryData[] = {1, 2, 18, 98};
// Bi-level images and signatures keep the caller's width and height.
constexpr int kTypesSizedByCaller[] = {5, 6, 8};

bool listed(std::span<const int> types, int record_type) {
  for (const int type : types)
    if (type == record_type) return true;
  return false;
}

}  // namespace

std::string unsupported_record_type_message(int record_type) {
  return "Error: Type-" + std::to_string(record_type) + " record is not supported";
}

namespace {

std::string data_size_message(int32_t size) {
  return "Error: binary data of size " + std::to_string(size) +
         " cannot be read: give a size of 0 or more.\nUnable to Insert Binary Field";
}

// A compression named by its label only or by its code only gets the other
// name too, so that a binary header and a tagged record both carry it.
void name_compression_both_ways(BinaryRecordRequest& request) {
  if (request.compression_code == -1)
    request.compression_code = compression_code_of_text(request.compression_name).value_or(-1);
  if (request.compression_name.empty())
    request.compression_name = std::string(compression_label(request.compression_code));
}

}  // namespace

bool settle_compression_and_size(int record_type, BinaryRecordRequest& request) {
  if (!request.data) {
    request.compression_code = 0;
    request.width = request.height = 0;
    return true;
  }
  name_compression_both_ways(request);
  if (listed(kTypesSizedByCaller, record_type)) return true;
  if (state().try_to_decode_binary_field != 1) {
    request.width = request.height = 0;
    return true;
  }
  // The code steers the probe; a label only when no code was given.
  const std::string compression =
      request.compression_code != -1 ? std::to_string(request.compression_code) : request.compression_name;
  const auto* bytes = reinterpret_cast<const uint8_t*>(request.data->data());
  return ProbeBinaryImageSize(compression, {bytes, request.data->size()}, request.width, request.height);
}

bool accepts_binary_data(int record_type) {
  if (listed(kTypesWithoutBinaryData, record_type)) {
    ReportError("Error: Type-" + std::to_string(record_type) + " cannot contain binary data field");
    return false;
  }
  if (!is_record_type(record_type)) {
    ReportError(unsupported_record_type_message(record_type));
    return false;
  }
  return true;
}

namespace {

// Everything after the guard and the copy of the data.
int32_t insert_binary_data(int record_type, BinaryRecordRequest request) {
  const bool compression_known = settle_compression_and_size(record_type, request);
  if (!accepts_binary_data(record_type)) return 0;
  // Data whose compression is unknown is not written at all (reported by the probe).
  if (!compression_known) return 0;
  for (const BuilderRoute& route : kBuilderRoutes)
    if (record_type >= route.first_type && record_type <= route.last_type)
      return route.builder(record_type, std::move(request));
  return 0;
}

int32_t insert_from_memory(int record_type, int32_t idc, const uint8_t* data, int32_t size,
                           const char* compression_name, int32_t compression_code, int32_t width, int32_t height) {
  if (!transaction_guard()) return 0;
  // No pointer is no data, whatever the size; a pointer is read for exactly
  // `size` bytes, none when it is 0.
  if (data != nullptr && size < 0) {
    ReportError(data_size_message(size));
    return 0;
  }
  BinaryRecordRequest request;
  request.idc = idc;
  // Copied first: `data` may point into the transaction that the edit replaces.
  if (data) request.data = size > 0 ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size))
                                    : std::string();
  request.compression_name = compression_name ? compression_name : "";
  request.compression_code = compression_code;
  request.width = width;
  request.height = height;
  return insert_binary_data(record_type, std::move(request));
}

// The whole file, or nullopt when it is not a regular file that can be read
// into one transaction.
std::optional<std::string> read_whole_file(const std::string& file_name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file_name, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file_name, error);
  if (error || size > static_cast<std::uintmax_t>(INT32_MAX)) return std::nullopt;
  std::ifstream in(file_name, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

int32_t insert_from_file(int record_type, int32_t idc, const char* file_name) {
  if (!transaction_guard()) return 0;
  const std::string name = file_name ? file_name : "";
  // Records of Types 7 and up may be made without data; the image types
  // before them need a file.
  if (record_type > 6 && name.empty()) {
    BinaryRecordRequest request;
    request.idc = idc;
    return insert_binary_data(record_type, std::move(request));
  }
  std::optional<BinaryRecordRequest> request =
      binary_request_from_file(name, std::filesystem::path(name).extension().string(), idc);
  if (!request) return 0;
  return insert_binary_data(record_type, std::move(*request));
}

}  // namespace

std::optional<BinaryRecordRequest> binary_request_from_file(const std::string& file_name, std::string_view extension,
                                                            int32_t idc) {
  std::error_code error;
  if (file_name.empty() || !std::filesystem::exists(file_name, error)) {
    ReportError("Error: file not found. Unable to read file:\n" + file_name);
    return std::nullopt;
  }
  BinaryRecordRequest request;
  request.idc = idc;
  request.data = read_whole_file(file_name);
  if (!request.data) {
    ReportError("Error: file not accessible. Unable to read file:\n" + file_name);
    return std::nullopt;
  }
  request.compression_code = compression_code_of_extension(extension);
  request.compression_name = std::string(compression_label(request.compression_code));
  return request;
}

}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API int32_t InsertRecordBinaryFieldFromMemory(int32_t record_type, int32_t idc, const uint8_t* data, int32_t size,
                                                     const char* compression_name, int32_t compression_code,
                                                     int32_t width, int32_t height) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    if (state().transaction_encoding == 1)
      return InsertRecordBinaryFieldFromMemoryXML(record_type, idc, data, size, compression_name, compression_code,
                                                  width, height);
    return insert_from_memory(record_type, idc, data, size, compression_name, compression_code, width, height);
  });
}

PLAVEX_API int32_t InsertRecordBinaryFieldFromFile(int32_t record_type, int32_t idc, const char* file_name) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    if (state().transaction_encoding == 1)
      return InsertRecordBinaryFieldFromFileXML(record_type, idc, file_name);
    return insert_from_file(record_type, idc, file_name);
  });
}

}  // extern "C"
