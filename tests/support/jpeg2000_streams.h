// JPEG 2000 streams made and read straight through OpenJPEG: small ones from
// given samples, large ones tile by tile from a function of the pixel, tiny
// ones whose code stream claims a large image of empty packets, and JP2
// files put together around a code stream with the header boxes a test
// wants (palette, component mapping, channel definitions).
#pragma once

#include <openjpeg.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace plavex::test::jpeg2000_streams {

using bytes = std::vector<std::uint8_t>;

namespace detail {
inline void quiet(const char*, void*) {}

inline std::string temp_path() {
  char path[] = "/tmp/plavex_j2k_XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  return path;
}

inline bytes read_and_remove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  bytes out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  unlink(path.c_str());
  return out;
}

inline opj_codec_t* silent(opj_codec_t* codec) {
  opj_set_error_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_info_handler(codec, quiet, nullptr);
  return codec;
}

inline void put_be(bytes& b, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) b[at + i] = std::uint8_t(value >> (8 * (count - 1 - i)));
}

inline std::uint32_t get_be(const bytes& b, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | b[at + i];
  return value;
}

inline std::size_t find(const bytes& b, std::initializer_list<std::uint8_t> what) {
  for (std::size_t i = 0; i + what.size() <= b.size(); ++i)
    if (std::equal(what.begin(), what.end(), b.begin() + std::ptrdiff_t(i))) return i;
  return std::string::npos;
}
}  // namespace detail

// Changes to OpenJPEG's encoder parameters beyond one lossless layer and one
// resolution.
using tweak = std::function<void(opj_cparameters_t&)>;

struct component_fixture {
  std::vector<int> samples;
  int prec = 8;
  bool sgnd = false;
  int dx = 1;
};

// Encodes components of a width x height image with OpenJPEG, losslessly.
inline bytes openjpeg_encode(const std::vector<component_fixture>& comps, int width, int height,
                             OPJ_COLOR_SPACE space, OPJ_CODEC_FORMAT format, const tweak& change = {}) {
  std::vector<opj_image_cmptparm_t> parts(comps.size());
  for (std::size_t i = 0; i < comps.size(); ++i) {
    std::memset(&parts[i], 0, sizeof parts[i]);
    parts[i].dx = comps[i].dx;
    parts[i].dy = 1;
    parts[i].w = (width + comps[i].dx - 1) / comps[i].dx;
    parts[i].h = height;
    parts[i].prec = comps[i].prec;
    parts[i].sgnd = comps[i].sgnd;
  }
  opj_image_t* image = opj_image_create(OPJ_UINT32(comps.size()), parts.data(), space);
  image->x1 = width;
  image->y1 = height;
  for (std::size_t i = 0; i < comps.size(); ++i)
    std::copy(comps[i].samples.begin(), comps[i].samples.end(), image->comps[i].data);
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1;
  p.cp_disto_alloc = 1;
  p.tcp_rates[0] = 0;
  p.numresolution = 1;
  if (change) change(p);
  opj_codec_t* codec = detail::silent(opj_create_compress(format));
  const std::string path = detail::temp_path();
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  const bool ok = opj_setup_encoder(codec, &p, image) && opj_start_compress(codec, image, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  bytes out = detail::read_and_remove(path);
  return ok ? out : bytes{};
}

// Fills row y of component c of an image, all its width.
using row_filler = std::function<void(int c, int y, std::uint8_t* row)>;

// Encodes a large 8-bit image a tile at a time, never holding more than a
// tile of it: `components` components (gray or sRGB) made by `fill_row`, in
// tiles of `tile` x `tile`, at compression ratio `ratio` (0: lossless), with
// OpenJPEG's other defaults unless `change` changes them.
inline bytes openjpeg_encode_tiles(int components, int width, int height, int tile, float ratio,
                                   const row_filler& fill_row, const tweak& change = {}) {
  std::vector<opj_image_cmptparm_t> parts(components);
  for (auto& part : parts) {
    std::memset(&part, 0, sizeof part);
    part.dx = part.dy = 1;
    part.w = width;
    part.h = height;
    part.prec = 8;
  }
  opj_image_t* image = opj_image_tile_create(OPJ_UINT32(components), parts.data(),
                                             components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  image->x1 = width;
  image->y1 = height;
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1;
  p.cp_disto_alloc = 1;
  p.tcp_rates[0] = ratio;
  p.irreversible = ratio > 0;
  p.tcp_mct = components == 3;
  p.tile_size_on = OPJ_TRUE;
  p.cp_tdx = p.cp_tdy = tile;
  if (change) change(p);
  opj_codec_t* codec = detail::silent(opj_create_compress(OPJ_CODEC_JP2));
  const std::string path = detail::temp_path();
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  bool ok = opj_setup_encoder(codec, &p, image) && opj_start_compress(codec, image, stream);
  const int across = (width + tile - 1) / tile, down = (height + tile - 1) / tile;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width)), data;
  for (int t = 0; ok && t < across * down; ++t) {
    const int x0 = t % across * tile, y0 = t / across * tile;
    const int w = std::min(tile, width - x0), h = std::min(tile, height - y0);
    // A tile's data holds one component after the other.
    data.resize(std::size_t(w) * h * components);
    std::uint8_t* to = data.data();
    for (int c = 0; c < components; ++c)
      for (int y = y0; y < y0 + h; ++y, to += w) {
        fill_row(c, y, row.data());
        std::memcpy(to, row.data() + x0, std::size_t(w));
      }
    ok = opj_write_tile(codec, OPJ_UINT32(t), data.data(), OPJ_UINT32(data.size()), stream);
  }
  ok = ok && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  bytes out = detail::read_and_remove(path);
  return ok ? out : bytes{};
}

