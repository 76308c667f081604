// What the editing tests of binary and tagged records share: image data in
// each compression, a fixture on a new transaction, and the independent
// reader's view of what an edit wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/jpeg2000_bridge.h"
#include "codec/wsq_bridge.h"
#include "core/state.h"
#include "imaging/image_codecs.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/nist_reader.h"

namespace plavex::test {

inline const Bytes kUS(1, US), kRS(1, RS), kGS(1, GS), kFS(1, FS);
inline const std::string kOK = "OK. No error";

// A gray gradient of the size, as RGB.
inline RgbImage gradient(int width, int height) {
  RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>((i / 3 * 7) % 251);
  return image;
}

inline Bytes wsq_image(int width, int height) {
  const RgbImage image = gradient(width, height);
  std::vector<uint8_t> gray(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = image.rgb[i * 3];
  unsigned char* out = nullptr;
  int length = 0;
  if (encode_wsq_image(gray.data(), width, height, 2.25, -1, nullptr, &out, &length) != 1) return {};
  return Bytes(reinterpret_cast<const char*>(out), length);
}

inline Bytes jpeg_image(int width, int height) { return encode_jpeg(gradient(width, height)); }
inline Bytes png_image(int width, int height) { return encode_png(gradient(width, height)); }

inline Bytes jp2_image(int width, int height) {
  const RgbImage image = gradient(width, height);
  std::vector<uint8_t> planes(image.rgb.size());
  const size_t plane = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < plane; ++i)
    for (size_t c = 0; c < 3; ++c) planes[c * plane + i] = image.rgb[i * 3 + c];
  std::vector<uint8_t> out;
  if (encode_jpeg2000_image(planes, width, height, out, "jp2") != 0) return {};
  return Bytes(out.begin(), out.end());
}

inline int32_t insert_binary(int type, int32_t idc, const Bytes& data, const char* name, int32_t code, int32_t width = 0,
                             int32_t height = 0) {
  return InsertRecordBinaryFieldFromMemory(type, idc, reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<int32_t>(data.size()), name, code, width, height);
}

// A record's image as CreateImageFromRecordBinaryField gives it.
struct Image {
  int32_t result = 0;
  int32_t width = 0, height = 0;
  Bytes rgb;
  bool operator==(const Image&) const = default;
};

inline Image decoded_image(int type, int idc) {
  Image image;
  uint8_t* pixels = nullptr;
  image.result = CreateImageFromRecordBinaryField(type, idc, &image.width, &image.height, &pixels);
  if (image.result == 1)
    image.rgb.assign(reinterpret_cast<const char*>(pixels), static_cast<size_t>(image.width) * image.height * 3);
  return image;
}

// The transaction as the independent reader takes it apart; every LEN must
// be exact and CNT must list exactly the records.
inline NistTransaction read_back() {
  NistTransaction read = read_nist(transaction_bytes());
  EXPECT_TRUE(read.ok()) << read.error;
  for (const NistRecord& record : read.records) EXPECT_TRUE(record.len_exact()) << "Type-" << record.type;
  return read;
}

// The record's bytes as the independent reader finds them; "" when absent.
inline Bytes record_bytes(int type, int idc) {
  const NistTransaction read = read_nist(transaction_bytes());
  const NistRecord* record = read.find(type, idc);
  return record ? record->bytes : Bytes();
}

// A new transaction, error dialogs off, the tag and IDC styles at their defaults.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    set_double_digit(0);
    ASSERT_EQ(CreateNewNISTFile(), 1);
  }
  void TearDown() override { set_double_digit(0); }
  static void set_double_digit(int on) {
    state().type1_record_1_01 = 0;
    state().type1_record_1_01_IDC_double_digit = on;
  }
};

}  // namespace plavex::test
