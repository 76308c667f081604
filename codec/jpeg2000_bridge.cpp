#include "codec/jpeg2000_bridge.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace plavex {
namespace jpeg2000 {
namespace {

// ---- OpenJPEG objects --------------------------------------------------------

struct codec_deleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct stream_deleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct image_deleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using codec_ptr = std::unique_ptr<opj_codec_t, codec_deleter>;
using stream_ptr = std::unique_ptr<opj_stream_t, stream_deleter>;
using image_ptr = std::unique_ptr<opj_image_t, image_deleter>;

void quiet(const char*, void*) {}

codec_ptr make_codec(stream_format format, bool decoder) {
  const OPJ_CODEC_FORMAT kind = format == stream_format::jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
  codec_ptr codec(decoder ? opj_create_decompress(kind) : opj_create_compress(kind));
  if (codec) {
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), quiet, nullptr);
  }
  return codec;
}

// ---- Streams over memory -----------------------------------------------------

struct input_view {
  std::span<const std::uint8_t> data;
  std::uint64_t pos = 0;
};

OPJ_SIZE_T input_read(void* buffer, OPJ_SIZE_T count, void* user) {
  auto& in = *static_cast<input_view*>(user);
  if (in.pos >= in.data.size()) return static_cast<OPJ_SIZE_T>(-1);
  const std::uint64_t n = std::min<std::uint64_t>(count, in.data.size() - in.pos);
  std::memcpy(buffer, in.data.data() + in.pos, n);
  in.pos += n;
  return static_cast<OPJ_SIZE_T>(n);
}

OPJ_OFF_T input_skip(OPJ_OFF_T count, void* user) {
  auto& in = *static_cast<input_view*>(user);
  const auto size = static_cast<std::int64_t>(in.data.size());
  const auto pos = static_cast<std::int64_t>(in.pos);
  if (count < 0 ? -count > pos : count > size - pos) {
    in.pos = count < 0 ? 0 : in.data.size();
    return -1;
  }
  in.pos = static_cast<std::uint64_t>(pos + count);
  return count;
}

OPJ_BOOL input_seek(OPJ_OFF_T to, void* user) {
  auto& in = *static_cast<input_view*>(user);
  if (to < 0 || static_cast<std::uint64_t>(to) > in.data.size()) return OPJ_FALSE;
  in.pos = static_cast<std::uint64_t>(to);
  return OPJ_TRUE;
}

stream_ptr input_stream(input_view& in) {
  const OPJ_SIZE_T chunk = std::clamp<OPJ_SIZE_T>(in.data.size(), 4096, OPJ_J2K_STREAM_CHUNK_SIZE);
  stream_ptr s(opj_stream_create(chunk, OPJ_TRUE));
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &in, nullptr);
  opj_stream_set_user_data_length(s.get(), in.data.size());
  opj_stream_set_read_function(s.get(), input_read);
  opj_stream_set_skip_function(s.get(), input_skip);
  opj_stream_set_seek_function(s.get(), input_seek);
  return s;
}

struct output_sink {
  std::vector<std::uint8_t> bytes;
  std::uint64_t pos = 0;
};

// The encoder never writes more than a few times the raw image.
constexpr std::uint64_t max_output_size = std::uint64_t{1} << 31;

OPJ_SIZE_T output_write(void* buffer, OPJ_SIZE_T count, void* user) {
  auto& out = *static_cast<output_sink*>(user);
  if (out.pos > max_output_size || count > max_output_size - out.pos) return static_cast<OPJ_SIZE_T>(-1);
  try {
    if (out.pos + count > out.bytes.size()) out.bytes.resize(out.pos + count);
  } catch (const std::bad_alloc&) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
  if (count) std::memcpy(out.bytes.data() + out.pos, buffer, count);
  out.pos += count;
  return count;
}

