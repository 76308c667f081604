#include "imaging/codec_images.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>

#include "codec/codec_output.h"
#include "codec/jpeg2000_bridge.h"
#include "codec/jpegl/jpegl.h"
#include "codec/wsq/wsq.h"
#include "codec/wsq_bridge.h"
#include "core/state.h"
#include "platform/image_limits.h"
#include "platform/jpeg_reader.h"
#include "platform/png_reader.h"

namespace plavex {

namespace {

// The bridge would keep its copy of the pixels until the next decode:
// released as soon as the image is made (or not), so the image is held once.
class WsqPixelsReleased {
 public:
  explicit WsqPixelsReleased(codec_output& out) : out_(out) {}
  ~WsqPixelsReleased() {
    release_wsq_buffer(out_.wsq_pixels);
    out_.wsq_pixels = nullptr;
  }
  WsqPixelsReleased(const WsqPixelsReleased&) = delete;
  WsqPixelsReleased& operator=(const WsqPixelsReleased&) = delete;

 private:
  codec_output& out_;
};

}  // namespace

Bitmap wsq_image(std::span<const uint8_t> data) {
  codec_output& out = state().codec_output;
  out.wsq_width = out.wsq_height = 0;
  const WsqPixelsReleased released(out);
  const int status = decode_wsq_image(data.data(), static_cast<int>(data.size()), &out.wsq_pixels, &out.wsq_width,
                                      &out.wsq_height, &out.wsq_ppi, &out.wsq_comment);
  if (status == wsq::status_no_memory) throw std::bad_alloc();
  Bitmap image;
  if (status >= 0 && out.wsq_pixels != nullptr && out.wsq_width > 0 && out.wsq_height > 0)
    image.assign_gray(out.wsq_pixels, out.wsq_width, out.wsq_height);
  return image;
}

Bitmap jpeg2000_image(std::span<const uint8_t> data) {
  // The codec's pixels become the image: gray one byte a pixel, colour
  // three, with no planes between. They are made in the library's kept
  // memory, so a run of images of one size reuses it.
  jpeg2000::decoded_image decoded;
  Bitmap image;
  if (jpeg2000::decode(data, jpeg2000::stream_format::jp2, decoded, {}, nullptr, &state().jpeg2000_pixels))
    image.take_pixels(std::move(decoded.pixels), static_cast<int>(decoded.width), static_cast<int>(decoded.height),
                      decoded.channels == 1 ? PixelFormat::gray8 : PixelFormat::rgb24);
  return image;
}

uint64_t wsq_image_peak(std::span<const uint8_t> data) {
  int width = 0, height = 0, ppi = -1;
  read_wsq_header(data.data(), static_cast<int>(data.size()), &width, &height, &ppi, nullptr);
  if (!within_image_limit(width, height)) return 0;
  // The bitmap's copy is made once the decoder has released its plane.
  return wsq::decode_peak_bytes(width, height);
}

uint64_t jpeg2000_image_peak(std::span<const uint8_t> data) {
  // The bitmap takes the codec's pixels.
  return jpeg2000::decode_peak(data, jpeg2000::stream_format::jp2);
}

uint64_t jpeg_image_peak(std::span<const uint8_t> data) {
  return jpegl::is_lossless_jpeg(data) ? jpegl::decode_peak(data) : jpeg_decode_peak(data);
}

uint64_t png_image_peak(std::span<const uint8_t> data) { return png_decode_peak(data); }

Bitmap planar_rgb_image(const uint8_t* planes, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t* red = planes;
  const uint8_t* green = red + plane;
  const uint8_t* blue = green + plane;
  // Gray images (a gray JPEG 2000 stream arrives as three equal planes) keep
  // one byte per pixel.
  if (std::equal(red, green, green) && std::equal(green, blue, blue)) {
    Bitmap gray;
    gray.assign_gray(red, width, height);
    return gray;
  }
  Bitmap image(width, height);
  size_t k = 0;
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* row = image.row(y);
    for (int x = 0; x < image.width(); ++x, ++k, row += 3) {
      row[0] = red[k];
      row[1] = green[k];
      row[2] = blue[k];
    }
  }
  return image;
}

// Any failure of the readers but running out of memory is theirs: the
// record's image stays as it was.
bool read_jpeg_image(std::span<const uint8_t> data, Bitmap& image) {
  if (jpegl::is_lossless_jpeg(data)) {
    // The codec's pixels become the image.
    jpegl::decoded_image decoded;
    if (!jpegl::decode(data, decoded)) return false;
    image.take_pixels(std::move(decoded.pixels), decoded.width, decoded.height,
                      decoded.channels == 1 ? PixelFormat::gray8 : PixelFormat::rgb24);
    return true;
  }
  try {
    return read_jpeg(data, image);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

bool read_png_image(std::span<const uint8_t> data, Bitmap& image) {
  try {
    return read_png(data, image);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace plavex
