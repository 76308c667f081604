#include "codec/jpeg2000_decoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

#include "codec/jpeg2000_openjpeg.h"
#include "platform/cpu_dispatch.h"

namespace plavex {
namespace jpeg2000 {
namespace {

// ---- Boxes and markers -----------------------------------------------------------

std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
  return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}
std::uint32_t be16(std::span<const std::uint8_t> d, std::size_t at) { return (std::uint32_t(d[at]) << 8) | d[at + 1]; }

// The contents of the first box of this type among `data`'s boxes; empty
// when there is none.
std::span<const std::uint8_t> find_box(std::span<const std::uint8_t> data, std::uint32_t wanted) {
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
    if (type == wanted) return data.subspan(pos + header, length - header);
    pos += length;
  }
  return {};
}

constexpr std::uint32_t box_jp2c = 0x6A703263, box_jp2h = 0x6A703268, box_colr = 0x636F6C72, box_pclr = 0x70636C72,
                        box_cmap = 0x636D6170, box_cdef = 0x63646566;

// The code stream of a JP2 file is the contents of its jp2c box.
std::span<const std::uint8_t> find_codestream(std::span<const std::uint8_t> data, stream_format format) {
  return format == stream_format::codestream ? data : find_box(data, box_jp2c);
}

// ---- What the code stream's headers claim ------------------------------------

// The standard's most decomposition levels, and most tiles (a tile-part
// names its tile in 16 bits).
constexpr std::uint32_t max_levels = 32;
constexpr std::uint64_t max_tiles = 65535;

// OpenJPEG's memory beyond the pixels, measured with OpenJPEG 2.5: for each
// sample of the tile decoded, 4 bytes (and the bytes it hands out, which
// the decoder holds); for each code block and precinct of that tile, its
// records (a block keeps room for ten segments); for each tile and
// tile-component, its coding parameters; and its tables and buffers.
constexpr std::uint64_t bytes_per_tile_sample = 4;
constexpr std::uint64_t bytes_per_block = 512;
constexpr std::uint64_t bytes_per_precinct = 256;
constexpr std::uint64_t bytes_per_tile = 8192;
constexpr std::uint64_t bytes_per_tile_component = 2048;
constexpr std::uint64_t fixed_bytes = std::uint64_t{32} << 20;

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

constexpr std::uint32_t marker_soc = 0xFF4F, marker_siz = 0xFF51, marker_cod = 0xFF52, marker_coc = 0xFF53,
                        marker_sot = 0xFF90, marker_sod = 0xFF93, marker_eoc = 0xFFD9;

// How a component is coded (COD, COC): its decomposition levels and, as
// exponents of 2, its code-block size and the precinct size of each
// resolution. OpenJPEG keeps a record of every code block and precinct of
// the tile it decodes, so these decide its memory as much as the samples do.
struct coding_style {
  std::uint32_t levels = 0;
  std::uint32_t block_width = 6, block_height = 6;
  std::array<std::uint8_t, max_levels + 1> precinct_width, precinct_height;
};

// A component as the size marker describes it: its samples' precision in
// bits and sign, and its sampling steps across and down the image.
struct component_format {
  std::uint32_t precision = 8;
  bool is_signed = false;
  std::uint32_t step_x = 1, step_y = 1;

