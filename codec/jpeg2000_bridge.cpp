#include "codec/jpeg2000_bridge.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "codec/jpeg2000_openjpeg.h"

namespace plavex {
namespace jpeg2000 {
namespace {

// Encodes `tile`, the bytes of the image's one tile, into `sink`: 0, -1
// when OpenJPEG cannot be set up, -2 when it fails; OpenJPEG's errors are
// noted in `errors`. The parameters are a copy: OpenJPEG may adjust those
// it is set up with.
int encode_tile(opj_image_t& image, opj_cparameters_t parameters, std::span<const std::uint8_t> tile,
                stream_format format, output_sink& sink, openjpeg_errors& errors) {
  codec_ptr codec = make_codec(format, false, errors);
  if (!codec || !call_openjpeg([&] { return opj_setup_encoder(codec.get(), &parameters, &image); })) return -1;
  stream_ptr stream = output_stream(sink);
  if (!stream) return -1;
  const bool encoded = call_openjpeg([&] {
    return opj_start_compress(codec.get(), &image, stream.get()) &&
           // OpenJPEG only reads the tile's bytes.
           opj_write_tile(codec.get(), 0, const_cast<std::uint8_t*>(tile.data()), OPJ_UINT32(tile.size()),
                          stream.get()) &&
           opj_end_compress(codec.get(), stream.get());
  });
  if (sink.out_of_memory) throw std::bad_alloc();
  return encoded ? 0 : -2;
}

}  // namespace

double encode_rate(std::int32_t width, std::int32_t height) {
  const double pixels = double(width) * double(height);
  if (pixels <= 2500) return 1;
  constexpr int components = 3, bits_per_pixel = 24;
  const double raw = pixels * (bits_per_pixel / 8) * components;
  const double target = raw * 100.0 / (15.0 * 15.0) + 550.0 + 142 * (components - 1);
  return target / raw;
}

int encode(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height, stream_format format,
           std::vector<std::uint8_t>& out) {
  if (width < 1 || height < 1) return -1;
  const std::uint64_t plane = std::uint64_t(width) * std::uint64_t(height);
  if (plane > decode_limits{}.max_pixels || planes.size() < plane * 3) return -1;
  opj_image_cmptparm_t parts[3];
  std::memset(parts, 0, sizeof parts);
  for (auto& p : parts) {
    p.dx = p.dy = 1;
    p.w = OPJ_UINT32(width);
    p.h = OPJ_UINT32(height);
    p.prec = 8;
    p.sgnd = 0;
  }
  // The image holds no samples: the planes are written as its one tile
  // (each component's bytes after the other's), so OpenJPEG makes no copy
  // of them beside its tile's.
  image_ptr image = call_openjpeg([&] { return image_ptr(opj_image_tile_create(3, parts, OPJ_CLRSPC_SRGB)); });
  if (!image) return -1;
  image->x0 = image->y0 = 0;
  image->x1 = OPJ_UINT32(width);
  image->y1 = OPJ_UINT32(height);

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  const double rate = encode_rate(width, height);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  parameters.tcp_rates[0] = rate >= 1 ? 0.0f : static_cast<float>(1.0 / rate);  // 0: lossless
  parameters.tcp_mct = 1;
  // Each resolution level halves the image; the smallest must keep a pixel.
  int levels = 1;
  while (levels < parameters.numresolution && (std::min(width, height) >> levels) > 0) ++levels;
  parameters.numresolution = levels;

  // Like a decode, an encode that failed for what may have been a want of
  // aligned memory (openjpeg_errors) is made once more.
  output_sink sink;
  openjpeg_errors errors;
  int status = encode_tile(*image, parameters, planes.first(plane * 3), format, sink, errors);
  if (status != 0 && errors.all_may_be_for_memory()) {
    sink = {};
    status = encode_tile(*image, parameters, planes.first(plane * 3), format, sink, errors);
  }
  if (status != -1) out = std::move(sink.bytes);
  return status;
}

}  // namespace jpeg2000

namespace {

// Planes handed out through a raw pointer live here until a later decode
// given the same pointer replaces them.
std::vector<std::vector<unsigned char>>& handed_out_planes() {
  static std::vector<std::vector<unsigned char>> planes;
  return planes;
}

// Red, green and blue planes of the pixels; gray fills all three.
std::vector<unsigned char> three_planes(const jpeg2000::decoded_image& image) {
  const std::size_t plane = std::size_t(image.width) * image.height;
  std::vector<unsigned char> planes(3 * plane);
  for (std::size_t p = 0; p < 3; ++p) {
    const std::size_t channel = image.channels == 1 ? 0 : p;
    for (std::size_t i = 0; i < plane; ++i) planes[p * plane + i] = image.pixels[i * image.channels + channel];
  }
  return planes;
}

}  // namespace

void release_jpeg2000_planes(const void* planes) {
  if (!planes) return;
  std::erase_if(handed_out_planes(), [&](const std::vector<unsigned char>& p) { return p.data() == planes; });
}

int decode_jpeg2000_image(const unsigned char* data, int len, unsigned char** pixels, int* width, int* height,
                          const char* format) {
  if (!pixels || !width || !height || len < 0 || (!data && len > 0)) return -1;
  const auto kind = jpeg2000::format_by_name(format ? std::string_view(format) : std::string_view());
  if (!kind) return -1;
  jpeg2000::decoded_image image;
  if (!jpeg2000::decode({data, std::size_t(len)}, *kind, image)) return -1;
  if (image.width > std::uint32_t(std::numeric_limits<int>::max()) ||
      image.height > std::uint32_t(std::numeric_limits<int>::max()))
    return -1;
  std::vector<unsigned char> planes = three_planes(image);
  image.pixels = {};
  auto& all = handed_out_planes();
  all.reserve(all.size() + 1);
  release_jpeg2000_planes(*pixels);
  all.push_back(std::move(planes));
  *pixels = all.back().data();
  *width = int(image.width);
  *height = int(image.height);
  return 0;
}

int encode_jpeg2000_image(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out,
                          const char* format) {
  const auto kind = jpeg2000::format_by_name(format ? std::string_view(format) : std::string_view());
  if (!kind) return -1;
  return jpeg2000::encode(planes, width, height, *kind, out);
}

}  // namespace plavex
