// make_sample: writes the demo's sample transaction, input/sample.nist.
//
//   make_sample <output path>
//
// Every byte is computed here, images included: integer arithmetic only and
// hand-written JPEG and PNG streams, so the file is the same on any machine
// and with any library versions.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Bytes = std::string;

// FS ends a record, GS ends each field, RS separates subfields and US separates items, as
// tagged_record and join place them below.
constexpr char FS = 0x1C, GS = 0x1D, RS = 0x1E, US = 0x1F;

// ---- Small byte helpers ------------------------------------------------------

Bytes be(uint32_t value, int count) {
  // Emits the low count bytes of value, most significant first, and drops any higher bytes: be(64,
  // 2) gives 0x00 0x40 and be(300, 2) gives 0x01 0x2C.
  Bytes out;
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// Joins texts with a separator: items with US, subfields with RS.
Bytes join(const std::vector<Bytes>& parts, char separator) {
  Bytes out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes only between parts, so a single part comes back unchanged and an empty
    // list gives an empty string; join({"a", "b", "c"}, US) gives a, US, b, US, c.
    if (i > 0) out.push_back(separator);
    out += parts[i];
  }
  return out;
}

// Nesting the two gives a field's two levels: the items of one entry are joined by US, and the
// entries are joined by RS.
Bytes items(const std::vector<Bytes>& parts) { return join(parts, US); }
Bytes subfields(const std::vector<Bytes>& parts) { return join(parts, RS); }

// Adds zeros on the left up to width digits and never cuts: pad(7, 3) is "007" and pad(1234, 3)
// stays "1234".
Bytes pad(int value, int width) {
  Bytes digits = std::to_string(value);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
  return digits;
}

// ---- Gray images ---------------------------------------------------------------

struct Gray {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row, top row first

  // Every pixel starts at fill, white by default, so the drawing code writes only what differs
  // from the ground. The size is multiplied in size_t.
  Gray(int w, int h, uint8_t fill = 255) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  // at does no bounds check. The drawing code here stays inside the image, and the disc lambda in
  // face_image tests the bounds itself.
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  // Raw 8-bit samples, one byte per pixel in row order: the uncompressed image data of the binary
  // records and of field 999 in Types 13 to 15.
  Bytes bytes() const { return Bytes(pixels.begin(), pixels.end()); }
};

// Floor of the square root, found by counting up from zero: isqrt(24) is 4 and isqrt(25) is 5. The
// work grows with the root, which stays small for these sizes.
int isqrt(int64_t value) {
  int64_t root = 0;
  while ((root + 1) * (root + 1) <= value) ++root;
  return static_cast<int>(root);
}

// Keeps a computed shade in 0..255 before it is narrowed to uint8_t, so an out-of-range value
// saturates instead of wrapping.
int clamp_byte(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// Friction ridges around a core: elliptic rings of the given period (the
// axes scaled by percent), dark ridges on a light ground, inside the oval
// of the finger's contact area.
Gray ridge_image(int width, int height, int core_x, int core_y, int scale_x, int scale_y, int period) {
  Gray image(width, height);
  // Semi-axes of the contact oval, kept a little inside the frame: 30 and 31 for a 64 by 64 image.
  const int64_t half_w = width / 2 - 2, half_h = height / 2 - 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int64_t ex = x - width / 2, ey = y - height / 2;
      // The ellipse test ex²/half_w² + ey²/half_h² <= 1, cross-multiplied so it stays in integers.
      // Pixels outside keep the white fill.
      if (ex * ex * half_h * half_h + ey * ey * half_w * half_w > half_w * half_w * half_h * half_h) continue;
      const int64_t dx = x - core_x, dy = y - core_y;
      // Distance in quarter pixels.
      const int distance = isqrt(16 * (dx * dx * 10000 / (scale_x * scale_x) + dy * dy * 10000 / (scale_y * scale_y)));
      // One ridge cycle is period*4 quarter pixels. A scale below 100 stretches distances along
      // that axis, so the rings sit closer there. With period 8 and scale 100, a pixel 4 pixels
      // from the core gives isqrt(16*16) = 16, which is mid-cycle.
      const int phase = distance % (period * 4);
      const int wave = phase < period * 2 ? phase : period * 4 - phase;  // triangle, 0..2*period
      // wave 0 gives 35, dark ridge, and wave 2*period gives 225, light valley. The core pixel
      // itself is therefore ridge, and the example pixel 4 away is valley.
      image.at(x, y) = static_cast<uint8_t>(clamp_byte(35 + wave * 190 / (period * 2)));
    }
  }
  return image;
}