  bool operator==(const component_format&) const = default;
};

// What the headers of a code stream claim, read before OpenJPEG allocates
// anything: the image, its tiles and components, and every coding style of
// the main and tile-part headers (any of them may apply to a tile).
struct codestream_header {
  std::uint64_t width = 0, height = 0;
  std::uint64_t tile_width = 0, tile_height = 0, tiles = 0;
  std::vector<component_format> components;
  std::vector<coding_style> styles;
  // Whether OpenJPEG reads every tile-part, as a decode must: there is one
  // at least, each lies within the data and names a tile of the image, and
  // the last is followed by EOC or runs to the end of the data (Psot 0; the
  // headers cannot tell whether such a tile-part was cut short).
  bool tile_parts_readable = false;
  // Whether the image is one tile of its own size, which OpenJPEG decodes
  // whole into the image's components without a copy.
  bool one_tile_of_its_size = false;
};

// SPcod or SPcoc at `at`, with precinct sizes when `precincts` is set.
std::optional<coding_style> read_coding_style(std::span<const std::uint8_t> segment, std::size_t at,
                                              bool precincts) {
  if (segment.size() < at + 5) return std::nullopt;
  coding_style style;
  style.levels = segment[at];
  style.block_width = segment[at + 1] + 2u;
  style.block_height = segment[at + 2] + 2u;
  if (style.levels > max_levels || style.block_width > 10 || style.block_height > 10 ||
      style.block_width + style.block_height > 12)
    return std::nullopt;
  style.precinct_width.fill(15);
  style.precinct_height.fill(15);
  if (precincts) {
    if (segment.size() < at + 5 + style.levels + 1) return std::nullopt;
    for (std::uint32_t r = 0; r <= style.levels; ++r) {
      style.precinct_width[r] = segment[at + 5 + r] & 0x0F;
      style.precinct_height[r] = segment[at + 5 + r] >> 4;
    }
  }
  return style;
}

// The marker segments from `pos` up to `end` or the marker `last`; the
// coding styles among them join `header`. Where the segments stop, or
// nothing when one does not read.
std::optional<std::size_t> read_marker_segments(std::span<const std::uint8_t> cs, std::size_t pos, std::size_t end,
                                                std::uint32_t last, codestream_header& header) {
  while (end - pos >= 2 && be16(cs, pos) != last) {
    if (end - pos < 4 || (be16(cs, pos) >> 8) != 0xFF) return std::nullopt;
    const std::uint32_t marker = be16(cs, pos), length = be16(cs, pos + 2);
    if (length < 2 || length > end - pos - 2) return std::nullopt;
    const auto segment = cs.subspan(pos + 4, length - 2);
    std::optional<coding_style> style;
    // COD: Scod, SGcod (4 bytes), SPcod. COC: Ccoc (one byte below 257
    // components), Scoc, SPcoc.
    if (marker == marker_cod && !segment.empty()) style = read_coding_style(segment, 5, segment[0] & 1);
    if (marker == marker_coc && segment.size() >= 2) style = read_coding_style(segment, 2, segment[1] & 1);
    if (marker == marker_cod || marker == marker_coc) {
      if (!style) return std::nullopt;
      header.styles.push_back(*style);
    }
    pos += 2 + length;
  }
  return pos;
}

// SOC, then SIZ: Lsiz Rsiz Xsiz Ysiz XOsiz YOsiz XTsiz YTsiz XTOsiz YTOsiz
// Csiz, and Ssiz XRsiz YRsiz for each component; then the main header and
// the tile-parts, each a header up to SOD and data up to Psot bytes from its
// SOT. Nothing when the headers do not read or claim what the decoder
// refuses: more than the limits, an image that does not start at the
// origin, or components OpenJPEG does not decode.
std::optional<codestream_header> read_headers(std::span<const std::uint8_t> cs, const decode_limits& limits) {
  if (cs.size() < 42 || be16(cs, 0) != marker_soc || be16(cs, 2) != marker_siz) return std::nullopt;
  const std::uint32_t lsiz = be16(cs, 4);
  const std::uint64_t xsiz = be32(cs, 8), ysiz = be32(cs, 12), xosiz = be32(cs, 16), yosiz = be32(cs, 20);
  const std::uint64_t xtsiz = be32(cs, 24), ytsiz = be32(cs, 28), xtosiz = be32(cs, 32), ytosiz = be32(cs, 36);
  const std::uint32_t components = be16(cs, 40);
  if (components == 0 || components > limits.max_components || lsiz != 38 + 3 * components ||
      cs.size() < 4 + std::size_t(lsiz))
    return std::nullopt;
  if (xsiz == 0 || ysiz == 0 || xosiz != 0 || yosiz != 0 || xtsiz == 0 || ytsiz == 0 || xtosiz != 0 || ytosiz != 0)
    return std::nullopt;
  codestream_header header;
  header.width = xsiz;
  header.height = ysiz;
  if (header.width * header.height > limits.max_pixels) return std::nullopt;
  header.tile_width = std::min(xtsiz, xsiz);
  header.tile_height = std::min(ytsiz, ysiz);
  header.tiles = ceil_div(xsiz, xtsiz) * ceil_div(ysiz, ytsiz);
  header.one_tile_of_its_size = xtsiz == xsiz && ytsiz == ysiz;
  if (header.tiles > max_tiles) return std::nullopt;
  for (std::uint32_t c = 0; c < components; ++c) {
    const std::uint32_t ssiz = cs[42 + 3 * c], dx = cs[42 + 3 * c + 1], dy = cs[42 + 3 * c + 2];
    // OpenJPEG takes samples of up to 31 bits.
    if ((ssiz & 0x7F) >= 31 || dx == 0 || dy == 0) return std::nullopt;
    header.components.push_back({(ssiz & 0x7F) + 1u, (ssiz & 0x80) != 0, dx, dy});
  }
  std::optional<std::size_t> pos = read_marker_segments(cs, 4 + std::size_t(lsiz), cs.size(), marker_sot, header);
  if (!pos || header.styles.empty()) return std::nullopt;
  // SOT: Lsot Isot Psot TPsot TNsot. A Psot of 0 runs to the end of the
  // data, and so does one past the end, but that tile-part is cut short;
  // one shorter than the SOT itself is broken.
  bool tile_parts = false, in_place = true, runs_to_end = false;
  while (cs.size() - *pos >= 12 && be16(cs, *pos) == marker_sot) {
    const std::uint64_t isot = be16(cs, *pos + 4), psot = be32(cs, *pos + 6);
    if (psot != 0 && psot < 12) return std::nullopt;
    const bool cut_short = psot > cs.size() - *pos;
    tile_parts = true;
    in_place = in_place && !cut_short && isot < header.tiles;
    runs_to_end = psot == 0;
    const std::size_t end = psot == 0 || cut_short ? cs.size() : *pos + std::size_t(psot);
    if (!read_marker_segments(cs, *pos + 12, end, marker_sod, header)) return std::nullopt;
    pos = end;
  }
  // OpenJPEG reads the marker after a tile-part: a stream cut between two,
  // or of its EOC, does not decode.
  const bool ends = runs_to_end || (cs.size() - *pos >= 2 && be16(cs, *pos) == marker_eoc);
  header.tile_parts_readable = tile_parts && in_place && ends;
  return header;
}

// An upper bound of OpenJPEG's records of the code blocks and precincts of
// one tile-component of `width` x `height` samples: each resolution is
// split into precincts, each band of it into code blocks no larger than
// its precincts, both counted with a partial one at either edge.
std::uint64_t block_records(std::uint64_t width, std::uint64_t height, const coding_style& style) {
  std::uint64_t bytes = 0;
  for (std::uint32_t r = 0; r <= style.levels; ++r) {
    const std::uint32_t scale = style.levels - r;
    const std::uint64_t res_width = (width >> scale) + 1, res_height = (height >> scale) + 1;
    const std::uint32_t bands = r == 0 ? 1 : 3;
    // Above the lowest resolution a band is half its resolution, and so is
    // its share of a precinct, which holds its code blocks.
    const std::uint32_t halved = r == 0 ? 0 : 1;
    const std::uint64_t band_width = (res_width >> halved) + 1, band_height = (res_height >> halved) + 1;
    const auto block_within = [halved](std::uint32_t block, std::uint32_t precinct) {
      return std::min(block, precinct > halved ? precinct - halved : 0u);
    };
    const std::uint32_t block_width = block_within(style.block_width, style.precinct_width[r]);
    const std::uint32_t block_height = block_within(style.block_height, style.precinct_height[r]);
    const std::uint64_t precincts =
        ((res_width >> style.precinct_width[r]) + 2) * ((res_height >> style.precinct_height[r]) + 2);
    const std::uint64_t blocks = ((band_width >> block_width) + 2) * ((band_height >> block_height) + 2);
    bytes += bands * (blocks * bytes_per_block + precincts * bytes_per_precinct);
  }
  return bytes;
}

// The bytes a sample of a component takes in a tile OpenJPEG hands out.
std::size_t sample_bytes(std::uint32_t precision) {
  const std::size_t bytes = (precision + 7) / 8;
  return bytes == 3 ? 4 : bytes;
}

// The samples of a component from `from` up to `to` across (or down) the
// image: the positions its sampling step falls on.
std::uint64_t samples_between(std::uint64_t from, std::uint64_t to, std::uint32_t step) {
  return ceil_div(to, step) - ceil_div(from, step);
}

// What OpenJPEG's samples of a tile of every component take, and the
// bytes it hands out for them.
std::uint64_t tile_bytes(const codestream_header& header) {
  std::uint64_t bytes = 0;
  for (const component_format& c : header.components)
    bytes += ceil_div(header.tile_width, c.step_x) * ceil_div(header.tile_height, c.step_y) *
             (bytes_per_tile_sample + sample_bytes(c.precision));
  return bytes;
}

// ---- Colours -----------------------------------------------------------------

// Converts a sample of `precision` bits to an 8-bit level.
std::uint8_t to_8_bits(std::int64_t sample, std::uint32_t precision) {
  const std::int64_t top = (std::int64_t{1} << precision) - 1;
  const std::int64_t v = std::clamp<std::int64_t>(sample, 0, top);
  if (precision == 8) return static_cast<std::uint8_t>(v);
  if (precision > 8) return static_cast<std::uint8_t>(v >> (precision - 8));
  return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
}

// Where a channel of the decoded image takes its levels: the samples of a
// component, of `precision` bits, or the colours of a palette they index.
struct channel_source {
  std::uint32_t component = 0;
  std::uint32_t precision = 8;
  std::vector<std::uint8_t> palette;  // a level for each index; empty: no palette
};

// The channels of the decoded image: one for gray, three for colour.
using channel_plan = std::vector<channel_source>;

// A channel of the JP2 file (the code stream's component, or the palette's
// colour for it) before the channel definitions pick the colours.
struct jp2_channel {
  std::uint32_t component = 0;
  std::optional<std::uint32_t> column;  // of the palette
  bool colour = true;                   // not an opacity
};

// A JP2 palette (pclr: NE, NPC, Bi for each column, then the entries):
// its entries of a value in each column, each column of its own precision.
struct palette_box {
  std::uint32_t entries = 0;
  std::vector<std::uint32_t> precisions;  // of each column
  std::vector<std::uint32_t> values;      // entry by entry, a value per column
};

// Nothing when the palette does not read, or holds signed values or values
// of more bits than a component may have.
std::optional<palette_box> read_palette(std::span<const std::uint8_t> box) {
  if (box.size() < 3) return std::nullopt;
  palette_box palette;
  palette.entries = be16(box, 0);
  const std::uint32_t columns = box[2];
  if (palette.entries == 0 || palette.entries > 1024 || columns == 0 || box.size() < 3 + std::size_t(columns))
    return std::nullopt;
  for (std::uint32_t c = 0; c < columns; ++c) {
    const std::uint32_t bits = (box[3 + c] & 0x7F) + 1u;
    if ((box[3 + c] & 0x80) != 0 || bits > 31) return std::nullopt;
    palette.precisions.push_back(bits);
  }
  std::size_t at = 3 + columns;
  for (std::uint32_t e = 0; e < palette.entries; ++e)
    for (const std::uint32_t bits : palette.precisions) {
      const std::size_t bytes = (bits + 7) / 8;
      if (box.size() - at < bytes) return std::nullopt;
      std::uint32_t value = 0;
      for (std::size_t b = 0; b < bytes; ++b) value = value << 8 | box[at + b];
      palette.values.push_back(value);
      at += bytes;
    }
  return palette;
}

// The channels a JP2 header makes of the components: through a palette and
// its component mapping (cmap: CMP, MTYP, PCOL for each channel) when both
// are there (OpenJPEG ignores a palette without a mapping), else one for
// each component. Nothing when the mapping names what is not there.
std::optional<std::vector<jp2_channel>> map_channels(std::span<const std::uint8_t> jp2h, std::uint32_t components,
                                                     const std::optional<palette_box>& palette) {
  std::vector<jp2_channel> channels;
  const auto cmap = find_box(jp2h, box_cmap);
  if (!palette || cmap.empty()) {
    for (std::uint32_t c = 0; c < components; ++c) channels.push_back({c, std::nullopt});
    return channels;
  }
  const std::size_t columns = palette->precisions.size();
  if (cmap.size() < 4 * columns) return std::nullopt;
  for (std::size_t i = 0; i < columns; ++i) {
    const std::uint32_t component = be16(cmap, 4 * i), type = cmap[4 * i + 2], column = cmap[4 * i + 3];
    if (component >= components || type > 1 || column >= columns) return std::nullopt;
    channels.push_back({component, type == 1 ? std::optional<std::uint32_t>(column) : std::nullopt});
  }
  return channels;
}

// Applies the channel definitions (cdef: N, then Cn, Typ, Asoc for each):
// every channel must be defined; a colour channel moves to the place of the
// colour it is associated with, as OpenJPEG swaps them, and any other type
// (opacity, premultiplied opacity, unspecified) is no colour. False when the
// definitions do not read or name channels that are not there.
bool define_channels(std::span<const std::uint8_t> cdef, std::vector<jp2_channel>& channels) {
  if (cdef.size() < 2) return false;
  const std::size_t count = be16(cdef, 0), n = channels.size();
  if (count == 0 || cdef.size() < 2 + 6 * count) return false;
  struct definition {
    std::uint32_t channel, type, association;
  };
  std::vector<definition> definitions;
  std::vector<bool> defined(n);
  for (std::size_t i = 0; i < count; ++i) {
    const definition d{be16(cdef, 2 + 6 * i), be16(cdef, 4 + 6 * i), be16(cdef, 6 + 6 * i)};
    if (d.channel >= n || (d.association != 0 && d.association != 65535 && d.association > n)) return false;
    defined[d.channel] = true;
    definitions.push_back(d);
  }
  if (std::find(defined.begin(), defined.end(), false) != defined.end()) return false;
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const std::uint32_t at = definitions[i].channel, association = definitions[i].association;
    if (association != 0 && association != 65535 && definitions[i].type == 0 && association - 1 != at) {
      const std::uint32_t to = association - 1;
      std::swap(channels[at], channels[to]);
      for (std::size_t j = i + 1; j < definitions.size(); ++j) {
        if (definitions[j].channel == at)
          definitions[j].channel = to;
        else if (definitions[j].channel == to)
          definitions[j].channel = at;
      }
    }
    channels[at].colour = definitions[i].type == 0;
  }
  return true;
}

