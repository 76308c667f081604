#include "codec/fax/decoder.h"

#include <bit>

#include "codec/fax/codes.h"
#include "codec/fax/rows.h"

namespace plavex::fax {
namespace {

// ---- Lookup tables, built from the code words ------------------------------
// An entry for every value of the next N bits: the code word they begin
// with. N is the longest code of the table, so one look finds any code.

enum class run_kind : std::uint8_t { invalid, terminating, makeup, end_of_line };

struct run_entry {
  std::uint16_t run = 0;
  std::uint8_t length = 0;
  run_kind kind = run_kind::invalid;
};

template <typename Entry, int Bits>
struct lookup_table {
  static constexpr int bits = Bits;
  Entry at[1 << Bits] = {};

  constexpr void place(code_word c, Entry e) {
    const int spare = Bits - c.length;
    const std::uint32_t first = std::uint32_t{c.bits} << spare;
    for (std::uint32_t i = 0; i < (std::uint32_t{1} << spare); ++i) {
      // Two codes where one begins the other: not a prefix code, no table.
      if (at[first + i].length != 0) throw "code words overlap";
      at[first + i] = e;
    }
  }
};

template <int Bits>
constexpr lookup_table<run_entry, Bits> make_run_table(const code_word (&terminating)[64],
                                                       const code_word (&makeup)[colour_makeup_count]) {
  lookup_table<run_entry, Bits> t;
  for (int i = 0; i < 64; ++i)
    t.place(terminating[i], {static_cast<std::uint16_t>(i), terminating[i].length, run_kind::terminating});
  for (int i = 0; i < colour_makeup_count; ++i)
    t.place(makeup[i], {static_cast<std::uint16_t>(64 * (i + 1)), makeup[i].length, run_kind::makeup});
  for (int i = 0; i < shared_makeup_count; ++i)
    t.place(shared_makeup[i], {static_cast<std::uint16_t>(1792 + 64 * i), shared_makeup[i].length, run_kind::makeup});
  t.place(end_of_line, {0, end_of_line.length, run_kind::end_of_line});
  return t;
}

constexpr auto white_runs = make_run_table<12>(white_terminating, white_makeup);
constexpr auto black_runs = make_run_table<13>(black_terminating, black_makeup);

enum class mode : std::uint8_t { invalid, pass, horizontal, vertical, extension, zeros };

struct mode_entry {
  std::uint8_t length = 0;
  mode kind = mode::invalid;
  std::int8_t offset = 0;  // vertical: a1 - b1
};

constexpr lookup_table<mode_entry, 7> make_mode_table() {
  lookup_table<mode_entry, 7> t;
  t.place(pass_code, {pass_code.length, mode::pass, 0});
  t.place(horizontal_code, {horizontal_code.length, mode::horizontal, 0});
  for (int d = -3; d <= 3; ++d) {
    const code_word c = vertical_codes[d + 3];
    t.place(c, {c.length, mode::vertical, static_cast<std::int8_t>(d)});
  }
  t.place(extension_code, {extension_code.length, mode::extension, 0});
  // Seven 0 bits begin an end-of-line code or nothing: the caller looks on.
  t.place(code("0000000"), {0, mode::zeros, 0});
  return t;
}

constexpr auto modes = make_mode_table();

// One run of a colour: make-up codes, then a terminating code, added to x.
// False on any other code, or when the run goes past the width (which also
// bounds a stream of make-up codes).
template <typename Reader, typename Table>
bool read_run(Reader& in, const Table& table, std::uint32_t& x, std::uint32_t width) {
  for (;;) {
    const run_entry e = table.at[in.peek() >> (32 - Table::bits)];
    if (e.kind != run_kind::terminating && e.kind != run_kind::makeup) return false;
    in.skip(e.length);
    x += e.run;
    if (x > width) return false;
    if (e.kind == run_kind::terminating) return true;
  }
}

// The bits of every byte of a word in reverse order.
std::uint64_t reverse_bits_of_bytes(std::uint64_t w) {
  w = ((w >> 1) & 0x5555555555555555u) | ((w & 0x5555555555555555u) << 1);
  w = ((w >> 2) & 0x3333333333333333u) | ((w & 0x3333333333333333u) << 2);
  return ((w >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((w & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

}  // namespace

// Whole bytes, to hold 56 bits or more; past the end, 0 bits without end.
void row_decoder::bit_reader::refill() {
  if (next_byte_ >= data_.size()) {
    held_ = 64;
    return;
  }
  std::uint64_t word = load_big_endian(data_.data(), data_.size(), next_byte_);
  if (lsb_first_) word = reverse_bits_of_bytes(word);
  const int bytes = (63 - held_) >> 3;
  bits_ |= word >> held_;
  held_ += 8 * bytes;
  next_byte_ += static_cast<std::size_t>(bytes);
}

row_decoder::row_decoder(std::span<const std::uint8_t> data, coding how, std::uint32_t width, bool lsb_first)
    : in_(data, lsb_first), how_(how), width_(width) {}

row_status row_decoder::next(std::uint8_t* row, const std::uint8_t* above) {
  row_status status = row_status::failed;
  switch (how_) {
    case coding::group4:
      status = two_dimensional_row(row, above);
      break;
    case coding::group3_1d:
      if (skip_end_of_line()) status = one_dimensional_row(row);
      break;
    case coding::group3_2d:
      if (skip_end_of_line()) {
        const bool one_dimensional = in_.peek() >> 31;
        in_.skip(1);
        status = one_dimensional ? one_dimensional_row(row) : two_dimensional_row(row, above);
      }
      break;
    case coding::modified_huffman:
      in_.align_to_byte();
      status = one_dimensional_row(row);
      break;
  }
  // A code word that needed bits past the end was cut short.
  if (status == row_status::ok && in_.overrun()) return row_status::failed;
  return status;
}

// At least eleven 0 bits (fill bits may add more), then a 1.
bool row_decoder::skip_end_of_line() {
  std::uint64_t zeros = 0;
  for (;;) {
    const std::uint32_t look = in_.peek();
    if (look != 0) {
      const int n = std::countl_zero(look);
      in_.skip(static_cast<std::uint32_t>(n) + 1);
      zeros += static_cast<std::uint64_t>(n);
      return zeros >= end_of_line.length - 1 && !in_.overrun();
    }
    if (in_.overrun()) return false;
    in_.skip(32);
    zeros += 32;
  }
}

// The row functions work on copies of the reader and the width: stores to
// the row, bytes that may alias anything, would otherwise make the compiler
// read them from memory again after each one.

// White and black runs in turn, from white, up to the width.
row_status row_decoder::one_dimensional_row(std::uint8_t* row) {
  bit_reader in = in_;
  const std::uint32_t width = width_;
  const auto leave = [&](row_status status) {
    in_ = in;
    return status;
  };
  std::uint32_t x = 0;
  for (;;) {
    if (!read_run(in, white_runs, x, width)) return leave(row_status::failed);
    if (x == width) return leave(row_status::ok);
    const std::uint32_t from = x;
    if (!read_run(in, black_runs, x, width)) return leave(row_status::failed);
    if (row) fill_black(row, from, x);
    if (x == width) return leave(row_status::ok);
  }
}

// Each code places the next change a1 from the changes b1 and b2 of the row
// above (vertical and pass modes), or gives two runs (horizontal mode).
row_status row_decoder::two_dimensional_row(std::uint8_t* row, const std::uint8_t* above_bits) {
  bit_reader in = in_;
  const std::uint32_t width = width_;
  const auto leave = [&](row_status status) {
    in_ = in;
    return status;
  };
  const packed_row above{above_bits, (std::size_t{width} + 7) / 8, width};
  std::uint32_t a0 = 0;
  bool black = false, at_start = true;
  while (a0 < width) {
    const std::uint32_t look = in.peek();
    const mode_entry m = modes.at[look >> (32 - decltype(modes)::bits)];
    in.skip(m.length);
    switch (m.kind) {
      case mode::pass: {
        const std::uint32_t b2 = above.b2(above.b1(a0, at_start, black), black);
        if (black && row) fill_black(row, a0, b2);
        a0 = b2;
        break;
      }
      case mode::horizontal: {
        std::uint32_t a1 = a0;
        if (!(black ? read_run(in, black_runs, a1, width) : read_run(in, white_runs, a1, width)))
          return leave(row_status::failed);
        std::uint32_t a2 = a1;
        if (!(black ? read_run(in, white_runs, a2, width) : read_run(in, black_runs, a2, width)))
          return leave(row_status::failed);
        if (row && black) fill_black(row, a0, a1);
        if (row && !black) fill_black(row, a1, a2);
        a0 = a2;
        break;
      }
      case mode::vertical: {
        const std::int64_t a1 = std::int64_t{above.b1(a0, at_start, black)} + m.offset;
        if (a1 < a0 || a1 > width) return leave(row_status::failed);
        if (black && row) fill_black(row, a0, static_cast<std::uint32_t>(a1));
        a0 = static_cast<std::uint32_t>(a1);
        black = !black;
        break;
      }
      case mode::zeros: {
        // Group 4 ends its rows with two end-of-line codes where a row would
        // begin; anywhere else an end-of-line code is out of place.
        constexpr std::uint32_t twice = (std::uint32_t{end_of_line.bits} << end_of_line.length) | end_of_line.bits;
        if (how_ != coding::group4 || !at_start || look >> (32 - 2 * end_of_line.length) != twice)
          return leave(row_status::failed);
        in.skip(2 * end_of_line.length);
        return leave(in.overrun() ? row_status::failed : row_status::end_of_block);
      }
      case mode::extension:  // uncompressed mode, which no writer we know of uses
      case mode::invalid:
        return leave(row_status::failed);
    }
    at_start = false;
  }
  return leave(row_status::ok);
}

}  // namespace plavex::fax
