// The decoded image of one record, as a planar RGB block or as a bitmap
// handle. Decoding is lazy and per type: the first request for a type runs
// its decoder over every record of it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "imaging/decoders.h"
#include "imaging/image_budget.h"
#include "platform/cpu_dispatch.h"
#include "platform/pixmap.h"
#include "plavex.h"

namespace plavex {
namespace {

// The types whose images the exports hand out. Types 1, 2, 11, 12, 18 to 22
// and 98 are refused silently (19 and 20 are decoded only to draw minutiae).
constexpr int kImageTypes[] = {3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 99};

bool has_image_export(int record_type) {
  for (int type : kImageTypes)
    if (type == record_type) return true;
  return false;
}

// The steps both exports share: guard, type check, silent refusal, the
// type's decoder when it has not run, then the record, unless the budget
// refused its image. nullptr on failure or refusal, after any report.
RecordObject* decoded_record(int record_type, int idc) {
  if (!transaction_guard() || !record_type_check(record_type)) return nullptr;
  if (!has_image_export(record_type)) return nullptr;
  // Before the look-up: a request for a missing IDC still decodes the type.
  const RecordTypeTables& tables = state().of_type(record_type);
  if (tables.images_decoded != 1 || tables.images_due) decode_images_of_type(record_type);
  RecordObject* record = IdcLookup(record_type, idc);
  if (record != nullptr && record->image_over_budget()) {
    ReportError(image_budget_message(record->image_bytes_needed()));
    return nullptr;
  }
  return record;
}

// The block handed out, of `size` bytes. The caller reads a block until
// its next call, so the block handed out last is written over when it has
// the size asked for: a run of requests for images of one size puts its
// pages to work once. Another size replaces it, released first, so two are
// never held.
uint8_t* export_block(size_t size) {
  LibraryState& s = state();
  if (!s.image_export_pixels || s.image_export_size != size) {
    s.image_export_pixels.reset();
    s.image_export_size = 0;
    s.image_export_pixels = std::make_unique_for_overwrite<uint8_t[]>(size);
    s.image_export_size = size;
  }
  return s.image_export_pixels.get();
}

// The red, green and blue planes of `count` pixels of three bytes.
PLAVEX_ALSO_FOR_AVX2
void split_channels(const uint8_t* pixels, size_t count, uint8_t* red, uint8_t* green, uint8_t* blue) {
  for (size_t i = 0; i < count; ++i) {
    red[i] = pixels[3 * i];
    green[i] = pixels[3 * i + 1];
    blue[i] = pixels[3 * i + 2];
  }
}

// Red plane, green plane, blue plane, then one 0 byte, in the export block.
// Every byte is written once, so the block needs no clearing first.
uint8_t* planar_rgb(const Bitmap& bitmap) {
  const size_t count = static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height());
  uint8_t* const block = export_block(3 * count + 1);
  block[3 * count] = 0;
  uint8_t* red = block;
  uint8_t* green = red + count;
  uint8_t* blue = green + count;
  const uint8_t* p = bitmap.data().data();
  if (bitmap.format() == PixelFormat::gray8) {
    // Gray is the same value in all three planes.
    for (uint8_t* plane : {red, green, blue}) std::copy_n(p, count, plane);
    return block;
  }
  split_channels(p, count, red, green, blue);
  return block;
}

int32_t create_image(int record_type, int idc, int32_t* width, int32_t* height, uint8_t** pixels) {
  const RecordObject* record = decoded_record(record_type, idc);
  if (record == nullptr) return 0;
  if (width == nullptr || height == nullptr || pixels == nullptr) {
    ReportError("Error: the image needs three places to go: width, height and pixels must not be NULL.");
    return 0;
  }
  *pixels = planar_rgb(record->bitmap());
  *width = record->bitmap().width();
  *height = record->bitmap().height();
  return 1;
}

int32_t create_pixmap(int record_type, int idc) {
  RecordObject* record = decoded_record(record_type, idc);
  if (record == nullptr) return 0;
  std::string error;
  const uint32_t pixmap = bitmap_pixmap(record->own_bitmap(), &error);
  if (pixmap == 0) {
    ReportError(error);
    return 0;
  }
  return static_cast<int32_t>(pixmap);  // protocol ids fit in 29 bits
}

// Runs an image request. One refused for want of memory leaves the types
// it decoded to be decoded again by the next request, as it found them: an
// image made while memory ran short is never kept as decoded, even where a
// decoder took running out of memory for data it cannot read.
template <class Request>
int32_t image_request(Request&& request) {
  std::array<int32_t, kSlotCount> decoded;
  for (int slot = 0; slot < kSlotCount; ++slot) decoded[slot] = state().types[slot].images_decoded;
  try {
    return request();
  } catch (const std::bad_alloc&) {
    for (int slot = 0; slot < kSlotCount; ++slot) state().types[slot].images_decoded = decoded[slot];
    throw;
  }
}

}  // namespace
}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API int32_t CreateImageFromRecordBinaryField(int32_t record_type, int32_t idc, int32_t* width,
                                                    int32_t* height, uint8_t** pixels) {
  return run_export<int32_t>(
      0, [&] { return image_request([&] { return create_image(record_type, idc, width, height, pixels); }); });
}

PLAVEX_API int32_t CreateHBITMAPfromRecordBinaryField(int32_t record_type, int32_t idc) {
  return run_export<int32_t>(0, [&] { return image_request([&] { return create_pixmap(record_type, idc); }); });
}

}  // extern "C"