enum class colour_space { unknown, gray, rgb };

// The colour spaces whose samples are gray or RGB levels, as a colour
// specification names them: enumerated (METH 1), or as the data colour
// space of a restricted ICC profile (METH 2, bytes 16 to 19 of its header).
struct named_colour_space {
  std::uint8_t method;
  std::uint32_t name;
  colour_space space;
};
constexpr named_colour_space gray_and_rgb[] = {
    {1, 16, colour_space::rgb},           // sRGB
    {1, 17, colour_space::gray},          // greyscale
    {2, 0x52474220, colour_space::rgb},   // "RGB "
    {2, 0x47524159, colour_space::gray},  // "GRAY"
};

// The colour space of the first colour specification (colr: METH, PREC,
// APPROX, then the enumerated space or the profile); nothing for any other
// (YCbCr, CIELab, CMYK, another method...), whose samples are no gray or
// RGB levels. A file without one leaves it unknown.
std::optional<colour_space> read_colour_space(std::span<const std::uint8_t> colr) {
  if (colr.empty()) return colour_space::unknown;
  const std::size_t name_at = colr[0] == 1 ? 3 : 3 + 16;
  if (colr.size() < name_at + 4) return std::nullopt;
  for (const named_colour_space& known : gray_and_rgb)
    if (known.method == colr[0] && known.name == be32(colr, name_at)) return known.space;
  return std::nullopt;
}

