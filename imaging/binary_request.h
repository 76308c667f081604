// What the binary inserts of both encodings share: the request, the record
// types that hold binary data, the compression and size a request is given,
// and the file an insert from a file reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plavex {

struct BinaryRecordRequest {
  int32_t idc = -1;                  // -1 asks for a new record
  std::optional<std::string> data;   // the caller's bytes, copied; nullopt: no data
  int32_t compression_code = 0;      // what a binary header carries (GCA, BCA)
  std::string compression_name;      // what a tagged record carries (CGA)
  int32_t width = 0;
  int32_t height = 0;
};

// "Error: Type-T record is not supported"
std::string unsupported_record_type_message(int record_type);

// Settles what a request writes besides its data. Without data: code 0,
// width and height 0. With data: the compression named both ways (label
// from code, code from label), then width and height kept for Types 5, 6
// and 8, 0 with the size probe off, probed otherwise. False when the probe
// did not know the compression (it reported so); the request keeps its data.
bool settle_compression_and_size(int record_type, BinaryRecordRequest& request);

// False, after reporting, for a record type that holds no binary data
// (Types 1, 2, 18 and 98) or that is no record type at all.
bool accepts_binary_data(int record_type);

// The request of an insert from a file: the file's bytes, labelled by the
// compression that `extension` (".jpg", compared without regard to case)
// names. Nullopt after reporting a file that does not exist (an empty name
// among them) or that cannot be read whole (core/file_reader.h).
std::optional<BinaryRecordRequest> binary_request_from_file(const std::string& file_name, std::string_view extension,
                                                            int32_t idc);

}  // namespace plavex
