// The record objects of a transaction: plain data, filled by the parsers of
// the traditional encoding or by the XML readers, read by the exports.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/compact_text.h"
#include "platform/recycled_memory.h"
#include "platform/string_table.h"

namespace pugi {
struct xml_node_struct;
}

namespace plavex {

// Separators of the traditional encoding.
inline constexpr uint8_t FS = 0x1C;  // ends a logical record
inline constexpr uint8_t GS = 0x1D;  // ends a field
inline constexpr uint8_t RS = 0x1E;  // separates subfields
inline constexpr uint8_t US = 0x1F;  // separates information items

// Type-1's span arrays cover field numbers 0..kMaxFieldNumber; Type-2 field
// numbers stay below kMaxType2FieldNumber.
inline constexpr int kMaxFieldNumber = 1024;
inline constexpr int kMaxType2FieldNumber = 16384;

// The IDC of an XML record element that has no IDC element.
inline constexpr int32_t kNoIdcElement = -2;

// Index of a record type in every per-type table: Type-1 = 0 .. Type-22 = 21,
// Type-98 = 22, Type-99 = 23.
inline constexpr int kSlotCount = 24;
constexpr int RecordTypeSlot(int record_type) {
  if (record_type >= 1 && record_type <= 22) return record_type - 1;
  if (record_type == 98) return 22;
  if (record_type == 99) return 23;
  return -1;
}
constexpr bool is_record_type(int record_type) { return RecordTypeSlot(record_type) >= 0; }

// The Type-1 record. Its field values live in the library-wide type1_field_table.
// Its lists are sized by the reader that fills them and empty until then, so
// that a new or set-aside record moves no block of numbers.
struct T_T1 {
  int32_t record_length = 0;
  std::string CNT;
  // Decoded content list of the XML encoding (record type and IDC per entry),
  // kCntEntryRoom entries once read.
  static constexpr int kCntEntryRoom = 1001;
  int32_t cnt_entries_count = 0;
  std::vector<int32_t> cnt_entries_record_type;
  std::vector<int32_t> cnt_entries_idc;
  // What the XML reader found wrong with the content summary ("" when
  // nothing), reported again by every reload that keeps this reading.
  std::string content_summary_message;
  // Texts of the XML Type-1 reader that are not empty, by name; kept from one
  // Type-1 element to the next of the same package.
  std::vector<std::pair<std::string_view, std::string>> xml_texts;
  // What the XML reader last read of the content summary, so that an edit
  // that appends one entry to it need not read it again: whether it was
  // there, its entries and their largest IDC (-1: none), and the Type-1
  // elements of the package.
  bool content_summary_read = false;
  int32_t content_entries_found = 0;
  int32_t content_highest_idc = -1;
  int32_t xml_type1_elements = 0;
  int32_t len_start = 0, len_end = 0;
  int32_t cnt_start = 0, cnt_end = 0;
  int32_t record_start = 0, record_end = 0;
  // Spans of the fields by number, one per row of the Type-1 table once parsed
  // (at most kMaxFieldNumber + 1).
  std::vector<int32_t> field_start;
  std::vector<int32_t> field_end;
};

// One record of Types 2 to 99. The classes T_T2 .. T_T99 below share this
// layout; a type that keeps more (Type-9's minutiae) derives from it.
struct RecordObject {
  explicit RecordObject(int type) : record_type(type) {}
  virtual ~RecordObject() = default;
  RecordObject(const RecordObject&) = delete;
  RecordObject& operator=(const RecordObject&) = delete;
  // A transaction holds them by the hundred thousand: their memory is recycled.
  static void* operator new(std::size_t size) { return recycled::allocate(size); }
  static void operator delete(void* object, std::size_t size) noexcept { recycled::release(object, size); }

  const int record_type;
  int32_t record_length = 0;
  CompactText IDC;
  // The XML encoding: the record's element in the package, and the IDC that
  // element carries as the editor finds records by it (kNoIdcElement when it
  // has none, -1 when its text is not a number).
  pugi::xml_node_struct* xml_element = nullptr;
  int32_t xml_element_idc = kNoIdcElement;
  // An XML record is read when its fields are first asked for: until then
  // it holds its IDC and element only (see read_pending_record()).
  bool xml_read_pending = false;
  // Read from the traditional encoding, where the standard's fields that
  // other parts read by mnemonic (text()) are the Values of their rows.
  bool texts_in_rows = false;
  // The record's fields. A record read from the traditional encoding
  // borrows their Values from `buffer` (each with its field's span), as it
  // does its binary data: its records are read again whenever `buffer` changes.
  StringTable field_table;
  int32_t record_start = 0;
  int32_t record_end = 0;
  // The byte after the last one its parse read: past record_end when a
  // field ran on past the end its LEN gives (into the next record).
  int32_t read_end = 0;