// The channels the image is decoded into, from the JP2 header (a code
// stream has none: its components are its channels, their colours
// unknown). Gray takes the first colour channel, RGB the first three; an
// unknown space is gray with one, RGB with three. The other channels
// (opacity, or of no given type) are dropped. Nothing when the header does
// not read or makes no gray or RGB, or when a component chosen is signed or
// subsampled.
std::optional<channel_plan> plan_channels(std::span<const std::uint8_t> data, stream_format format,
                                          const codestream_header& header) {
  const auto components = std::uint32_t(header.components.size());
  const auto jp2h = format == stream_format::jp2 ? find_box(data, box_jp2h) : std::span<const std::uint8_t>();
  std::optional<palette_box> palette;
  if (const auto pclr = find_box(jp2h, box_pclr); !pclr.empty() && !find_box(jp2h, box_cmap).empty()) {
    palette = read_palette(pclr);
    if (!palette) return std::nullopt;
  }
  auto channels = map_channels(jp2h, components, palette);
  if (!channels) return std::nullopt;
  if (const auto cdef = find_box(jp2h, box_cdef); !cdef.empty() && !define_channels(cdef, *channels))
    return std::nullopt;
  const auto space = read_colour_space(find_box(jp2h, box_colr));
  if (!space) return std::nullopt;
  std::vector<jp2_channel> colours;
  std::copy_if(channels->begin(), channels->end(), std::back_inserter(colours),
               [](const jp2_channel& c) { return c.colour; });
  const bool gray = *space == colour_space::gray || (*space == colour_space::unknown && colours.size() == 1);
  const bool rgb = *space == colour_space::rgb || (*space == colour_space::unknown && colours.size() == 3);
  if (colours.empty() || (!gray && !rgb) || (rgb && colours.size() < 3)) return std::nullopt;
  colours.resize(gray ? 1 : 3);
  channel_plan plan;
  for (const jp2_channel& c : colours) {
    const component_format& format = header.components[c.component];
    if (format.is_signed || format.step_x != 1 || format.step_y != 1) return std::nullopt;
    channel_source source{c.component, format.precision, {}};
    if (c.column) {
      const std::size_t columns = palette->precisions.size();
      source.precision = palette->precisions[*c.column];
      for (std::uint32_t e = 0; e < palette->entries; ++e)
        source.palette.push_back(to_8_bits(palette->values[e * columns + *c.column], source.precision));
    }
    plan.push_back(std::move(source));
  }
  return plan;
}

