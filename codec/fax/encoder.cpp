#include "codec/fax/encoder.h"

#include "codec/fax/codes.h"
#include "codec/fax/rows.h"

namespace plavex::fax {
namespace {

class bit_writer {
 public:
  explicit bit_writer(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(code_word c) {
    pending_ = (pending_ << c.length) | c.bits;
    count_ += c.length;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(pending_ >> count_));
    }
  }

  // 0 bits up to a whole byte.
  void flush() {
    if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(pending_ << (8 - count_)));
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t pending_ = 0;  // the last count_ bits are not written yet
  unsigned count_ = 0;
};

// A run: make-up codes of 2560 while more than a make-up and a terminating
// code can hold, then at most one make-up code and a terminating code.
void put_run(bit_writer& out, std::uint32_t run, bool black) {
  while (run >= longest_makeup + 64) {
    out.put(shared_makeup[shared_makeup_count - 1]);
    run -= longest_makeup;
  }
  if (run >= 64) {
    const std::uint32_t k = run / 64 - 1;
    out.put(k < colour_makeup_count ? (black ? black_makeup : white_makeup)[k]
                                    : shared_makeup[k - colour_makeup_count]);
    run %= 64;
  }
  out.put((black ? black_terminating : white_terminating)[run]);
}

// From a0 to the next change a1 of the row: pass mode while the row above
// changes twice before a1, vertical mode when a1 is within 3 of b1, else
// the two runs to a2 in horizontal mode.
void put_row(bit_writer& out, const packed_row& row, const packed_row& above) {
  std::uint32_t a0 = 0;
  bool black = false, at_start = true;
  while (a0 < row.width) {
    const std::uint32_t a1 = row.find(at_start ? 0 : a0 + 1, !black);
    const std::uint32_t b1 = above.b1(a0, at_start, black);
    const std::uint32_t b2 = above.b2(b1, black);
    const std::int64_t d = std::int64_t{a1} - b1;
    if (b2 < a1) {
      out.put(pass_code);
      a0 = b2;
    } else if (d >= -3 && d <= 3) {
      out.put(vertical_codes[d + 3]);
      a0 = a1;
      black = !black;
    } else {
      const std::uint32_t a2 = row.find(a1, black);
      out.put(horizontal_code);
      put_run(out, a1 - a0, black);
      put_run(out, a2 - a1, !black);
      a0 = a2;
    }
    at_start = false;
  }
}

}  // namespace

std::vector<std::uint8_t> encode_group4(std::span<const std::uint8_t> rows, std::uint32_t width,
                                        std::uint32_t height) {
  const std::size_t stride = (std::size_t{width} + 7) / 8;
  std::vector<std::uint8_t> stream;
  bit_writer out(stream);
  packed_row above{nullptr, stride, width};  // white above the first row
  for (std::uint32_t y = 0; y < height; ++y) {
    const packed_row row{rows.data() + std::size_t{y} * stride, stride, width};
    put_row(out, row, above);
    above = row;
  }
  out.put(end_of_line);
  out.put(end_of_line);
  out.flush();
  return stream;
}

}  // namespace plavex::fax