// OpenJPEG's own decoding: the samples of every component, of the rows
// `top` to `top` + `rows` only when `rows` is not 0.
inline std::vector<std::vector<int>> openjpeg_decode(const bytes& data, OPJ_CODEC_FORMAT format, int top = 0,
                                                     int rows = 0) {
  const std::string path = detail::temp_path();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  opj_codec_t* codec = detail::silent(opj_create_decompress(format));
  opj_dparameters_t p;
  opj_set_default_decoder_parameters(&p);
  opj_setup_decoder(codec, &p);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
  opj_image_t* image = nullptr;
  std::vector<std::vector<int>> comps;
  if (opj_read_header(stream, codec, &image) &&
      (rows == 0 || opj_set_decode_area(codec, image, 0, top, OPJ_INT32(image->x1), top + rows)) &&
      opj_decode(codec, stream, image)) {
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
      comps.emplace_back(image->comps[c].data, image->comps[c].data + image->comps[c].w * image->comps[c].h);
  }
  opj_image_destroy(image);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  unlink(path.c_str());
  return comps;
}

namespace detail {
// The bytes OpenJPEG reads from memory, and how far it has read them.
struct memory_input {
  const bytes& data;
  std::size_t pos = 0;
};

inline OPJ_SIZE_T read_input(void* buffer, OPJ_SIZE_T count, void* user) {
  auto& in = *static_cast<memory_input*>(user);
  if (in.pos >= in.data.size()) return OPJ_SIZE_T(-1);
  const std::size_t n = std::min<std::size_t>(count, in.data.size() - in.pos);
  std::memcpy(buffer, in.data.data() + in.pos, n);
  in.pos += n;
  return n;
}

inline OPJ_OFF_T skip_input(OPJ_OFF_T count, void* user) {
  auto& in = *static_cast<memory_input*>(user);
  const auto pos = std::int64_t(in.pos) + count;
  if (pos < 0 || pos > std::int64_t(in.data.size())) return -1;
  in.pos = std::size_t(pos);
  return count;
}

inline OPJ_BOOL seek_input(OPJ_OFF_T to, void* user) {
  auto& in = *static_cast<memory_input*>(user);
  if (to < 0 || std::uint64_t(to) > in.data.size()) return OPJ_FALSE;
  in.pos = std::size_t(to);
  return OPJ_TRUE;
}
}  // namespace detail