// ---- Decoding a tile at a time -----------------------------------------------

// A tile as OpenJPEG reads its header: where it lies in the image, and the
// bytes its samples take.
struct tile_area {
  OPJ_UINT32 index = 0, bytes = 0, components = 0;
  OPJ_INT32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

enum class tile_header { read, none_left, failed };

// How a decode by OpenJPEG ended: a failure may have come of a failed
// aligned allocation (openjpeg_errors), or not.
enum class outcome { done, failed, may_have_lacked_memory };

// One OpenJPEG decoder over the stream, its headers read, that decodes an
// image of one tile of its own size whole, or any image one tile at a time,
// whole. It hands out the raw components: the channel plan applies a JP2
// palette, mapping and channel definitions (OpenJPEG applies them to a
// whole decoded image only). OpenJPEG 2.5's decode of an area (opj_set_decode_area,
// or opj_decode of an image of several tiles) is not used: it writes
// through allocations it does not check (the output image's components,
// the wavelet's sparse array), which no call of ours can see before they
// fail.
class openjpeg_decoder {
 public:
  explicit openjpeg_decoder(std::span<const std::uint8_t> data) : in_{data} {}
  openjpeg_decoder(const openjpeg_decoder&) = delete;
  openjpeg_decoder& operator=(const openjpeg_decoder&) = delete;

  bool open(stream_format format) {
    codec_ = make_codec(format, true, errors_);
    if (!codec_) return false;
    opj_set_info_handler(codec_.get(), note_info, this);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!call_openjpeg([&] { return opj_setup_decoder(codec_.get(), &parameters); })) return false;
    stream_ = input_stream(in_);
    if (!stream_) return false;
    const bool header = call_openjpeg([&] {
      opj_image_t* read = nullptr;
      const bool done = opj_read_header(stream_.get(), codec_.get(), &read);
      image_.reset(read);
      return done;
    });
    return header && image_;
  }

  const opj_image_t& image() const { return *image_; }
  opj_image_t& image() { return *image_; }

  // How a decode ends whose last call of the decoder failed.
  outcome failure() const {
    return errors_.all_may_be_for_memory() ? outcome::may_have_lacked_memory : outcome::failed;
  }

  // Reads the header and data of the next tile in the stream into `tile`.
  // OpenJPEG sets up its records of the tile's code blocks here, and goes
  // on when it could not make one of their tag trees: the failed
  // allocation shows here, before the tile decodes.
  tile_header next_tile(tile_area& tile) {
    OPJ_BOOL more = OPJ_FALSE;
    const bool read = call_openjpeg([&] {
      return opj_read_tile_header(codec_.get(), stream_.get(), &tile.index, &tile.bytes, &tile.x0, &tile.y0, &tile.x1,
                                  &tile.y1, &tile.components, &more);
    });
    return !read ? tile_header::failed : more ? tile_header::read : tile_header::none_left;
  }

  // Decodes the tile whose header was read last, whole: each component's
  // samples after the other's, in bytes of the component's precision.
  bool decode_tile(const tile_area& tile, kept_bytes& samples) {
    const std::span<std::uint8_t> bytes = samples.take(tile.bytes);
    return call_openjpeg([&] {
      return opj_decode_tile_data(codec_.get(), tile.index, bytes.data(), tile.bytes, stream_.get());
    });
  }

  // Decodes an image of one tile of its own size whole: OpenJPEG hands the
  // tile's samples to the image's components, 32 bits each, without a copy.
  bool decode_whole_image() {
    errno = 0;
    leave_when_out_of_memory_ = true;
    if (setjmp(left_) != 0) {
      leave_when_out_of_memory_ = false;
      throw std::bad_alloc();
    }
    const bool decoded = opj_decode(codec_.get(), stream_.get(), image_.get());
    leave_when_out_of_memory_ = false;
    if (errno == ENOMEM) throw std::bad_alloc();
    return decoded;
  }

 private:
  // OpenJPEG decodes an image of one tile whole in one call: it makes its
  // output image's components, reads the tile's header, sets up its records
  // of the code blocks and decodes. It goes on past some of those
  // allocations that failed (the components, a precinct's tag tree) and
  // writes through them later, so a decode that ran out of memory by the
  // time the tile's header is read is left there, where OpenJPEG says so:
  // nothing of OpenJPEG's is held by the calls it leaves, and the codec
  // releases what they made.
  static void note_info(const char* message, void* decoder) noexcept {
    auto& self = *static_cast<openjpeg_decoder*>(decoder);
    if (self.leave_when_out_of_memory_ && errno == ENOMEM && std::string_view(message).starts_with("Header of tile"))
      std::longjmp(self.left_, 1);
  }

