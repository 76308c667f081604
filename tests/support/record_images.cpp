/*
 * Copies what the library holds for one record, named by type and IDC, into values the test owns:
 * decoded image planes, the raw binary field or a text field. Each gives a fixed empty or marked
 * result when the library returns nothing.
 */
#include "support/record_images.h"

#include "plavex.h"

namespace plavex::test {

Planes record_planes(int record_type, int idc) {
  Planes planes;
  uint8_t* pixels = nullptr;
  if (CreateImageFromRecordBinaryField(record_type, idc, &planes.width, &planes.height, &pixels) != 1 ||
      pixels == nullptr)
    return planes;
  // Three bytes per pixel, so a 4 x 2 image copies 24 bytes.
  planes.rgb.assign(pixels, pixels + 3 * static_cast<size_t>(planes.width) * static_cast<size_t>(planes.height));
  return planes;
}

std::string record_payload(int record_type, int idc) {
  const uint8_t* data = ReadRecordBinaryField(record_type, idc);
  const int32_t size = ReadSizeOfRecordBinaryField(record_type, idc);
  if (data == nullptr || size <= 0) return {};
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

std::string record_field(int record_type, int idc, int field_number) {
  const char* value = ReadRecordTxtField(record_type, idc, field_number, nullptr);
  return value ? std::string(value) : "<null>";
}

}  // namespace plavex::test
