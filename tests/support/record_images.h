// Decoded record images and payloads of the loaded transaction, for tests
// that compare records of the two encodings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plavex::test {

// The record's image through CreateImageFromRecordBinaryField: width,
// height and the three planes; empty planes when it gives none.
struct Planes {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};
Planes record_planes(int record_type, int idc);

// The record's binary field through ReadRecordBinaryField ("" when none).
std::string record_payload(int record_type, int idc);

// A field's text through ReadRecordTxtField ("<null>" when refused).
std::string record_field(int record_type, int idc, int field_number);

}  // namespace plavex::test
