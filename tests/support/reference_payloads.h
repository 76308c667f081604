// Image payloads of the reference files, read through the library, for
// fixtures that carry real WSQ, JPEG, JPEG 2000 and PNG data.
#pragma once

#include <string>

#include "support/nist_builder.h"

namespace plavex::test {

struct ReferencePayload {
  std::string compression;  // the record's compression text
  std::string width;        // its HLL and VLL texts
  std::string height;
  Bytes data;               // its binary field
};

// The compressions there are payloads of: "WSQ20", "JPEGB", "JP2L", "PNG".
inline constexpr const char* kReferenceCompressions[] = {"WSQ20", "JPEGB", "JP2L", "PNG"};

// The payload of the first record of a reference file with that compression.
// Loads the file through the library: callers load their own transaction
// afterwards. Empty data when the file cannot be read.
ReferencePayload reference_payload(const std::string& compression);

}  // namespace plavex::test