// OpenJPEG's own decode of a JP2 file from memory, as a program makes it:
// opj_read_header, opj_decode and opj_end_decompress, the image released
// at once. Whether it decoded.
inline bool openjpeg_decode_from_memory(const bytes& data) {
  detail::memory_input in{data};
  opj_codec_t* codec = detail::silent(opj_create_decompress(OPJ_CODEC_JP2));
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_setup_decoder(codec, &parameters);
  opj_stream_t* stream =
      opj_stream_create(std::clamp<std::size_t>(data.size(), 4096, OPJ_J2K_STREAM_CHUNK_SIZE), OPJ_TRUE);
  opj_stream_set_user_data(stream, &in, nullptr);
  opj_stream_set_user_data_length(stream, data.size());
  opj_stream_set_read_function(stream, detail::read_input);
  opj_stream_set_skip_function(stream, detail::skip_input);
  opj_stream_set_seek_function(stream, detail::seek_input);
  opj_image_t* image = nullptr;
  const bool decoded = opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
                       opj_end_decompress(codec, stream);
  opj_image_destroy(image);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  return decoded;
}

// A JP2 file of a few bytes a tile: OpenJPEG codes an 8 x 8 image of
// `components` components (gray or sRGB) in one resolution and with code
// blocks of `block` x `block`, then its code stream is made to claim width x
// height in tiles of `tile` x `tile`, every tile (or the first alone) one
// tile-part of empty packets. It decodes to a flat image (missing tiles
// black). A tile-part header may carry its own coding style, with code
// blocks of `tile_block` x `tile_block` (0: none).
inline bytes flat_jpeg2000(int components, std::uint32_t width, std::uint32_t height, std::uint32_t tile,
                           bool every_tile = true, int block = 64, int tile_block = 0) {
  std::vector<component_fixture> comps(components, component_fixture{std::vector<int>(64, 90)});
  bytes b = openjpeg_encode(comps, 8, 8, components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2,
                            [&](opj_cparameters_t& p) { p.cblockw_init = p.cblockh_init = block; });
  using detail::put_be;
  const std::size_t siz = detail::find(b, {0xFF, 0x51});
  put_be(b, siz + 6, width, 4);
  put_be(b, siz + 10, height, 4);
  put_be(b, siz + 22, tile, 4);
  put_be(b, siz + 26, tile, 4);
  const std::size_t ihdr = detail::find(b, {'i', 'h', 'd', 'r'});
  put_be(b, ihdr + 4, height, 4);
  put_be(b, ihdr + 8, width, 4);
  const std::size_t cod = detail::find(b, {0xFF, 0x52});
  bytes tile_cod;
  if (tile_block > 0) {
    const std::size_t length = detail::get_be(b, cod + 2, 2);
    tile_cod.assign(b.begin() + std::ptrdiff_t(cod), b.begin() + std::ptrdiff_t(cod + 2 + length));
    // SPcod: levels, then the code-block width and height exponents less 2.
    int exponent = 0;
    while ((1 << exponent) < tile_block) ++exponent;
    tile_cod[10] = tile_cod[11] = std::uint8_t(exponent - 2);
  }
  const std::size_t sot = detail::find(b, {0xFF, 0x90});
  const bytes main_header(b.begin(), b.begin() + std::ptrdiff_t(sot));
  // Each tile-part: SOT, the coding style, SOD and one empty packet a component.
  const std::uint32_t tiles = ((width + tile - 1) / tile) * ((height + tile - 1) / tile);
  bytes parts;
  for (std::uint32_t t = 0; t < (every_tile ? tiles : 1); ++t) {
    bytes part = {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1};
    put_be(part, 4, t, 2);
    part.insert(part.end(), tile_cod.begin(), tile_cod.end());
    part.insert(part.end(), {0xFF, 0x93});
    part.insert(part.end(), std::size_t(components), 0);
    put_be(part, 6, std::uint32_t(part.size()), 4);
    parts.insert(parts.end(), part.begin(), part.end());
  }
  b = main_header;
  b.insert(b.end(), parts.begin(), parts.end());
  b.insert(b.end(), {0xFF, 0xD9});
  const std::size_t jp2c = detail::find(b, {'j', 'p', '2', 'c'}) - 4;
  put_be(b, jp2c, std::uint32_t(b.size() - jp2c), 4);
  return b;
}