// A palm area: gently curved parallel ridges crossed by two flexion creases.
Gray palm_image(int width, int height) {
  Gray image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // bend grows with the square of the distance from the centre column, which bows the ridges.
      // At x = 0 of a 64-wide image it is 32*32/24 = 42.
      const int bend = (x - width / 2) * (x - width / 2) / 24;
      // Each row adds 4 to phase and the cycle is 28, so ridges repeat every 7 rows, tilted
      // slightly by the +x term.
      const int phase = (y * 4 + bend * 4 + x) % 28;
      const int wave = phase < 14 ? phase : 28 - phase;
      int value = 45 + wave * 12;
      // The creases are the lines y = 20 + x/3 and y = 50 - x/4. A pixel less than 2 rows from
      // either is set light, 230, over the ridges.
      const int crease1 = std::abs(y - (20 + x / 3));
      const int crease2 = std::abs(y - (50 - x / 4));
      if (crease1 < 2 || crease2 < 2) value = 230;
      image.at(x, y) = static_cast<uint8_t>(clamp_byte(value));
    }
  }
  return image;
}

// A face for the photo record: an oval head on a mid-gray ground, shaded
// from the left, with eyes, brows and a mouth.
Gray face_image(int width, int height) {
  Gray image(width, height);
  // The centre sits two rows below the middle. For 48 by 64 it is (24, 34), with semi-axes rx = 18
  // and ry = 28.
  const int cx = width / 2, cy = height / 2 + 2;
  const int rx = width * 3 / 8, ry = height * 7 / 16;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int dx = x - cx, dy = y - cy;
      const int64_t inside = int64_t{dx} * dx * ry * ry + int64_t{dy} * dy * rx * rx;
      const int64_t limit = int64_t{rx} * rx * ry * ry;
      // The background darkens downward, from 150 on row 0 to 119 on row 63.
      int value = 150 - y / 2;  // background
      if (inside <= limit) {
        // Light falls from the left: the shade loses up to 40 across the width and up to 30 toward
        // the oval's edge. At the centre of a 48-wide face it is 205 - 20 = 185.
        value = 205 - (x * 40) / width - static_cast<int>(inside * 30 / limit);
        // Head pixels above cy - ry*6/10, row 18 for a 48 by 64 face, are drawn as dark hair.
        if (y < cy - ry * 6 / 10) value = 60;  // hair
      }
      image.at(x, y) = static_cast<uint8_t>(clamp_byte(value));
    }
  }
  // Fills a disc of radius r, clipped to the image, with a flat value, overwriting whatever was
  // drawn there before.
  const auto disc = [&](int ox, int oy, int r, int value) {
    for (int y = oy - r; y <= oy + r; ++y)
      for (int x = ox - r; x <= ox + r; ++x)
        if (x >= 0 && y >= 0 && x < width && y < height && (x - ox) * (x - ox) + (y - oy) * (y - oy) <= r * r)
          image.at(x, y) = static_cast<uint8_t>(value);
  };
  // The whites of the eyes are drawn first, then the radius-1 pupils on top of them. The reverse
  // order would erase the pupils.
  disc(cx - 8, cy - 6, 3, 250);
  disc(cx + 8, cy - 6, 3, 250);
  disc(cx - 8, cy - 6, 1, 30);
  disc(cx + 8, cy - 6, 1, 30);
  // Brows are short horizontal strokes five rows above the eye centres.
  for (int x = cx - 11; x <= cx - 5; ++x) image.at(x, cy - 11) = 70;
  for (int x = cx + 5; x <= cx + 11; ++x) image.at(x, cy - 11) = 70;
  // The mouth follows the parabola y = cy + 12 + (x - cx)²/24: its two end columns, 6 from the
  // centre, sit one row lower than the middle.
  for (int x = cx - 6; x <= cx + 6; ++x) image.at(x, cy + 12 + (x - cx) * (x - cx) / 24) = 110;
  // The nose is a short slanted line, shifting one column left for every four rows down.
  for (int y = cy - 3; y <= cy + 5; ++y) image.at(cx - (y - cy) / 4, y) = 170;
  return image;
}

// A gray wedge with a frame and a diagonal, for the test image record.
Gray wedge_image(int width, int height) {
  Gray image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A left-to-right ramp from 0 to 255. width must be at least 2, or the division is by zero.
      int value = (x * 255) / (width - 1);
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) value = 0;
      // The diagonal is applied after the frame, so it also inverts the frame's corner pixels:
      // (0,0) and (31,31) both end up 255.
      if (x == y) value = 255 - value;
      image.at(x, y) = static_cast<uint8_t>(value);
    }
  return image;
}

