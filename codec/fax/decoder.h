// Decoding fax-coded rows (ITU-T T.4 and T.6) into packed rows: one bit
// per pixel, the most significant bit first, a set bit for a coded black
// pixel. It allocates nothing; each row is decoded against the row above
// it, which the caller keeps.
#pragma once

#include <cstdint>
#include <span>

namespace plavex::fax {

enum class coding {
  group4,            // T.6: two-dimensional rows back to back (TIFF compression 4)
  group3_1d,         // T.4: each row led by an end-of-line code (compression 3)
  group3_2d,         // T.4: each row led by an end-of-line code and a tag bit, 1
                     // for a one-dimensional row, 0 for a two-dimensional one
  modified_huffman,  // one-dimensional rows, each from a byte boundary, no
                     // end-of-line codes (compression 2)
};

enum class row_status {
  ok,
  end_of_block,  // Group 4: the end-of-block code stands where a row would begin
  failed,        // a bad code word, runs that do not end at the width, data that ends first
};

class row_decoder {
 public:
  // `lsb_first`: the bits of each byte come least significant first (TIFF
  // fill order 2).
  row_decoder(std::span<const std::uint8_t> data, coding how, std::uint32_t width, bool lsb_first = false);

  // Decodes the next row into `row`: row_bytes(width) zero bytes, or null to
  // read the row without keeping it. `above` is the row above (null: white,
  // as above the first row).
  row_status next(std::uint8_t* row, const std::uint8_t* above);

 private:
  class bit_reader {
   public:
    bit_reader(std::span<const std::uint8_t> data, bool lsb_first)
        : data_(data), lsb_first_(lsb_first), size_bits_(std::uint64_t{data.size()} * 8) {}
    // The next 32 bits, the first one the most significant; 0 bits past the end.
    std::uint32_t peek() {
      if (held_ < 32) refill();
      return static_cast<std::uint32_t>(bits_ >> 32);
    }
    // At most 32 bits at a time.
    void skip(std::uint32_t n) {
      bits_ <<= n;
      held_ -= static_cast<int>(n);
      position_ += n;
    }
    void align_to_byte() {
      peek();
      if (position_ % 8) skip(static_cast<std::uint32_t>(8 - position_ % 8));
    }
    // Some bit read was past the end of the data.
    bool overrun() const { return position_ > size_bits_; }

   private:
    void refill();

    std::span<const std::uint8_t> data_;
    bool lsb_first_;
    std::uint64_t size_bits_;
    std::uint64_t position_ = 0;  // bits read
    std::size_t next_byte_ = 0;   // the first byte not in bits_
    std::uint64_t bits_ = 0;      // the next held_ bits, from the most significant
    int held_ = 0;
  };

  row_status one_dimensional_row(std::uint8_t* row);
  row_status two_dimensional_row(std::uint8_t* row, const std::uint8_t* above);
  bool skip_end_of_line();

  bit_reader in_;
  coding how_;
  std::uint32_t width_;
};

}  // namespace plavex::fax