// The JP2 file with its code stream's size marker (and header box) made to
// claim `count` components of 8 bits, the packets left as they were.
inline bytes with_components(bytes jp2, std::uint32_t count) {
  using detail::put_be;
  const std::size_t siz = detail::find(jp2, {0xFF, 0x51});
  const std::uint32_t old_count = detail::get_be(jp2, siz + 38, 2);
  bytes entries;
  for (std::uint32_t c = 0; c < count; ++c) entries.insert(entries.end(), {7, 1, 1});
  jp2.erase(jp2.begin() + std::ptrdiff_t(siz + 40), jp2.begin() + std::ptrdiff_t(siz + 40 + 3 * old_count));
  jp2.insert(jp2.begin() + std::ptrdiff_t(siz + 40), entries.begin(), entries.end());
  put_be(jp2, siz + 2, 38 + 3 * count, 2);  // Lsiz
  put_be(jp2, siz + 38, count, 2);          // Csiz
  const std::size_t ihdr = detail::find(jp2, {'i', 'h', 'd', 'r'});
  put_be(jp2, ihdr + 12, count, 2);
  const std::size_t jp2c = detail::find(jp2, {'j', 'p', '2', 'c'}) - 4;
  put_be(jp2, jp2c, std::uint32_t(jp2.size() - jp2c), 4);
  return jp2;
}

// ---- JP2 files put together box by box -------------------------------------------

// A box: its length, its type and its contents.
inline bytes box(const char (&type)[5], const bytes& contents) {
  bytes b(8);
  detail::put_be(b, 0, std::uint32_t(8 + contents.size()), 4);
  std::copy(type, type + 4, b.begin() + 4);
  b.insert(b.end(), contents.begin(), contents.end());
  return b;
}

// The contents of a colour specification box (colr: METH, PREC, APPROX,
// then the colour space) naming an enumerated colour space: 16 sRGB, 17
// gray, 14 CIELab, 1 and 3 YCbCr...
inline bytes enumerated_colour(std::uint32_t enumerated) {
  bytes colr = {1, 0, 0, 0, 0, 0, 0};
  detail::put_be(colr, 3, enumerated, 4);
  return colr;
}

// The contents of a colour specification box that carries a restricted ICC
// profile (METH 2): a profile header whose data colour space (bytes 16 to
// 19) is `space` ("GRAY", "RGB ", "CMYK"), and no tags.
inline bytes icc_colour(const char (&space)[5]) {
  bytes profile(132);
  detail::put_be(profile, 0, std::uint32_t(profile.size()), 4);
  detail::put_be(profile, 8, 0x02100000, 4);  // version 2.1
  std::copy(space, space + 4, profile.begin() + 16);
  for (const auto& [at, text] : {std::pair{12, "mntr"}, {20, "XYZ "}, {36, "acsp"}})
    std::copy(text, text + 4, profile.begin() + at);
  bytes colr = {2, 0, 0};
  colr.insert(colr.end(), profile.begin(), profile.end());
  return colr;
}

// A JP2 file around a code stream of `components` 8-bit components: the
// signature, the file type, and the header (the image header, the colour
// specification `colour` (no box when empty), then `more_header`, whole
// boxes), then the code stream.
inline bytes jp2_around(const bytes& codestream, std::uint32_t width, std::uint32_t height, std::uint16_t components,
                        const bytes& colour, const bytes& more_header = {}) {
  bytes ihdr(14);
  detail::put_be(ihdr, 0, height, 4);
  detail::put_be(ihdr, 4, width, 4);
  detail::put_be(ihdr, 8, components, 2);
  ihdr[10] = 7;  // 8 bits, unsigned
  ihdr[11] = 7;  // wavelet coded
  bytes header = box("ihdr", ihdr);
  for (const bytes& b : {colour.empty() ? bytes() : box("colr", colour), more_header})
    header.insert(header.end(), b.begin(), b.end());
  bytes file = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  for (const bytes& b : {box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}), box("jp2h", header),
                         box("jp2c", codestream)})
    file.insert(file.end(), b.begin(), b.end());
  return file;
}