// A signature as packed bi-level rows, most significant bit first; in
// uncompressed signature data a set bit is background.
Bytes signature_bits(int width, int height) {
  std::vector<std::vector<bool>> ink(height, std::vector<bool>(width, false));
  // Inks a 2 by 2 block whose top-left corner is at (x, y), dropping any part that falls outside
  // the image.
  const auto dot = [&](int x, int y) {
    for (int oy = 0; oy <= 1; ++oy)
      for (int ox = 0; ox <= 1; ++ox)
        if (x + ox >= 0 && x + ox < width && y + oy >= 0 && y + oy < height) ink[y + oy][x + ox] = true;
  };
  // A looping stroke: a triangle-wave baseline with a loop every 24 columns.
  for (int x = 6; x < width - 10; ++x) {
    // A triangle wave with period 24: the baseline runs between row 20 and row 8.
    const int phase = x % 24;
    const int wave = phase < 12 ? phase : 24 - phase;
    dot(x, 20 - wave);
  }
  // Four circles of radius 5 centred at (18 + 24k, 10). Each row offset y marks the two points
  // isqrt(25 - y²) to either side; at y = ±3 that is 4.
  for (int loop = 0; loop < 4; ++loop) {
    const int ox = 18 + loop * 24, oy = 10;
    for (int y = -5; y <= 5; ++y) {
      const int half = isqrt(25 - y * y);
      dot(ox - half, oy + y);
      dot(ox + half, oy + y);
    }
  }
  for (int x = 10; x < width - 20; ++x) dot(x, 27);  // underline
  Bytes out;
  // Packs 8 pixels per byte with no partial byte, so width must be a multiple of 8. A 128 by 32
  // signature gives 16 bytes per row, 512 in all, and a blank row is all 0xFF.
  for (int y = 0; y < height; ++y)
    for (int x0 = 0; x0 < width; x0 += 8) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (!ink[y][x0 + bit]) byte |= static_cast<uint8_t>(0x80 >> bit);
      out.push_back(static_cast<char>(byte));
    }
  return out;
}

// ---- Baseline JPEG, gray, written by hand -----------------------------------------
// Integer forward DCT with fixed cosines, a flat-ish quantisation table and
// Huffman tables of equal code lengths, which make every code its symbol's
// index: small, exact, and decodable by any baseline reader.

constexpr std::array<int64_t, 8> kCos = {4096, 4017, 3784, 3406, 2896, 2276, 1567, 799};  // 4096*cos(k*pi/16)

int64_t cos_term(int x, int u) {  // 4096 * C(u) * cos((2x+1)u*pi/16)
  if (u == 0) return 2896;
  // Angles are counted in units of pi/16, and the cosine repeats every 32 such units.
  int m = ((2 * x + 1) * u) % 32;
  int sign = 1;
  if (m > 16) m = 32 - m;  // cos is even about 2*pi
  // Past a quarter turn, cos(pi - a) = -cos(a) folds the angle back into 0..8. For x = 1 and u =
  // 3, m = 9 becomes 7 with sign -1, giving -799.
  if (m > 8) {
    m = 16 - m;
    sign = -1;
  }
  // m = 8 is a right angle, whose cosine is 0, and it has no entry in kCos.
  return m == 8 ? 0 : sign * kCos[m];
}

// Walks the anti-diagonals row + column = s from 0 to 14, upward on even s and downward on odd s.
// The order starts 0, 1, 8, 16, 9, 2.
std::array<int, 64> zigzag_order() {  // zigzag index -> row * 8 + column
  std::array<int, 64> order{};
  int k = 0;
  for (int s = 0; s <= 14; ++s) {
    const int low = s > 7 ? s - 7 : 0, high = s < 7 ? s : 7;
    if (s % 2 == 0)
      for (int row = high; row >= low; --row) order[k++] = row * 8 + (s - row);
    else
      for (int row = low; row <= high; ++row) order[k++] = row * 8 + (s - row);
  }
  return order;
}

