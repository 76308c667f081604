/*
 * Reads entropy-coded bytes into a 64-bit window of bits, dropping the zero stuffed after each
 * 0xFF and supplying zero bits once a marker or the end is reached. It also builds and uses
 * canonical Huffman tables over that reader. build() fills a 10-bit look-up for short codes, plus
 * the largest code and a value offset for each length. decode_slowly() handles the entries that
 * the fast path in decode() turns away, taking the code and then the category's extra bits from
 * the same reader.
 */
#include "codec/jpegl/entropy.h"

#include <cstring>

namespace plavex::jpegl {

void bit_reader::refill() {
  // Most of the time the next 8 bytes hold no 0xFF: take as many as fit at
  // once.
  if (!at_marker_ && data_.size() - pos_ >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data_.data() + pos_, 8);
    word = __builtin_bswap64(word);
    const std::uint64_t inverted = ~word;  // a 0xFF byte is a zero byte here
    // A byte-wise zero test on the inverted word: a high bit survives in some byte only if that
    // byte of `word` is 0xFF, and then the byte loop below handles it.
    if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
      // fill() calls this only with held_ below 32, so count is 4 to 7 bytes; for example, held_
      // 20 gives 43 >> 3 = 5 bytes, and 60 bits are then held.
      const int count = (63 - held_) >> 3;
      // The top `count` bytes of the word go just below the bits already held.
      bits_ |= (word >> (64 - 8 * count)) << (64 - held_ - 8 * count);
      pos_ += static_cast<std::size_t>(count);
      held_ += 8 * count;
      return;
    }
  }
  // Stops once more than 56 bits are held, so the shift `56 - held_` never goes negative.
  while (held_ <= 56) {
    std::uint64_t byte = 0;
    if (!at_marker_ && pos_ < data_.size()) {
      byte = data_[pos_];
      if (byte != 0xFF) {
        ++pos_;
      } else if (pos_ + 1 < data_.size() && data_[pos_ + 1] == 0x00) {
        pos_ += 2;  // a stuffed 0xFF
      } else {
        // Any other 0xFF starts a marker; pos_ stays on it so that marker_position() can return
        // it.
        at_marker_ = true;
        byte = 0;
      }
    } else {
      at_marker_ = true;
    }
    // overrun() compares held_ with this count: once the decoder has consumed into the padding,
    // fewer bits are held than were padded.
    if (at_marker_) padding_ += 8;
    bits_ |= byte << (56 - held_);
    held_ += 8;
  }
}

std::size_t bit_reader::marker_position() {
  if (at_marker_) return pos_;
  // Bytes before pos_ are already in bits_; the scan finds the first 0xFF not followed by a
  // stuffed zero.
  for (std::size_t i = pos_; i + 1 < data_.size(); ++i)
    if (data_[i] == 0xFF && data_[i + 1] != 0x00) return i;
  return data_.size();
}

// Every field is cleared so that nothing buffered from the previous interval leaks into the next
// one.
void bit_reader::restart_after(std::size_t marker_end) {
  pos_ = marker_end;
  bits_ = 0;
  held_ = 0;
  padding_ = 0;
  at_marker_ = false;
}

bool huffman_table::build(std::span<const std::uint8_t, 16> counts, std::span<const std::uint8_t> values) {
  std::size_t total = 0;
  for (const std::uint8_t count : counts) total += count;
  // Both values_ (256 entries) and the given values must hold exactly the counted codes.
  if (total > values_.size() || total != values.size()) return false;
  lookup_.fill(0);
  // A length without codes keeps -1, so decode_slowly() skips it for every peeked code.
  max_code_.fill(-1);
  value_offset_.fill(0);
  value_count_ = static_cast<int>(total);

  std::uint32_t code = 0;
  std::size_t k = 0;
  for (int length = 1; length <= 16; ++length) {
    // Makes `code + offset` the index of the code's value; for example, counts 0, 2, 1 give offset
    // 0 for length 2 (codes 0, 1) and 2 - 4 = -2 for length 3 (code 4 maps to index 2).
    value_offset_[length] = static_cast<std::int32_t>(k) - static_cast<std::int32_t>(code);
    for (int i = 0; i < counts[length - 1]; ++i, ++k, ++code) {
      const std::uint32_t category = values[k];
      // A code reaching 2^length means the counts promise more codes than that length has.
      if (category > 16 || code >= (1u << length)) return false;  // a value, or a code that does not fit
      values_[k] = static_cast<std::uint8_t>(category);
      if (length <= kLookupBits) fill_lookup(code, length, category);
    }
    if (counts[length - 1] != 0) max_code_[length] = static_cast<std::int32_t>(code) - 1;
    // The first code of the next length is the next unused code doubled.
    code <<= 1;
  }
  return true;
}

void huffman_table::fill_lookup(std::uint32_t code, int length, std::uint32_t category) {
  // Every 10-bit pattern that starts with the code gets the entry; a 3-bit code fills 2^7 = 128
  // entries.
  const int free_bits = kLookupBits - length;
  const std::uint32_t first = code << free_bits;
  for (std::uint32_t j = 0; j < (1u << free_bits); ++j) {
    std::uint32_t entry;
    // Categories 0 and 16 have no extra bits; 0x8000 << 16 stores the difference 32768.
    if (category == 0 || category == 16) {
      entry = static_cast<std::uint32_t>(length) | (category == 16 ? 0x8000u << 16 : 0);
    } else if (length + static_cast<int>(category) <= kLookupBits) {
      // When code and extra bits fit in 10 bits, the extra bits are the top `category` bits of j,
      // and the entry takes both and stores the difference.
      const std::uint32_t extra = j >> (free_bits - category);
      entry = static_cast<std::uint32_t>(length + static_cast<int>(category)) | (difference(extra, category) << 16);
    } else {
      // Bits 8-15 set send decode() to the slow path, which then reads the extra bits.
      entry = static_cast<std::uint32_t>(length) | (category << 8);
    }
    lookup_[first + j] = entry;
  }
}

std::uint32_t huffman_table::decode_slowly(bit_reader& in, std::uint32_t entry, bool& bad) const {
  // A zero length means the first 10 bits match no short code.
  int length = static_cast<int>(entry & 0xFF);
  std::uint32_t category = (entry >> 8) & 0xFF;
  if (length == 0) {
    // A code longer than the look-up: the canonical codes of each length
    // are consecutive, and none is a prefix of another.
    bool found = false;
    for (length = kLookupBits + 1; length <= 16; ++length) {
      const std::int32_t code = static_cast<std::int32_t>(in.peek(length));
      if (code > max_code_[length]) continue;
      const std::int32_t index = code + value_offset_[length];
      // The index is checked against the table's value count before use.
      found = index >= 0 && index < value_count_;
      if (found) category = values_[static_cast<std::size_t>(index)];
      break;
    }
    if (!found) {
      bad = true;
      return 0;
    }
  }
  in.skip(length);
  if (category == 0) return 0;
  if (category == 16) return 0x8000;
  // At most 16 code bits plus 15 extra bits are taken, which fits in the 32 that fill()
  // guarantees.
  const std::uint32_t extra = in.peek(static_cast<int>(category));
  in.skip(static_cast<int>(category));
  return difference(extra, category);
}

}  // namespace plavex::jpegl