  // Tagged records (Types 2, 9 to 99): spans of field 1 and of field 999
  // (the binary data).
  int32_t len_start = 0, len_end = 0;
  int32_t data_start = 0, data_end = 0;

  // The spans of the fields the record holds, by field number: its first
  // value byte and the byte after its closing separator. A field it does not
  // hold has the empty span at the end of the nearest held field before it
  // (0 when there is none): where an editor would insert it.
  int32_t span_start(int field) const {
    const auto held = field_table.borrowed_at_or_before(field);
    return !held ? 0 : held->row == field ? held->start : held->end;
  }
  int32_t span_end(int field) const {
    const auto held = field_table.borrowed_at_or_before(field);
    return held ? held->end : 0;
  }

  // The record's binary data: inside `buffer` for the traditional encoding,
  // held by the record for the XML encoding, which decodes its base64
  // payload only when the data is first asked for (binary()).
  const uint8_t* binary_data = nullptr;
  int32_t binary_data_size = 0;
  // The data, decoded first when it is still pending; raises std::bad_alloc,
  // with the data still pending, when the memory for it cannot be had.
  std::span<const uint8_t> binary() {
    if (extras_ && extras_->pending_binary_data) decode_pending_binary_data();
    return {binary_data, binary_data ? static_cast<size_t>(std::max(binary_data_size, 0)) : 0};
  }
  // Holds `size` bytes of `block` (which keeps one spare byte after them) as
  // the record's binary data.
  void hold_binary_data(std::unique_ptr<uint8_t[]> block, int32_t size) {
    extras().owned_binary_data = std::move(block);
    binary_data = extras_->owned_binary_data.get();
    binary_data_size = size;
  }
  // Makes `decode` the source of the record's binary data, run when the data
  // is first asked for: it returns the data and one spare byte, and the size,
  // or nothing when the data cannot be a binary field.
  using BinaryDataSource = std::function<std::pair<std::unique_ptr<uint8_t[]>, int32_t>()>;
  void defer_binary_data(BinaryDataSource decode) {
    clear_binary_data();
    extras().pending_binary_data = std::move(decode);
  }
  bool binary_data_pending() const { return extras_ && extras_->pending_binary_data; }
  void clear_binary_data() {
    if (extras_) {
      extras_->owned_binary_data.reset();
      extras_->pending_binary_data = nullptr;
    }
    binary_data = nullptr;
    binary_data_size = 0;
  }

  // The decoded image (Type-9: the fingerprint with its minutiae drawn).
  const Bitmap& bitmap() const {
    static const Bitmap kNoImage;
    return extras_ ? extras_->bitmap : kNoImage;
  }
  void set_bitmap(Bitmap image) {
    if (extras_ || !image.empty()) extras().bitmap = std::move(image);
  }
  // The record's own image, made when it has none yet: what is made of it to
  // outlive the call (a display handle) then lives and dies with the record.
  const Bitmap& own_bitmap() { return extras().bitmap; }
  // Takes over the decoded image of `other`, the same record read again.
  // Allocates nothing when own_bitmap() made this record's room first.
  void take_image(RecordObject& other) noexcept {
    if (!other.extras_ || !extras_) return;
    extras_->bitmap = std::move(other.extras_->bitmap);
    extras_->image_over_budget = other.extras_->image_over_budget;
    extras_->image_bytes_needed = other.extras_->image_bytes_needed;
  }
  // Set when an edit changed the record's bytes while its type's images
  // were decoded: its image was dropped, and the type's decoder makes it
  // again (RecordTypeTables::images_due).
  bool image_due = false;
  // Set when the decoded images of the transaction had no room left for the
  // record's image, with the bytes its decode needed: requests for it say
  // so rather than decode it again.
  bool image_over_budget() const { return extras_ && extras_->image_over_budget; }
  uint64_t image_bytes_needed() const { return extras_ ? extras_->image_bytes_needed : 0; }
  void set_image_over_budget(bool over, uint64_t bytes_needed = 0) {
    if (!extras_ && !over) return;
    extras().image_over_budget = over;
    extras_->image_bytes_needed = bytes_needed;
  }