  input_view in_;
  openjpeg_errors errors_;  // outlives the codec, which notes its errors here
  // Released as OpenJPEG's own decode releases them: the image, the codec,
  // then the stream.
  stream_ptr stream_;
  codec_ptr codec_;
  image_ptr image_;
  std::jmp_buf left_;
  bool leave_when_out_of_memory_ = false;
};

// The decoder's image agrees with the headers read before it.
bool agrees(const opj_image_t& image, const codestream_header& header) {
  if (image.numcomps != header.components.size() || image.x0 != 0 || image.y0 != 0 || image.x1 != header.width ||
      image.y1 != header.height)
    return false;
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    if (component_format{comp.prec, comp.sgnd != 0, comp.dx, comp.dy} != header.components[c]) return false;
  }
  return true;
}

// Levels of a channel, sample(i) for i below `count`, every `stride` bytes
// from `to`.
template <class Sample>
void put_levels(const channel_source& source, std::size_t count, Sample sample, std::uint8_t* to, std::size_t stride) {
  if (!source.palette.empty()) {
    const auto last = std::int64_t(source.palette.size() - 1);
    for (std::size_t i = 0; i < count; ++i, to += stride)
      *to = source.palette[std::size_t(std::clamp<std::int64_t>(sample(i), 0, last))];
  } else if (source.precision == 8) {
    // The common case, kept to a plain loop: samples of 8 bits, clamped.
    for (std::size_t i = 0; i < count; ++i, to += stride) {
      const std::int64_t v = sample(i);
      *to = v < 0 ? 0 : v > 255 ? 255 : std::uint8_t(v);
    }
  } else {
    for (std::size_t i = 0; i < count; ++i, to += stride) *to = to_8_bits(sample(i), source.precision);
  }
}

// Sizes `out` for its channels, at the first pixels put in it.
void make_room(decoded_image& out) {
  if (out.pixels.empty()) out.pixels.resize(std::size_t(out.width) * out.height * out.channels);
}

// The levels of a row of `width` samples of `size` bytes at `from` (in the
// machine's order, as OpenJPEG writes them), every `stride` bytes from `to`.
void put_row(const channel_source& source, const std::uint8_t* from, std::size_t size, std::size_t width,
             std::uint8_t* to, std::size_t stride) {
  switch (size) {
    case 1:
      put_levels(source, width, [from](std::size_t i) -> std::int64_t { return from[i]; }, to, stride);
      break;
    case 2:
      put_levels(
          source, width,
          [from](std::size_t i) -> std::int64_t {
            std::uint16_t v;
            std::memcpy(&v, from + 2 * i, 2);
            return v;
          },
          to, stride);
      break;
    default:
      put_levels(
          source, width,
          [from](std::size_t i) -> std::int64_t {
            OPJ_INT32 v;
            std::memcpy(&v, from + 4 * i, 4);
            return v;
          },
          to, stride);
  }
}

// The pixels of a decoded tile (each component's samples after the
// other's, in bytes of its precision) into `out`; false when the tile is
// not what the image's components make.
bool take_tile(const opj_image_t& image, const channel_plan& plan, const tile_area& tile,
               std::span<const std::uint8_t> samples, decoded_image& out) {
  if (tile.components != image.numcomps || tile.x0 < 0 || tile.y0 < 0 || tile.x1 <= tile.x0 || tile.y1 <= tile.y0 ||
      std::uint32_t(tile.x1) > out.width || std::uint32_t(tile.y1) > out.height)
    return false;
  const std::size_t width = std::size_t(tile.x1 - tile.x0), height = std::size_t(tile.y1 - tile.y0);
  // Where the samples of the components up to `component` end. A component
  // the image ignores may be subsampled: it has fewer samples in the tile.
  const auto samples_before = [&](OPJ_UINT32 component) {
    std::size_t bytes = 0;
    for (OPJ_UINT32 c = 0; c < component; ++c) {
      const opj_image_comp_t& comp = image.comps[c];
      bytes += samples_between(std::uint32_t(tile.x0), std::uint32_t(tile.x1), comp.dx) *
               samples_between(std::uint32_t(tile.y0), std::uint32_t(tile.y1), comp.dy) * sample_bytes(comp.prec);
    }
    return bytes;
  };
  if (samples_before(image.numcomps) != samples.size()) return false;
  make_room(out);
  for (std::size_t p = 0; p < plan.size(); ++p) {
    const std::size_t size = sample_bytes(image.comps[plan[p].component].prec);
    const std::uint8_t* from = samples.data() + samples_before(plan[p].component);
    for (std::size_t y = 0; y < height; ++y)
      put_row(plan[p], from + y * width * size, size, width,
              out.pixels.data() + ((std::size_t(tile.y0) + y) * out.width + std::size_t(tile.x0)) * out.channels + p,
              out.channels);
  }
  return true;
}