// Packs bits most significant first into the entropy-coded bytes of the JPEG scan.
class BitWriter {
 public:
  // Writes the low count bits of bits, top bit first. A count of 0 writes nothing, which a DC
  // difference of zero relies on.
  void put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      current_ = static_cast<uint8_t>((current_ << 1) | ((bits >> i) & 1));
      if (++filled_ == 8) flush_byte();
    }
  }
  Bytes finish() {
    while (filled_ != 0) put(1, 1);  // pad the last byte with 1-bits
    // Moves the buffer out, so the writer is spent after this call.
    return std::move(out_);
  }

 private:
  // A 0xFF inside entropy-coded data must be followed by 0x00, or a decoder would read it as the
  // start of a marker.
  void flush_byte() {
    out_.push_back(static_cast<char>(current_));
    if (current_ == 0xFF) out_.push_back('\0');  // stuffed byte
    current_ = 0;
    filled_ = 0;
  }
  Bytes out_;
  uint8_t current_ = 0;
  int filled_ = 0;
};

// Bit length of |value|: 0 gives 0, 5 and -5 give 3, and 255 gives 8.
int magnitude_bits(int value) {
  int size = 0;
  for (int v = value < 0 ? -value : value; v != 0; v >>= 1) ++size;
  return size;
}

// Negative values take the one's-complement form. -5 with size 3 becomes -5 + 7 = 2 (010), and 5
// stays 101.
uint32_t magnitude_code(int value, int size) {
  return static_cast<uint32_t>(value < 0 ? value + (1 << size) - 1 : value) & ((1u << size) - 1);
}

// A JPEG segment: 0xFF and the marker, then a two-byte length that counts itself and the body but
// not the marker.
Bytes segment(uint8_t marker, const Bytes& body) {
  return Bytes{'\xFF', static_cast<char>(marker)} + be(static_cast<uint32_t>(body.size() + 2), 2) + body;
}

Bytes jpeg_gray(const Gray& image) {
  const std::array<int, 64> zigzag = zigzag_order();
  // The step is 4 at DC and rises by 2 for each diagonal step, up to 32 at (7,7).
  std::array<int, 64> quant{};  // natural order
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) quant[v * 8 + u] = 4 + 2 * (u + v);

  // Huffman symbols: DC sizes 0..11 with 4-bit codes; AC end-of-block, the
  // 16-zero run and every (run, size 1..10) with 8-bit codes.
  std::vector<uint8_t> ac_symbols = {0x00, 0xF0};
  for (int run = 0; run < 16; ++run)
    for (int size = 1; size <= 10; ++size) ac_symbols.push_back(static_cast<uint8_t>(run << 4 | size));
  // With equal-length canonical codes, each symbol's code is its position in the list, so the
  // position is the code.
  std::array<int, 256> ac_code{};
  for (size_t i = 0; i < ac_symbols.size(); ++i) ac_code[ac_symbols[i]] = static_cast<int>(i);

  BitWriter bits;
  int previous_dc = 0;
  // Whole 8 by 8 blocks are read with no edge handling, so both dimensions must be multiples of 8,
  // as 48 by 64 for the face is.
  for (int by = 0; by < image.height; by += 8) {
    for (int bx = 0; bx < image.width; bx += 8) {
      std::array<int, 64> coefficient{};  // zigzag order
      for (int k = 0; k < 64; ++k) {
        const int v = zigzag[k] / 8, u = zigzag[k] % 8;
        int64_t sum = 0;
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            const int sample = static_cast<int>(image.pixels[static_cast<size_t>(by + y) * image.width + bx + x]) - 128;
            sum += sample * cos_term(x, u) * cos_term(y, v);
          }
        // The 2-D DCT carries a factor of 1/4, and each cos_term is scaled by 4096, so the sum is
        // divided by 4·4096²·q.
        const int64_t divisor = int64_t{4} * 4096 * 4096 * quant[v * 8 + u];
        // C++ division truncates toward zero, so half the divisor is added away from zero first: a
        // quotient of 2.5 rounds to 3, and -2.5 to -3.
        const int64_t rounded = (sum >= 0 ? sum + divisor / 2 : sum - divisor / 2) / divisor;
        coefficient[k] = static_cast<int>(rounded);
      }
      // DC is coded as the change from the previous block, in raster block order, starting from 0.
      const int diff = coefficient[0] - previous_dc;
      previous_dc = coefficient[0];
      const int dc_size = magnitude_bits(diff);
      // The 4-bit DC code equals the size itself, because the DC table lists sizes 0 to 11 at
      // length 4.
      bits.put(static_cast<uint32_t>(dc_size), 4);
      bits.put(magnitude_code(diff, dc_size), dc_size);
      int run = 0;
      for (int k = 1; k < 64; ++k) {
        if (coefficient[k] == 0) {
          ++run;
          continue;
        }
        // Each full 16 zeros emits one ZRL first: a run of 20 before a value gives ZRL and then
        // the symbol for run 4.
        for (; run > 15; run -= 16) bits.put(static_cast<uint32_t>(ac_code[0xF0]), 8);
        const int size = magnitude_bits(coefficient[k]);
        bits.put(static_cast<uint32_t>(ac_code[run << 4 | size]), 8);
        bits.put(magnitude_code(coefficient[k], size), size);
        run = 0;
      }
      // Trailing zeros end with EOB. When coefficient 63 is nonzero, run is 0 and no EOB is
      // written, which baseline decoding allows.
      if (run > 0) bits.put(static_cast<uint32_t>(ac_code[0x00]), 8);
    }
  }

  Bytes out = "\xFF\xD8";
  // APP0: JFIF version 1.1, density unit 0 with a 1:1 aspect, and no thumbnail.
  out += segment(0xE0, Bytes("JFIF\0\x01\x01\x00", 8) + be(1, 2) + be(1, 2) + Bytes(2, '\0'));
  // Table 0 with 8-bit entries, stored in zigzag order as DQT requires.
  Bytes dqt(1, '\0');
  for (int k = 0; k < 64; ++k) dqt.push_back(static_cast<char>(quant[zigzag[k]]));
  out += segment(0xDB, dqt);
  // SOF0 baseline: 8-bit precision, height, width, then one component, id 1, sampled 1x1 and using
  // quant table 0.
  out += segment(0xC0, Bytes(1, 8) + be(static_cast<uint32_t>(image.height), 2) +
                           be(static_cast<uint32_t>(image.width), 2) + Bytes{1, 1, 0x11, 0});
  // DC table 0: the sixteen code-length counts are all zero except 12 codes of length 4, followed
  // by the symbols 0 to 11.
  Bytes dht_dc{0x00};
  for (int length = 1; length <= 16; ++length) dht_dc.push_back(length == 4 ? 12 : 0);
  for (int size = 0; size <= 11; ++size) dht_dc.push_back(static_cast<char>(size));
  out += segment(0xC4, dht_dc);
  // 0x10 selects AC table 0: 162 codes of length 8, followed by the symbols in list order.
  Bytes dht_ac{0x10};
  for (int length = 1; length <= 16; ++length)
    dht_ac.push_back(static_cast<char>(length == 8 ? ac_symbols.size() : 0));
  for (uint8_t symbol : ac_symbols) dht_ac.push_back(static_cast<char>(symbol));
  out += segment(0xC4, dht_ac);
  // One component, id 1, using DC/AC tables 0, spectral range 0 to 63, with no successive
  // approximation.
  out += segment(0xDA, Bytes{1, 1, 0x00, 0, 63, 0});
  out += bits.finish();
  out += "\xFF\xD9";
  return out;
}

