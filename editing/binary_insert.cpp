// InsertRecordBinaryFieldFromMemory and InsertRecordBinaryFieldFromFile:
// binary data into a record, with the compression named both ways and the
// image size settled, through the builder of the record type.
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "editing/record_builders.h"
#include "imaging/binary_request.h"
#include "plavex.h"
#include "xml/editor/entry_points.h"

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

std::string data_size_message(int32_t size) {
  return "Error: binary data of size " + std::to_string(size) +
         " cannot be read: give a size of 0 or more.\nUnable to Insert Binary Field";
}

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