// Decodes the tiles one at a time, each once and whole, in the order of the
// stream, until every tile of the image is decoded or the stream has no
// more (tiles missing from it stay black). What follows the last tile is
// none of the image's: a last tile-part that runs to the end of the data
// (Psot 0) takes the bytes after its EOC for its own, and the header of a
// next tile then does not read. Fails when no tile decodes.
outcome decode_tiles(openjpeg_decoder& decoder, const codestream_header& header, const channel_plan& plan,
                     decoded_image& image, decode_work& work) {
  tile_area tile;
  kept_bytes samples;  // each tile's, in the bytes of the last
  std::vector<bool> decoded(header.tiles);
  for (std::uint64_t left = header.tiles; left > 0;) {
    switch (decoder.next_tile(tile)) {
      case tile_header::failed:
        return decoder.failure();
      case tile_header::none_left:
        return work.tiles > 0 ? outcome::done : outcome::failed;
      case tile_header::read:
        break;
    }
    if (tile.index >= header.tiles) return outcome::failed;
    if (!decoder.decode_tile(tile, samples)) return decoder.failure();
    if (!take_tile(decoder.image(), plan, tile, samples.bytes(), image)) return outcome::failed;
    ++work.tiles;
    if (!decoded[tile.index]) {
      decoded[tile.index] = true;
      --left;
    }
  }
  return outcome::done;
}

// The 8-bit level of a sample of `precision` bits, 8 or more: its top 8
// bits, clamped first, as to_8_bits gives it.
struct top_bits {
  std::uint32_t precision;
  std::uint8_t operator()(OPJ_INT32 sample) const {
    const OPJ_INT32 top = OPJ_INT32((std::int64_t{1} << precision) - 1);
    return std::uint8_t((sample < 0 ? 0 : sample > top ? top : sample) >> (precision - 8));
  }
};

// Whether the three channels of `count` pixels agree everywhere, as the
// encoder writes gray.
bool channels_agree(const std::uint8_t* p, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, p += 3)
    if (p[0] != p[1] || p[1] != p[2]) return false;
  return true;
}

// The pixels of a row of an image OpenJPEG decoded whole, whose components
// hold their samples as 32-bit integers, row after row. The common images,
// of samples of 8 bits or more without a palette, go a pixel at a time; any
// other a channel at a time.
PLAVEX_ALSO_FOR_AVX2
void make_row(const opj_image_t& image, const channel_plan& plan, std::size_t width, std::size_t y,
              std::uint8_t* to) {
  const auto samples = [&](std::size_t p) { return image.comps[plan[p].component].data + y * width; };
  const auto levels = [&](std::size_t p) { return top_bits{plan[p].precision}; };
  const bool plain = std::all_of(plan.begin(), plan.end(), [](const channel_source& s) {
    return s.palette.empty() && s.precision >= 8;
  });
  if (plain && plan.size() == 1) {
    const OPJ_INT32* gray = samples(0);
    const top_bits level = levels(0);
    for (std::size_t x = 0; x < width; ++x) to[x] = level(gray[x]);
  } else if (plain && plan.size() == 3) {
    const OPJ_INT32 *red = samples(0), *green = samples(1), *blue = samples(2);
    const top_bits red_level = levels(0), green_level = levels(1), blue_level = levels(2);
    for (std::size_t x = 0; x < width; ++x) {
      to[3 * x] = red_level(red[x]);
      to[3 * x + 1] = green_level(green[x]);
      to[3 * x + 2] = blue_level(blue[x]);
    }
  } else {
    for (std::size_t p = 0; p < plan.size(); ++p)
      put_row(plan[p], reinterpret_cast<const std::uint8_t*>(samples(p)), sizeof(OPJ_INT32), width, to + p,
              plan.size());
  }
}

// The pixels of an image OpenJPEG decoded whole, made straight into the
// room when it is given and they fit there: OpenJPEG's image stays whole,
// and `out` gets no pixels yet (decode copies them out once the image is
// released). Otherwise they are made row by row in the place of the
// samples of the first channel's component (a row's pixels end before the
// samples of the next row there), colour whose channels agree made gray in
// the same place; then the other components are released and the pixels
// copied out, so the pixels are never held beside all of OpenJPEG's
// samples.
bool take_image(opj_image_t& image, const channel_plan& plan, decoded_image& out, pixel_room* room) {
  const std::size_t width = out.width, height = out.height;
  for (const channel_source& source : plan) {
    const opj_image_comp_t& comp = image.comps[source.component];
    if (comp.data == nullptr || comp.w != width || comp.h != height) return false;
  }
  const std::size_t row_bytes = width * plan.size(), count = width * height;
  if (room && row_bytes * height <= pixel_room::max_bytes) {
    std::uint8_t* const pixels = room->take(row_bytes * height, image.comps[plan[0].component].data).data();
    for (std::size_t y = 0; y < height; ++y) make_row(image, plan, width, y, pixels + y * row_bytes);
    return true;
  }
  OPJ_INT32* const in_place = image.comps[plan[0].component].data;
  auto* const pixels = reinterpret_cast<std::uint8_t*>(in_place);
  std::vector<std::uint8_t> row(row_bytes);
  for (std::size_t y = 0; y < height; ++y) {
    make_row(image, plan, width, y, row.data());
    std::memcpy(pixels + y * row_bytes, row.data(), row_bytes);
  }
  if (out.channels == 3 && channels_agree(pixels, count)) {
    for (std::size_t i = 0; i < count; ++i) pixels[i] = pixels[3 * i];
    out.channels = 1;
  }
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c)
    if (image.comps[c].data != in_place) {
      opj_image_data_free(image.comps[c].data);
      image.comps[c].data = nullptr;
    }
  out.pixels.assign(pixels, pixels + count * out.channels);
  return true;
}

// Decodes an image of one tile of its own size whole.
outcome decode_whole(openjpeg_decoder& decoder, const channel_plan& plan, decoded_image& image, decode_work& work,
                     pixel_room* room) {
  if (!decoder.decode_whole_image()) return decoder.failure();
  if (!take_image(decoder.image(), plan, image, room)) return outcome::failed;
  work.tiles = 1;
  return outcome::done;
}