OPJ_OFF_T output_skip(OPJ_OFF_T count, void* user) {
  auto& out = *static_cast<output_sink*>(user);
  const auto pos = static_cast<std::int64_t>(out.pos);
  if (pos + count < 0 || static_cast<std::uint64_t>(pos + count) > max_output_size) return -1;
  out.pos = static_cast<std::uint64_t>(pos + count);
  return count;
}

OPJ_BOOL output_seek(OPJ_OFF_T to, void* user) {
  auto& out = *static_cast<output_sink*>(user);
  if (to < 0 || static_cast<std::uint64_t>(to) > out.bytes.size()) return OPJ_FALSE;
  out.pos = static_cast<std::uint64_t>(to);
  return OPJ_TRUE;
}

stream_ptr output_stream(output_sink& out) {
  stream_ptr s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &out, nullptr);
  opj_stream_set_write_function(s.get(), output_write);
  opj_stream_set_skip_function(s.get(), output_skip);
  opj_stream_set_seek_function(s.get(), output_seek);
  return s;
}

// ---- Resource bounds from the size marker -------------------------------------

std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
  return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}
std::uint32_t be16(std::span<const std::uint8_t> d, std::size_t at) { return (std::uint32_t(d[at]) << 8) | d[at + 1]; }

// The code stream of a JP2 file is the contents of its top-level jp2c box.
std::span<const std::uint8_t> find_codestream(std::span<const std::uint8_t> data, stream_format format) {
  if (format == stream_format::codestream) return data;
  std::uint64_t pos = 0;
  while (data.size() - pos >= 8) {
    std::uint64_t length = be32(data, pos);
    const std::uint32_t type = be32(data, pos + 4);
    std::uint64_t header = 8;
    if (length == 1) {
      if (data.size() - pos < 16) break;
      length = (std::uint64_t(be32(data, pos + 8)) << 32) | be32(data, pos + 12);
      header = 16;
    } else if (length == 0) {
      length = data.size() - pos;  // the last box runs to the end
    }
    if (length < header || length > data.size() - pos) break;
    if (type == 0x6A703263)  // 'jp2c'
      return data.subspan(pos + header, length - header);
    pos += length;
  }
  return {};
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// What the size marker claims: the image's pixels and its samples over all
// components.
struct claimed_size {
  std::uint64_t pixels = 0;
  std::uint64_t samples = 0;
  std::uint64_t tiles = 0;
};

// SOC, then SIZ: Lsiz Rsiz Xsiz Ysiz XOsiz YOsiz XTsiz YTsiz XTOsiz YTOsiz
// Csiz, and Ssiz XRsiz YRsiz for each component. Nothing when the marker
// does not read or claims more than the limits.
std::optional<claimed_size> size_within_limits(std::span<const std::uint8_t> cs, const decode_limits& limits) {
  if (cs.size() < 42 || be16(cs, 0) != 0xFF4F || be16(cs, 2) != 0xFF51) return std::nullopt;
  const std::uint32_t lsiz = be16(cs, 4);
  const std::uint64_t xsiz = be32(cs, 8), ysiz = be32(cs, 12), xosiz = be32(cs, 16), yosiz = be32(cs, 20);
  const std::uint64_t xtsiz = be32(cs, 24), ytsiz = be32(cs, 28), xtosiz = be32(cs, 32), ytosiz = be32(cs, 36);
  const std::uint32_t components = be16(cs, 40);
  if (components == 0 || lsiz != 38 + 3 * components || cs.size() < 4 + std::size_t(lsiz)) return std::nullopt;
  if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz)
    return std::nullopt;
  claimed_size size;
  size.pixels = (xsiz - xosiz) * (ysiz - yosiz);
  if (size.pixels > limits.max_pixels) return std::nullopt;
  const std::uint64_t tiles = ceil_div(xsiz - xtosiz, xtsiz) * ceil_div(ysiz - ytosiz, ytsiz);
  if (tiles > limits.max_tiles || tiles * components > limits.max_tile_components) return std::nullopt;
  size.tiles = tiles;
  for (std::uint32_t c = 0; c < components; ++c) {
    const std::uint64_t dx = cs[42 + 3 * c + 1], dy = cs[42 + 3 * c + 2];
    if (dx == 0 || dy == 0) return std::nullopt;
    size.samples += (ceil_div(xsiz, dx) - ceil_div(xosiz, dx)) * (ceil_div(ysiz, dy) - ceil_div(yosiz, dy));
    if (size.samples > limits.max_samples) return std::nullopt;
  }
  return size;
}