// ---- PNG, gray, with stored deflate blocks ------------------------------------------

uint32_t crc32(std::string_view data) {
  // Reflected CRC-32 as PNG uses it, one bit at a time. 0u - (crc & 1) is all ones only when the
  // low bit is set, so the polynomial is applied only then.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// zlib's checksum of the uncompressed data, modulo 65521. An empty input gives 1.
uint32_t adler32(std::string_view data) {
  uint32_t a = 1, b = 0;
  for (unsigned char byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

Bytes png_chunk(std::string_view type, const Bytes& data) {
  const Bytes typed = Bytes(type) + data;
  // The length counts only data. The CRC covers the type and the data, so an empty IEND is checked
  // on its type alone.
  return be(static_cast<uint32_t>(data.size()), 4) + typed + be(crc32(typed), 4);
}

Bytes png_gray(const Gray& image) {
  Bytes raw;  // filter type 0 before every row
  for (int y = 0; y < image.height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(&image.pixels[static_cast<size_t>(y) * image.width]),
               static_cast<size_t>(image.width));
  }
  // 0x7801 is 30721 = 31·991, a multiple of 31 as the zlib header check requires.
  Bytes zlib = "\x78\x01";
  // Stored blocks hold at most 65535 bytes. A 32 by 32 image gives 32·33 = 1056 raw bytes, which
  // is one final block with LEN 0x20 0x04 and NLEN 0xDF 0xFB.
  for (size_t offset = 0; offset < raw.size();) {
    const size_t length = std::min<size_t>(raw.size() - offset, 65535);
    const bool last = offset + length == raw.size();
    // This byte holds BFINAL and block type 00 (stored); LEN and NLEN follow, low byte first.
    zlib.push_back(last ? '\x01' : '\0');
    zlib.push_back(static_cast<char>(length & 0xFF));
    zlib.push_back(static_cast<char>(length >> 8));
    zlib.push_back(static_cast<char>(~length & 0xFF));
    zlib.push_back(static_cast<char>((~length >> 8) & 0xFF));
    zlib.append(raw, offset, length);
    offset += length;
  }
  zlib += be(adler32(raw), 4);

  Bytes out = "\x89PNG\r\n\x1A\n";
  // Bit depth 8, colour type 0 (gray), and compression, filter and interlace all 0.
  out += png_chunk("IHDR", be(static_cast<uint32_t>(image.width), 4) + be(static_cast<uint32_t>(image.height), 4) +
                               Bytes{8, 0, 0, 0, 0});
  out += png_chunk("IDAT", zlib);
  out += png_chunk("IEND", "");
  return out;
}

// ---- Records -------------------------------------------------------------------

using Fields = std::vector<std::pair<int, Bytes>>;

// "T.NNN:" tags; the field 999 value is written last, as raw bytes.
Bytes tag(int type, int field) { return std::to_string(type) + "." + pad(field, 3) + ":"; }

// A tagged record whose LEN counts every byte of the record, its own digits
// included, so it is grown until it no longer changes.
Bytes tagged_record(int type, const Fields& fields) {
  // Each field ends with GS except the last, which ends with FS and so closes the record.
  Bytes body;
  for (size_t i = 0; i < fields.size(); ++i) {
    body += tag(type, fields[i].first) + fields[i].second;
    body.push_back(i + 1 == fields.size() ? FS : GS);
  }
  const Bytes len_tag = tag(type, 1);
  size_t length = len_tag.size() + 1 + body.size();
  // Iterates to a fixed point. With a 6-byte tag and a 994-byte body, the guess 1001 gives 6 + 4 +
  // 1 + 994 = 1005, and 1005 then gives 1005 again.
  for (;;) {
    const size_t total = len_tag.size() + std::to_string(length).size() + 1 + body.size();
    if (total == length) break;
    length = total;
  }
  return len_tag + std::to_string(length) + GS + body;
}

// Binary records: the 4-byte LEN covers the header and the data.
Bytes binary_record(const Bytes& header_after_len, const Bytes& data) {
  // The 4-byte LEN counts itself. The Type-4 record has a 14-byte header and 4096 pixels, so its
  // LEN is 4114.
  return be(static_cast<uint32_t>(4 + header_after_len.size() + data.size()), 4) + header_after_len + data;
}

// Each int is narrowed to one char, so only values 0 to 255 keep their meaning.
Bytes bytes_of(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct Record {
  int type;
  Bytes idc;  // as CNT lists it
  Bytes bytes;
};

// Written into field 4 of the image records. The Type-1 record repeats the same text literally in
// fields 7 and 8.
constexpr std::string_view kAgency = "WI013415Y";

Record type2_record(const Bytes& idc, const Bytes& name, const Bytes& birth, const Bytes& purpose,
                    const Bytes& remark, const Bytes& case_number) {
  // The IDC goes both into field 2 and into the CNT entry, which must agree.
  return {2, idc,
          tagged_record(2, {{2, idc},
                            {18, name},
                            {22, birth},
                            {30, purpose},
                            {31, remark},
                            {32, case_number}})};
}

Record type4_record() {
  // 64 by 64 ridges with the core at (30, 34) and a period of 8 pixels, stored uncompressed.
  const Gray image = ridge_image(64, 64, 30, 34, 90, 110, 8);
  // IDC, IMP (rolled live-scan), FGP (right index, five unused), ISR, HLL, VLL, GCA (none).
  const Bytes header = bytes_of({2, 1, 2, 255, 255, 255, 255, 255, 0}) + be(64, 2) + be(64, 2) + bytes_of({0});
  // The binary IDC byte 2 in the header matches the "02" listed in CNT.
  return {4, "02", binary_record(header, image.bytes())};
}

Record type7_record() {
  const Gray image = ridge_image(64, 64, 36, 26, 110, 95, 7);
  // IDC, IMT, IMD, PCN (10 bytes), IMR (11 bytes), HLL, VLL, GCA.
  const Bytes header = bytes_of({3, 4, 0}) + bytes_of({1, 3, 0, 0, 0, 0, 0, 0, 0, 0}) +
                       bytes_of({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + be(64, 2) + be(64, 2) + bytes_of({0});
  return {7, "03", binary_record(header, image.bytes())};
}

Record type8_record() {
  // IDC, SIG (subject), SRT (uncompressed scan), ISR, HLL, VLL.
  const Bytes header = bytes_of({4, 0, 0, 0}) + be(128, 2) + be(32, 2);
  // A 128 by 32 signature packs into 512 bytes, so LEN is 4 + 8 + 512 = 524.
  return {8, "04", binary_record(header, signature_bits(128, 32))};
}

// Standard-format minutiae of the Type-4 print: position in 0.01 mm from the
// lower left corner, direction in degrees, quality, type, ridge counts.
Record type9_standard_record() {
  struct Minutia {
    int x, y, theta, quality;
    char kind;
    std::vector<Bytes> ridge_counts;
  };
  const std::vector<Minutia> minutiae = {
      {80, 210, 45, 62, 'A', {"2,3", "4,5"}},
      {140, 250, 120, 55, 'B', {"1,3", "3,2"}},
      {205, 190, 200, 48, 'A', {"2,2", "5,4"}},
      {110, 95, 300, 60, 'B', {"1,5", "5,2"}},
      {230, 80, 15, 40, 'A', {"3,4", "4,2"}},
  };
  std::vector<Bytes> mrc;
  // Each entry is index, XYT, quality, type and the ridge counts, joined by US. The first reads 1,
  // 00800210045, 62, A, 2,3, 4,5.
  for (size_t i = 0; i < minutiae.size(); ++i) {
    const Minutia& m = minutiae[i];
    // The 11-digit X/Y/theta item is what the parser's store_minutia_item slices at offsets 0, 4
    // and 8.
    std::vector<Bytes> parts = {std::to_string(i + 1), pad(m.x, 4) + pad(m.y, 4) + pad(m.theta, 3),
                                std::to_string(m.quality), Bytes(1, m.kind)};
    parts.insert(parts.end(), m.ridge_counts.begin(), m.ridge_counts.end());
    mrc.push_back(items(parts));
  }
  // FMT "S" makes the parser fill its minutiae table from field 12. Field 10 gives the count, 5,
  // which sets the table's rows.
  return {9, "02",
          tagged_record(9, {{2, "02"},
                            {3, "1"},
                            {4, "S"},
                            {5, items({"PLAVEX AFIS", "A", "4660"})},
                            {6, "2"},
                            {7, items({"T", "RS"})},
                            {8, "01520175"},
                            {9, "02600060"},
                            {10, std::to_string(minutiae.size())},
                            {11, "1"},
                            {12, subfields(mrc)}})};
}

// A user-defined-format record carrying an INCITS 378 block for the flat print.
Record type9_user_record() {
  const std::vector<Bytes> minutiae = {
      items({"1", "18", "22", "23", "1", "60"}),
      items({"2", "40", "30", "84", "2", "52"}),
      items({"3", "27", "47", "150", "1", "45"}),
  };
  // This record has no field 12, so the parser's table builder never runs for it. Fields 126 to
  // 137 all fall in one vendor block of the parser.
  return {9, "05",
          tagged_record(9, {{2, "05"},
                            {3, "0"},
                            {4, "U"},
                            {126, items({"27", "513", "1"})},
                            {127, items({"0", "4660"})},
                            {128, "64"},
                            {129, "64"},
                            {130, "1"},
                            {131, "197"},
                            {132, "197"},
                            {133, "0"},
                            {134, "2"},
                            {135, items({"76", "00FF", "1"})},
                            {136, std::to_string(minutiae.size())},
                            {137, subfields(minutiae)}})};
}

Record type10_record() {
  const Gray image = face_image(48, 64);
  // 48 by 64 is a multiple of 8 each way, as jpeg_gray needs. Fields 6 and 7 repeat that size.
  return {10, "06",
          tagged_record(10, {{2, "06"},
                             {3, "FACE"},
                             {4, Bytes(kAgency)},
                             {5, "20260112"},
                             {6, "48"},
                             {7, "64"},
                             {8, "0"},
                             {9, "1"},
                             {10, "1"},
                             {11, "JPEGB"},
                             {12, "GRAY"},
                             {13, "10"},
                             {20, "F"},
                             {23, "DIGITAL CAMERA"},
                             {26, subfields({"GLASSES", "EYES OPEN"})},
                             {27, "BRO"},
                             {28, "BLK"},
                             {30, "CONTROLLED"},
                             {999, jpeg_gray(image)}})};
}

Record type13_record() {
  const Gray image = ridge_image(64, 64, 40, 20, 120, 80, 9);
  // Field 11 "NONE" with 8 bits per pixel (field 12) matches field 999, which holds the raw 64·64
  // = 4096 sample bytes.
  return {13, "07",
          tagged_record(13, {{2, "07"},
                             {3, "4"},
                             {4, Bytes(kAgency)},
                             {5, "20260110"},
                             {6, "64"},
                             {7, "64"},
                             {8, "1"},
                             {9, "1000"},
                             {10, "1000"},
                             {11, "NONE"},
                             {12, "8"},
                             {13, "0"},
                             {16, "1000"},
                             {17, "1000"},
                             {20, "Synthetic latent lift, glass surface"},
                             {999, image.bytes()}})};
}

Record type14_record() {
  const Gray image = ridge_image(64, 64, 33, 30, 100, 100, 8);
  return {14, "05",
          tagged_record(14, {{2, "05"},
                             {3, "0"},
                             {4, Bytes(kAgency)},
                             {5, "20260115"},
                             {6, "64"},
                             {7, "64"},
                             {8, "1"},
                             {9, "500"},
                             {10, "500"},
                             {11, "NONE"},
                             {12, "8"},
                             {13, "2"},
                             {16, "500"},
                             {17, "500"},
                             {20, "Plain impression, right index"},
                             {22, items({"2", "2"})},
                             {24, items({"2", "76", "00FF", "1"})},
                             {30, "ASSISTED"},
                             {999, image.bytes()}})};
}

Record type15_record() {
  const Gray image = palm_image(64, 64);
  return {15, "08",
          tagged_record(15, {{2, "08"},
                             {3, "10"},
                             {4, Bytes(kAgency)},
                             {5, "20260115"},
                             {6, "64"},
                             {7, "64"},
                             {8, "1"},
                             {9, "500"},
                             {10, "500"},
                             {11, "NONE"},
                             {12, "8"},
                             {13, "22"},
                             {16, "500"},
                             {17, "500"},
                             {20, "Right writer's palm"},
                             {24, items({"22", "80", "00FF", "1"})},
                             {30, "UNKNOWN"},
                             {999, image.bytes()}})};
}

Record type16_record() {
  // A 32 by 32 wedge, PNG-coded, as field 11 declares.
  const Gray image = wedge_image(32, 32);
  return {16, "09",
          tagged_record(16, {{2, "09"},
                             {3, "TEST PATTERN"},
                             {4, Bytes(kAgency)},
                             {5, "20260115"},
                             {6, "32"},
                             {7, "32"},
                             {8, "0"},
                             {9, "1"},
                             {10, "1"},
                             {11, "PNG"},
                             {12, "8"},
                             {13, "GRAY"},
                             {20, "Gray wedge for display calibration"},
                             {24, items({"90", "00FF", "1"})},
                             {30, "CONTROLLED"},
                             {999, png_gray(image)}})};
}

Bytes transaction() {
  const std::vector<Record> records = {
      type2_record("00", "DOE,JOHN", "19800214", "PLAVEX DEMONSTRATION", "Reference subject", "CASE-2026-0042"),
      type2_record("01", "ROE,JANE", "19911107", "PLAVEX DEMONSTRATION", "Second subject, same case", "CASE-2026-0042"),
      type4_record(),
      type7_record(),
      type8_record(),
      type9_standard_record(),
      type9_user_record(),
      type10_record(),
      type13_record(),
      type14_record(),
      type15_record(),
      type16_record(),
  };
  // CNT starts with "1" and the count of records that follow, 12. Each later subfield gives a type
  // and IDC in the same order as the bytes appended below.
  std::vector<Bytes> content = {items({"1", std::to_string(records.size())})};
  for (const Record& r : records) content.push_back(items({std::to_string(r.type), r.idc}));

  // The Type-1 record is written first, and the other records follow in their CNT order.
  Bytes out = tagged_record(1, {{2, "0500"},
                                {3, subfields(content)},
                                {4, "CAR"},
                                {5, "20260115"},
                                {6, "4"},
                                {7, "WI013415Y"},
                                {8, "WI013415Y"},
                                {9, "PLX-2026-000417"},
                                {10, "PLX-2025-009921"},
                                {11, "19.69"},
                                {12, "19.69"},
                                {13, items({"NORAM", "11.1"})},
                                {14, "20260115093000Z"},
                                {15, items({"0", "ASCII"})}});
  for (const Record& r : records) out += r.bytes;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_sample <output path>\n", stderr);
    return 2;
  }
  const Bytes bytes = transaction();
  // Binary mode, so the separator and image bytes are written exactly as built, with no newline
  // translation.
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  // fclose is called even after a short write, so the file is always closed. Either failure exits
  // with 1.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
