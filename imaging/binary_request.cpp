#include "imaging/binary_request.h"

#include <span>

#include "core/code_names.h"
#include "core/errors.h"
#include "core/file_reader.h"
#include "core/state.h"
#include "imaging/image_size_probe.h"

namespace plavex {

namespace {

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

std::optional<BinaryRecordRequest> binary_request_from_file(const std::string& file_name, std::string_view extension,
                                                            int32_t idc) {
  BinaryRecordRequest request;
  request.idc = idc;
  // Running out of memory for the bytes raises std::bad_alloc: it is no file
  // that cannot be read.
  std::string bytes;
  const std::optional<size_t> filled = read_whole_file_into(file_name, [&](size_t size) {
    bytes.resize(size);
    return reinterpret_cast<uint8_t*>(bytes.data());
  });
  if (!filled) return std::nullopt;
  bytes.resize(*filled);
  request.data = std::move(bytes);
  request.compression_code = compression_code_of_extension(extension);
  request.compression_name = std::string(compression_label(request.compression_code));
  return request;
}

}  // namespace plavex