// The same, its colour specification the enumerated colour space `enumerated`.
inline bytes jp2_around(const bytes& codestream, std::uint32_t width, std::uint32_t height, std::uint16_t components,
                        std::uint32_t enumerated, const bytes& more_header = {}) {
  return jp2_around(codestream, width, height, components, enumerated_colour(enumerated), more_header);
}

// Where the tile-parts of a stream (a JP2 file or a bare code stream)
// start, their SOT markers: after the main header's marker segments, each
// Psot bytes after the one before, up to one that runs to the end of the
// data (Psot 0) or is followed by another marker.
inline std::vector<std::size_t> tile_parts(const bytes& stream) {
  constexpr std::uint32_t sot = 0xFF90;
  std::size_t at = detail::find(stream, {0xFF, 0x4F, 0xFF, 0x51}) + 2;
  while (detail::get_be(stream, at, 2) != sot) at += 2 + detail::get_be(stream, at + 2, 2);
  std::vector<std::size_t> parts;
  while (at + 12 <= stream.size() && detail::get_be(stream, at, 2) == sot) {
    parts.push_back(at);
    const std::uint32_t psot = detail::get_be(stream, at + 6, 4);
    if (psot == 0) break;
    at += psot;
  }
  return parts;
}

// The code stream with its last tile-part running to the end of the data
// (Psot 0), and `trailing` after its end (EOC).
inline bytes with_open_last_tile_part(bytes codestream, const bytes& trailing) {
  detail::put_be(codestream, tile_parts(codestream).back() + 6, 0, 4);
  codestream.insert(codestream.end(), trailing.begin(), trailing.end());
  return codestream;
}

// The stream with its last tile-part naming tile `tile` (Isot).
inline bytes with_last_tile_part_naming(bytes stream, std::uint16_t tile) {
  detail::put_be(stream, tile_parts(stream).back() + 4, tile, 2);
  return stream;
}

// The stream with its last tile-part's length (Psot) running `past` bytes
// past the end of the data.
inline bytes with_last_tile_part_past_the_data(bytes stream, std::uint32_t past = 1) {
  const std::size_t last = tile_parts(stream).back();
  detail::put_be(stream, last + 6, std::uint32_t(stream.size() - last) + past, 4);
  return stream;
}

// The first `length` bytes of the stream; in a JP2 file, its code stream's
// box (the last) made to end with them.
inline bytes cut_to(bytes stream, std::size_t length) {
  stream.resize(length);
  const std::size_t jp2c = detail::find(stream, {'j', 'p', '2', 'c'});
  if (jp2c != std::string::npos && jp2c >= 4) detail::put_be(stream, jp2c - 4, std::uint32_t(length - (jp2c - 4)), 4);
  return stream;
}

using colour = std::array<std::uint8_t, 3>;

// A palette (pclr) of 8-bit red, green and blue, and the component mapping
// (cmap) that sends component 0 through each of its three columns.
inline bytes palette_boxes(const std::vector<colour>& colours) {
  bytes pclr = {0, 0, 3, 7, 7, 7};
  detail::put_be(pclr, 0, std::uint32_t(colours.size()), 2);
  for (const colour& c : colours) pclr.insert(pclr.end(), c.begin(), c.end());
  bytes file = box("pclr", pclr), cmap = box("cmap", {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2});
  file.insert(file.end(), cmap.begin(), cmap.end());
  return file;
}

// Channel definitions (cdef): channel, type (0 colour, 1 opacity) and the
// colour it is associated with (0: the whole image) of each channel.
inline bytes channel_definitions(const std::vector<std::array<std::uint16_t, 3>>& definitions) {
  bytes cdef(2);
  detail::put_be(cdef, 0, std::uint32_t(definitions.size()), 2);
  for (const auto& d : definitions)
    for (const std::uint16_t v : d) cdef.insert(cdef.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  return box("cdef", cdef);
}

}  // namespace plavex::test::jpeg2000_streams