// One decode of the stream whose headers and channels are read: `image`
// made anew, and the tiles decoded counted in `work`. An image of one tile
// of its own size whose tile-parts are all there is decoded whole; any
// other a tile at a time, which also takes what it can of a stream cut
// short.
outcome decode_with_openjpeg(std::span<const std::uint8_t> data, stream_format format,
                             const codestream_header& header, const channel_plan& plan, decoded_image& image,
                             decode_work& work, pixel_room* room) {
  image = {{}, std::uint32_t(header.width), std::uint32_t(header.height), std::uint32_t(plan.size())};
  work.tiles = 0;
  ++work.passes;
  openjpeg_decoder decoder(data);
  if (!decoder.open(format)) return decoder.failure();
  if (!agrees(decoder.image(), header)) return outcome::failed;
  if (header.tiles == 1 && header.one_tile_of_its_size && header.tile_parts_readable)
    return decode_whole(decoder, plan, image, work, room);
  return decode_tiles(decoder, header, plan, image, work);
}

// Colour whose three channels agree everywhere (as the encoder writes gray)
// is gray: one byte a pixel. The gray levels of such pixels `made`, else
// nothing.
std::optional<std::vector<std::uint8_t>> gray_of(std::span<const std::uint8_t> made, const decoded_image& image) {
  const std::size_t count = std::size_t(image.width) * image.height;
  if (image.channels != 3 || !channels_agree(made.data(), count)) return std::nullopt;
  std::vector<std::uint8_t> gray(count);
  for (std::size_t i = 0; i < count; ++i) gray[i] = made[3 * i];
  return gray;
}

}  // namespace

std::optional<stream_format> format_by_name(std::string_view name) {
  if (name == "jp2") return stream_format::jp2;
  if (name == "jpc") return stream_format::codestream;
  return std::nullopt;
}

std::span<std::uint8_t> kept_bytes::take(std::size_t size) {
  if (size > capacity_) {
    bytes_.reset();
    capacity_ = 0;
    bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    capacity_ = size;
  }
  size_ = size;
  return {bytes_.get(), size};
}

void kept_bytes::renew() {
  if (bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
}

std::span<std::uint8_t> pixel_room::take(std::size_t size, const void* samples) {
  // The allocator gives the top of its heap back to the system when a large
  // block freed there leaves it large, and faults it in again for the next
  // image. The room, made while OpenJPEG's samples are held, lies above
  // them, so the samples of the next image of that size are made where the
  // last were freed. When they are not (the first images of a run, whose
  // large blocks the allocator still mapped on their own), the room is made
  // anew, above them.
  if (size == pixels.bytes().size() && samples != samples_at) pixels.renew();
  samples_at = samples;
  return pixels.take(size);
}

bool decode(std::span<const std::uint8_t> data, stream_format format, decoded_image& out, const decode_limits& limits,
            decode_work* work, pixel_room* room) {
  const auto header = read_headers(find_codestream(data, format), limits);
  if (!header) return false;
  const auto plan = plan_channels(data, format, *header);
  if (!plan) return false;
  decoded_image image;
  decode_work done;
  // A failure that may have come of a want of aligned memory is decoded
  // once more (openjpeg_errors); a broken stream fails at one decode.
  outcome result = decode_with_openjpeg(data, format, *header, *plan, image, done, room);
  if (result == outcome::may_have_lacked_memory)
    result = decode_with_openjpeg(data, format, *header, *plan, image, done, room);
  if (work) *work = done;
  if (result != outcome::done) return false;
  // Pixels made in the room are copied out now that OpenJPEG is done.
  const bool in_room = image.pixels.empty();
  const std::span<const std::uint8_t> made = in_room ? room->bytes() : image.pixels;
  if (auto gray = gray_of(made, image)) {
    image.pixels = std::move(*gray);
    image.channels = 1;
  } else if (in_room) {
    image.pixels.assign(made.begin(), made.end());
  }
  out = std::move(image);
  return true;
}

std::uint64_t decode_peak(std::span<const std::uint8_t> data, stream_format format, const decode_limits& limits) {
  const auto header = read_headers(find_codestream(data, format), limits);
  if (!header) return 0;
  const auto plan = plan_channels(data, format, *header);
  if (!plan) return 0;
  const std::uint64_t pixels = header->width * header->height;
  const std::uint64_t image = plan->size() * pixels;
  // Colour decoded a tile at a time that turns out gray is copied once
  // OpenJPEG is done (its memory may not have gone back to the system by
  // then). An image decoded whole needs less: OpenJPEG's samples and the
  // pixels made in their place.
  const std::uint64_t gray_copy = plan->size() == 3 ? pixels : 0;
  std::uint64_t records = 0;
  for (const coding_style& style : header->styles)
    records = std::max(records, block_records(header->tile_width, header->tile_height, style));
  const std::uint64_t components = header->components.size();
  const std::uint64_t tiles = header->tiles * (bytes_per_tile + components * bytes_per_tile_component);
  return image + tile_bytes(*header) + components * records + tiles + data.size() + fixed_bytes + gray_copy;
}

std::optional<image_size> header_size(std::span<const std::uint8_t> data, stream_format format,
                                      const decode_limits& limits) {
  const auto header = read_headers(find_codestream(data, format), limits);
  if (!header || !header->tile_parts_readable) return std::nullopt;
  return image_size{std::uint32_t(header->width), std::uint32_t(header->height)};
}

}  // namespace jpeg2000
}  // namespace plavex