// ---- From components to planes ------------------------------------------------

std::uint8_t to_8_bits(OPJ_INT32 sample, std::uint32_t precision) {
  const std::int64_t top = (std::int64_t{1} << precision) - 1;
  const std::int64_t v = std::clamp<std::int64_t>(sample, 0, top);
  if (precision == 8) return static_cast<std::uint8_t>(v);
  if (precision > 8) return static_cast<std::uint8_t>(v >> (precision - 8));
  return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
}

// The components that make the picture: one for gray, three for RGB.
std::vector<const opj_image_comp_t*> colour_components(const opj_image_t& image) {
  std::vector<const opj_image_comp_t*> colour;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    if (!image.comps[i].alpha) colour.push_back(&image.comps[i]);
  switch (image.color_space) {
    case OPJ_CLRSPC_GRAY:
      if (!colour.empty()) return {colour[0]};
      return {};
    case OPJ_CLRSPC_SRGB:
      if (colour.size() >= 3) return {colour[0], colour[1], colour[2]};
      return {};
    case OPJ_CLRSPC_UNSPECIFIED:
    case OPJ_CLRSPC_UNKNOWN:
      if (colour.size() == 1 || colour.size() == 3) return colour;
      return {};
    default:  // YCC, CMYK
      return {};
  }
}

// A component that covers rows `top` to `top` + `rows` of the image, whole
// and unsampled.
bool component_usable(const opj_image_comp_t& c, std::uint32_t width, std::uint32_t top, std::uint32_t rows) {
  return c.w == width && c.h == rows && c.x0 == 0 && c.y0 == top && c.dx == 1 && c.dy == 1 && c.sgnd == 0 &&
         c.prec >= 1 && c.prec <= 31 && c.data != nullptr;
}

// OpenJPEG keeps 4 bytes a sample of what it decodes. A single-tile stream
// (OpenJPEG decodes areas of no other again and again) is decoded a strip of
// rows at a time, each of about this many samples; the rest at once.
constexpr std::uint64_t strip_samples = std::uint64_t{1} << 22;

std::uint32_t rows_per_decode(opj_codec_t* codec, const opj_image_t& image, std::uint32_t width,
                              std::uint32_t height) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (info == nullptr) return height;
  const bool single_tile = info->tw == 1 && info->th == 1;
  opj_destroy_cstr_info(&info);
  if (!single_tile) return height;
  const std::uint64_t row_samples = std::uint64_t(width) * std::max<OPJ_UINT32>(image.numcomps, 1);
  return std::uint32_t(std::clamp<std::uint64_t>(strip_samples / row_samples, 1, height));
}

}  // namespace

std::optional<stream_format> format_by_name(std::string_view name) {
  if (name == "jp2") return stream_format::jp2;
  if (name == "jpc") return stream_format::codestream;
  return std::nullopt;
}