  // The standard's fields that other parts read without the table, by
  // mnemonic ("HLL", "FMT", "FGP1" ...): the XML reader's named texts, the
  // texts set here (Type-9's), and for a record read from the traditional
  // encoding the Values of their rows. The names are the parsers' own
  // literals, which live as long as the program.
  using Texts = std::vector<std::pair<std::string_view, CompactText>>;
  std::string_view text(std::string_view name) const;
  void set_text(std::string_view name, std::string_view value) {
    if (!extras_ && value.empty()) return;  // an absent text reads as empty already
    Texts& named = extras().texts;
    for (auto& [held, text] : named)
      if (held == name) return text.assign(value);
    if (!value.empty()) named.emplace_back(name, value);
  }
  // The XML readers' texts of the record that are not empty, by name: a
  // compact list, since a record holds a few of the many its reader knows.
  // The names are the reader's own, which live as long as the program.
  using NamedTexts = std::vector<std::pair<std::string_view, CompactText>>;
  const NamedTexts& named_texts() const {
    static const NamedTexts kNone;
    return extras_ ? extras_->named_texts : kNone;
  }
  void set_named_texts(NamedTexts texts) {
    if (!extras_ && texts.empty()) return;
    extras().named_texts = std::move(texts);
  }

 private:
  // What only some records carry, kept apart so that the many small records
  // of a large transaction (a Type-2 of two fields) pay one pointer for it.
  struct Extras {
    Bitmap bitmap;
    Texts texts;
    NamedTexts named_texts;
    std::unique_ptr<uint8_t[]> owned_binary_data;
    BinaryDataSource pending_binary_data;
    bool image_over_budget = false;
    uint64_t image_bytes_needed = 0;
  };
  void decode_pending_binary_data() {
    auto [block, size] = extras_->pending_binary_data();
    extras_->pending_binary_data = nullptr;
    if (block) hold_binary_data(std::move(block), size);
  }
  Extras& extras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
  }
  std::unique_ptr<Extras> extras_;
};

// Type-9 keeps its standard-format minutiae in a seven-column table of texts:
// row 0 the headers, row k the k-th minutia (index, X, Y, theta, quality,
// type, ridge counts). The row count comes from the record's MIN, which is
// hostile, so rows hold storage only up to the last one written.
class MinutiaeTable {
 public:
  static constexpr int kColumns = 7;
  static constexpr std::array<int, kColumns> kColumnWidths{80, 80, 80, 80, 80, 120, 600};

  explicit MinutiaeTable(int rows = 0) { reset(rows); }

  int row_count() const { return rows_; }
  int col_count() const { return kColumns; }
  // Rows from this one on are empty: readers need not walk a huge MIN.
  int filled_row_count() const { return static_cast<int>(cells_.size()); }

  // Both raise IndexOutOfRange for a cell outside col < 7, row < row_count().
  std::string_view cell(int col, int row) const {
    check(col, row);
    return row < filled_row_count() ? std::string_view(cells_[row][col]) : std::string_view();
  }
  void set_cell(int col, int row, std::string_view text) {
    check(col, row);
    if (row >= filled_row_count()) {
      if (text.empty()) return;
      cells_.resize(static_cast<size_t>(row) + 1);
    }
    cells_[row][col].assign(text);
  }

  // Empties every cell and gives the table `rows` rows.
  void reset(int rows) {
    rows_ = rows < 0 ? 0 : rows;
    cells_.clear();
  }

 private:
  void check(int col, int row) const {
    if (col < 0 || col >= kColumns || row < 0 || row >= rows_) throw IndexOutOfRange(col, row);
  }

  int rows_ = 0;
  std::vector<std::array<CompactText, kColumns>> cells_;
};

template <int Type>
struct RecordOf : RecordObject {
  RecordOf() : RecordObject(Type) {}
};

using T_T2 = RecordOf<2>;
using T_T3 = RecordOf<3>;
using T_T4 = RecordOf<4>;
using T_T5 = RecordOf<5>;
using T_T6 = RecordOf<6>;
using T_T7 = RecordOf<7>;
using T_T8 = RecordOf<8>;
struct T_T9 : RecordObject {
  T_T9() : RecordObject(9) {}
  std::unique_ptr<MinutiaeTable> minutiae_table;
};
using T_T10 = RecordOf<10>;
using T_T11 = RecordOf<11>;
using T_T12 = RecordOf<12>;
using T_T13 = RecordOf<13>;
using T_T14 = RecordOf<14>;
using T_T15 = RecordOf<15>;
using T_T16 = RecordOf<16>;
using T_T17 = RecordOf<17>;
using T_T18 = RecordOf<18>;
using T_T19 = RecordOf<19>;
using T_T20 = RecordOf<20>;
using T_T21 = RecordOf<21>;
using T_T22 = RecordOf<22>;
using T_T98 = RecordOf<98>;
using T_T99 = RecordOf<99>;

// A new, empty record object of the type (nullptr for Type-1 and non-types).
std::unique_ptr<RecordObject> make_record_object(int record_type);

}  // namespace plavex