bool decode(std::span<const std::uint8_t> data, stream_format format, planar_image& out, const decode_limits& limits) {
  if (!size_within_limits(find_codestream(data, format), limits)) return false;
  try {
    codec_ptr codec = make_codec(format, true);
    if (!codec) return false;
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return false;
    input_view in{data};
    stream_ptr stream = input_stream(in);
    if (!stream) return false;
    opj_image_t* raw_image = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw_image);
    image_ptr image(raw_image);
    if (!header || !image) return false;
    if (image->x1 <= image->x0 || image->y1 <= image->y0) return false;
    const std::uint32_t x0 = image->x0, y0 = image->y0, x1 = image->x1, y1 = image->y1;
    const std::uint32_t width = x1 - x0, height = y1 - y0;
    const std::size_t plane = std::size_t(width) * height;
    if (plane > limits.max_pixels) return false;

    const std::uint32_t rows = rows_per_decode(codec.get(), *image, width, height);
    std::vector<std::uint8_t> planes;
    for (std::uint32_t top = 0; top < height; top += rows) {
      const std::uint32_t count = std::min(rows, height - top);
      if (rows < height && !opj_set_decode_area(codec.get(), image.get(), OPJ_INT32(x0), OPJ_INT32(y0 + top),
                                                OPJ_INT32(x1), OPJ_INT32(y0 + top + count)))
        return false;
      if (!opj_decode(codec.get(), stream.get(), image.get())) return false;
      const auto chosen = colour_components(*image);
      if (chosen.empty()) return false;
      for (const auto* c : chosen)
        if (!component_usable(*c, width, top, count)) return false;
      if (planes.empty()) planes.resize(plane * 3);
      for (int p = 0; p < 3; ++p) {
        const opj_image_comp_t& c = *chosen[chosen.size() == 1 ? 0 : p];
        std::uint8_t* dest = planes.data() + p * plane + std::size_t(top) * width;
        for (std::size_t i = 0; i < std::size_t(width) * count; ++i) dest[i] = to_8_bits(c.data[i], c.prec);
      }
    }
    if (!opj_end_decompress(codec.get(), stream.get())) return false;
    out.planes = std::move(planes);
    out.width = width;
    out.height = height;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::uint64_t decode_peak(std::span<const std::uint8_t> data, stream_format format, const decode_limits& limits) {
  const auto size = size_within_limits(find_codestream(data, format), limits);
  if (!size) return 0;
  // A single tile is decoded in strips: beside the planes, a strip's samples
  // and OpenJPEG's records of the tile's code blocks (under a byte a sample).
  if (size->tiles == 1) return 3 * size->pixels + size->samples + 4 * strip_samples;
  return 4 * size->samples + 3 * size->pixels;
}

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
  if (plane > decode_limits{}.max_samples / 3 || planes.size() < plane * 3) return -1;
  try {
    opj_image_cmptparm_t parts[3];
    std::memset(parts, 0, sizeof parts);
    for (auto& p : parts) {
      p.dx = p.dy = 1;
      p.w = OPJ_UINT32(width);
      p.h = OPJ_UINT32(height);
      p.prec = 8;
      p.sgnd = 0;
    }
    image_ptr image(opj_image_create(3, parts, OPJ_CLRSPC_SRGB));
    if (!image) return -1;
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t* src = planes.data() + c * plane;
      std::copy(src, src + plane, image->comps[c].data);
    }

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

    codec_ptr codec = make_codec(format, false);
    if (!codec || !opj_setup_encoder(codec.get(), &parameters, image.get())) return -1;
    output_sink sink;
    stream_ptr stream = output_stream(sink);
    if (!stream) return -1;
    const bool encoded = opj_start_compress(codec.get(), image.get(), stream.get()) &&
                         opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    stream.reset();
    out = std::move(sink.bytes);
    return encoded ? 0 : -2;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace jpeg2000

namespace {

// Planes handed out through a raw pointer live here until a later decode
// given the same pointer replaces them.
std::vector<std::vector<unsigned char>>& handed_out_planes() {
  static std::vector<std::vector<unsigned char>> planes;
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
  jpeg2000::planar_image image;
  if (!jpeg2000::decode({data, std::size_t(len)}, *kind, image)) return -1;
  if (image.width > std::uint32_t(std::numeric_limits<int>::max()) ||
      image.height > std::uint32_t(std::numeric_limits<int>::max()))
    return -1;
  try {
    auto& all = handed_out_planes();
    all.reserve(all.size() + 1);
    release_jpeg2000_planes(*pixels);
    all.push_back(std::move(image.planes));
    *pixels = all.back().data();
  } catch (const std::bad_alloc&) {
    return -1;
  }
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
