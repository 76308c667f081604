#include "platform/string_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/recycled_memory.h"

namespace plavex {

namespace {

std::string out_of_range_text(int col, int row) {
  return "Index Out of range Cell[Col=" + std::to_string(col) + " Row=" + std::to_string(row) + "]";
}

// The cells a table holds, in one block of exactly their size:
//   uint32   the number of copied cells, its top bit set when their entries are narrow
//   uint32   the number of borrowed cells
//   pointer  the bytes the borrowed cells lie in (only when there are any)
//   borrowed cells by rising row: uint32 row << 1 | whether a separator
//            follows the text, int32 start, int32 end
//   copied cells by rising key: uint16 key and uint16 end when narrow, else
//            uint32 key and uint32 end
//   the copied texts one after the other, each ending at its cell's end.
// A copied cell's key is its row and column; Values are the cells of
// column 1. A record table holds a dozen short values, which narrow entries
// keep in a few dozen bytes.
constexpr size_t kCountBytes = 8;
constexpr size_t kBorrowedBytes = 12;
constexpr uint32_t kNarrow = 0x80000000u;

constexpr uint32_t cell_key(int col, int row) { return static_cast<uint32_t>(row) << 2 | static_cast<uint32_t>(col); }
constexpr int key_row(uint32_t key) { return static_cast<int>(key >> 2); }
constexpr int key_col(uint32_t key) { return static_cast<int>(key & 3); }
constexpr uint32_t kValueColumn = 1;

struct CopiedCell {
  uint32_t key = 0;
  std::string_view text;
};

struct BorrowedCell {
  uint32_t row = 0;
  int32_t start = 0;
  int32_t end = 0;
  bool separated = false;  // a separator follows the text, before `end`
  std::string_view text(const char* bytes) const {
    return {bytes + start, static_cast<size_t>(end - start - (separated ? 1 : 0))};
  }
};

// The first index below `count` where `past` holds, `past` being false
// and then true along the indexes; `count` when it never holds.
template <class Past>
size_t first_index(size_t count, Past past) {
  size_t low = 0, high = count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (past(middle))
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

template <class T>
T load(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
template <class T>
void store(std::byte* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// Reads a block (nullptr: no cells).
class Block {
 public:
  explicit Block(const std::byte* block) : start_(block) {
    if (!block) return;
    const uint32_t copied = load<uint32_t>(block);
    copied_ = copied & ~kNarrow;
    narrow_ = (copied & kNarrow) != 0;
    borrowed_ = load<uint32_t>(block + 4);
    size_t at = kCountBytes;
    if (borrowed_ > 0) {
      bytes_ = load<const char*>(block + at);
      at += sizeof(const char*);
    }
    borrowed_at_ = block + at;
    copied_at_ = borrowed_at_ + borrowed_ * kBorrowedBytes;
    texts_ = reinterpret_cast<const char*>(copied_at_ + copied_ * entry_bytes());
  }

  size_t copied_count() const { return copied_; }
  size_t borrowed_count() const { return borrowed_; }
  const char* bytes() const { return bytes_; }
  // The block's size in bytes.
  size_t size() const {
    const auto texts = static_cast<size_t>(reinterpret_cast<const std::byte*>(texts_) - start_);
    return copied_ == 0 ? texts : texts + text_end(copied_ - 1);
  }

  uint32_t key(size_t i) const {
    return narrow_ ? load<uint16_t>(copied_at_ + 4 * i) : load<uint32_t>(copied_at_ + 8 * i);
  }
  CopiedCell copied(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : text_end(i - 1);
    return {key(i), {texts_ + begin, text_end(i) - begin}};
  }
  BorrowedCell borrowed(size_t i) const {
    const std::byte* at = borrowed_at_ + i * kBorrowedBytes;
    const uint32_t row = load<uint32_t>(at);
    return {row >> 1, load<int32_t>(at + 4), load<int32_t>(at + 8), (row & 1) != 0};
  }
  uint32_t borrowed_row(size_t i) const { return load<uint32_t>(borrowed_at_ + i * kBorrowedBytes) >> 1; }

  // The first copied cell whose key is not below `key`.
  size_t copied_lower_bound(uint32_t key) const {
    return first_index(copied_, [&](size_t i) { return this->key(i) >= key; });
  }
  std::optional<std::string_view> find_copied(uint32_t key) const {
    const size_t i = copied_lower_bound(key);
    if (i == copied_ || this->key(i) != key) return std::nullopt;
    return copied(i).text;
  }
  // The first borrowed cell whose row is above `row`.
  size_t borrowed_upper_bound(uint32_t row) const {
    return first_index(borrowed_, [&](size_t i) { return borrowed_row(i) > row; });
  }
  std::optional<std::string_view> find_borrowed(uint32_t row) const {
    const size_t i = borrowed_upper_bound(row);
    if (i == 0 || borrowed_row(i - 1) != row) return std::nullopt;
    return borrowed(i - 1).text(bytes_);
  }

 private:
  size_t entry_bytes() const { return narrow_ ? 4 : 8; }
  uint32_t text_end(size_t i) const {
    return narrow_ ? load<uint16_t>(copied_at_ + 4 * i + 2) : load<uint32_t>(copied_at_ + 8 * i + 4);
  }

  const std::byte* start_ = nullptr;
  size_t copied_ = 0;
  size_t borrowed_ = 0;
  bool narrow_ = false;
  const char* bytes_ = nullptr;
  const std::byte* borrowed_at_ = nullptr;
  const std::byte* copied_at_ = nullptr;
  const char* texts_ = nullptr;
};

// A block of these cells, each list sorted with no key or row twice; null
// when there are none.
TableCells make_block(std::span<const CopiedCell> copied, std::span<const BorrowedCell> borrowed,
                                        const char* bytes) {
  if (copied.empty() && borrowed.empty()) return nullptr;
  size_t text_bytes = 0;
  for (const CopiedCell& cell : copied) text_bytes += cell.text.size();
  if (text_bytes > std::numeric_limits<uint32_t>::max() || copied.size() >= kNarrow ||
      borrowed.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("table too large");
  const bool narrow = text_bytes <= std::numeric_limits<uint16_t>::max() &&
                      (copied.empty() || copied.back().key <= std::numeric_limits<uint16_t>::max());
  const size_t header = kCountBytes + (borrowed.empty() ? 0 : sizeof(const char*));
  const size_t size = header + borrowed.size() * kBorrowedBytes + copied.size() * (narrow ? 4 : 8) + text_bytes;
  TableCells block(static_cast<std::byte*>(recycled::allocate(size)));
  std::byte* at = block.get();
  store<uint32_t>(at, static_cast<uint32_t>(copied.size()) | (narrow ? kNarrow : 0));
  store<uint32_t>(at + 4, static_cast<uint32_t>(borrowed.size()));
  at += kCountBytes;
  if (!borrowed.empty()) {
    store<const char*>(at, bytes);
    at += sizeof(const char*);
  }
  for (const BorrowedCell& cell : borrowed) {
    store<uint32_t>(at, cell.row << 1 | (cell.separated ? 1 : 0));
    store<int32_t>(at + 4, cell.start);
    store<int32_t>(at + 8, cell.end);
    at += kBorrowedBytes;
  }
  auto* texts = reinterpret_cast<char*>(at + copied.size() * (narrow ? 4 : 8));
  uint32_t end = 0;
  for (const CopiedCell& cell : copied) {
    if (!cell.text.empty()) std::memcpy(texts + end, cell.text.data(), cell.text.size());
    end += static_cast<uint32_t>(cell.text.size());
    if (narrow) {
      store<uint16_t>(at, static_cast<uint16_t>(cell.key));
      store<uint16_t>(at + 2, static_cast<uint16_t>(end));
      at += 4;
    } else {
      store<uint32_t>(at, cell.key);
      store<uint32_t>(at + 4, end);
      at += 8;
    }
  }
  return block;
}

// A change of one Value cell, as write_values and take_written_values make them.
struct ValueChange {
  enum Kind : uint8_t { copy, borrow, erase };
  uint32_t row = 0;
  Kind kind = copy;
  BorrowedCell place;  // for borrow
  std::string_view text;  // for copy
};

// Room kept from one write to the next: a load writes one table a record.
struct Scratch {
  std::vector<ValueChange> changes;
  std::vector<CopiedCell> copied;
  std::vector<BorrowedCell> borrowed;
};
Scratch& scratch() {
  static Scratch room;
  room.changes.clear();
  room.copied.clear();
  room.borrowed.clear();
  return room;
}

// Makes `cells` anew with `changes` applied in the order given. Borrowed
// cells of other bytes than `bytes` are dropped when borrowed ones are
// written: they describe bytes that are gone.
void apply_changes(TableCells& cells, Scratch& room, const char* bytes) {
  std::vector<ValueChange>& changes = room.changes;
  const Block old(cells.get());
  const bool borrows = std::any_of(changes.begin(), changes.end(), [](const ValueChange& c) { return c.kind == ValueChange::borrow; });
  const bool keep_old_borrowed = !borrows || old.borrowed_count() == 0 || old.bytes() == bytes;
  const char* borrowed_bytes = borrows ? bytes : old.bytes();

  // The changes of each row together, in the order given within it.
  std::stable_sort(changes.begin(), changes.end(), [](const ValueChange& a, const ValueChange& b) { return a.row < b.row; });

  std::vector<CopiedCell>& copied = room.copied;
  std::vector<BorrowedCell>& borrowed = room.borrowed;
  copied.reserve(old.copied_count() + changes.size());
  borrowed.reserve((keep_old_borrowed ? old.borrowed_count() : 0) + changes.size());
  size_t next_copied = 0, next_borrowed = 0;
  const auto copy_old_up_to = [&](uint32_t key) {  // the old copied cells before `key`
    for (; next_copied < old.copied_count() && old.key(next_copied) < key; ++next_copied) copied.push_back(old.copied(next_copied));
  };
  const auto borrow_old_up_to = [&](uint32_t row) {  // the old borrowed cells before `row`
    for (; next_borrowed < old.borrowed_count() && old.borrowed_row(next_borrowed) < row; ++next_borrowed)
      if (keep_old_borrowed) borrowed.push_back(old.borrowed(next_borrowed));
  };

  for (size_t first = 0; first < changes.size();) {
    const uint32_t row = changes[first].row;
    // The row's copied Value (none: erased) and borrowed cell after its
    // changes: a borrowed text written after a copy shows in its place.
    std::optional<std::string_view> value;
    std::optional<BorrowedCell> place;
    size_t next = first;
    for (; next < changes.size() && changes[next].row == row; ++next) {
      const ValueChange& change = changes[next];
      value = change.kind == ValueChange::copy ? std::optional(change.text) : std::nullopt;
      if (change.kind == ValueChange::borrow) place = change.place;
    }
    first = next;
    const uint32_t key = cell_key(kValueColumn, static_cast<int>(row));
    copy_old_up_to(key);
    if (next_copied < old.copied_count() && old.key(next_copied) == key) ++next_copied;
    if (value) copied.push_back({key, *value});
    borrow_old_up_to(row);
    if (place) {
      if (next_borrowed < old.borrowed_count() && old.borrowed_row(next_borrowed) == row) ++next_borrowed;
      borrowed.push_back(*place);
    }
  }
  copy_old_up_to(std::numeric_limits<uint32_t>::max());
  for (; next_copied < old.copied_count(); ++next_copied) copied.push_back(old.copied(next_copied));
  borrow_old_up_to(std::numeric_limits<uint32_t>::max());
  for (; keep_old_borrowed && next_borrowed < old.borrowed_count(); ++next_borrowed)
    borrowed.push_back(old.borrowed(next_borrowed));
  // The new block is made before the old one goes: texts may lie in it.
  cells = make_block(copied, borrowed, borrowed_bytes);
}

// Makes `cells` anew with the copied cells `keep` keeps, the borrowed ones
// when `keep_borrowed`, and `set` written.
template <class Keep>
void remake(TableCells& cells, Keep keep, bool keep_borrowed,
            std::optional<CopiedCell> set = std::nullopt) {
  const Block old(cells.get());
  Scratch& room = scratch();
  std::vector<CopiedCell>& copied = room.copied;
  copied.reserve(old.copied_count() + 1);
  for (size_t i = 0; i < old.copied_count(); ++i) {
    const CopiedCell cell = old.copied(i);
    if (set && cell.key >= set->key) {
      copied.push_back(*set);
      set.reset();
      if (cell.key == copied.back().key) continue;
    }
    if (keep(cell.key)) copied.push_back(cell);
  }
  if (set) copied.push_back(*set);
  std::vector<BorrowedCell>& borrowed = room.borrowed;
  if (keep_borrowed) {
    borrowed.reserve(old.borrowed_count());
    for (size_t i = 0; i < old.borrowed_count(); ++i) borrowed.push_back(old.borrowed(i));
  }
  cells = make_block(copied, borrowed, old.bytes());
}

bool not_a_value(uint32_t key) { return key_col(key) != static_cast<int>(kValueColumn); }

}  // namespace

void ReleaseTableCells::operator()(std::byte* cells) const noexcept {
  recycled::release(cells, Block(cells).size());
}

IndexOutOfRange::IndexOutOfRange(int col, int row) : std::runtime_error(out_of_range_text(col, row)) {}

StringTable::StringTable(int rows, const SharedColumns* shared) : rows_(rows < 0 ? 0 : rows), shared_(shared) {}

StringTable::StringTable(const StringTable& other)
    : rows_(other.rows_), value_header_(other.value_header_), shared_(other.shared_) {
  if (!other.cells_) return;
  const size_t size = Block(other.cells_.get()).size();
  cells_.reset(static_cast<std::byte*>(recycled::allocate(size)));
  std::memcpy(cells_.get(), other.cells_.get(), size);
}

StringTable& StringTable::operator=(const StringTable& other) {
  if (this != &other) *this = StringTable(other);
  return *this;
}

StringTable::~StringTable() = default;

int StringTable::column_width(int col) const {
  if (col < 0 || col >= kColumns) throw IndexOutOfRange(col, 0);
  return kColumnWidths[col];
}

void StringTable::check(int col, int row) const {
  if (col < 0 || col >= kColumns || row < 0 || row >= rows_) throw IndexOutOfRange(col, row);
}

std::string_view StringTable::cell(int col, int row) const {
  check(col, row);
  const Block cells(cells_.get());
  if (auto text = cells.find_copied(cell_key(col, row))) return *text;
  if (col == 1) {
    if (auto text = cells.find_borrowed(static_cast<uint32_t>(row))) return *text;
    return row == 0 && value_header_ ? kValueHeader : std::string_view();
  }
  if (shared_) {
    const auto& column = col == 0 ? shared_->code : shared_->description;
    if (row < static_cast<int>(column.size())) return column[row];
  }
  return {};
}

void StringTable::set_cell(int col, int row, std::string_view text) {
  check(col, row);
  // `text` may be a view of a cell of this table: the old block stays until
  // the new one holds a copy.
  remake(cells_, [](uint32_t) { return true; }, true, CopiedCell{cell_key(col, row), text});
}

void StringTable::write_values(std::span<const ValueWrite> writes, const char* bytes) {
  for (const ValueWrite& write : writes) check(1, write.row);
  // Most writes are a new record's fields by rising row: the block is made
  // from them directly.
  bool rising = !cells_;
  for (size_t i = 1; rising && i < writes.size(); ++i) rising = writes[i - 1].row < writes[i].row;
  const auto place_of = [](const ValueWrite& write) {
    return BorrowedCell{static_cast<uint32_t>(write.row), write.start, write.end,
                        write.end > write.start + static_cast<int64_t>(write.text.size())};
  };
  Scratch& room = scratch();
  if (rising) {
    for (const ValueWrite& write : writes) {
      if (write.borrowed)
        room.borrowed.push_back(place_of(write));
      else
        room.copied.push_back({cell_key(1, write.row), write.text});
    }
    cells_ = make_block(room.copied, room.borrowed, bytes);
    return;
  }
  for (const ValueWrite& write : writes) {
    const auto row = static_cast<uint32_t>(write.row);
    if (write.borrowed)
      room.changes.push_back({row, ValueChange::borrow, place_of(write), {}});
    else
      room.changes.push_back({row, ValueChange::copy, {}, write.text});
  }
  apply_changes(cells_, room, bytes);
}

void StringTable::take_written_values(std::vector<std::pair<int, CompactText>>& written) {
  Scratch& room = scratch();
  for (const auto& [row, text] : written) {
    if (row < 0 || row >= rows_) continue;
    const auto kind = text.empty() ? ValueChange::erase : ValueChange::copy;
    room.changes.push_back({static_cast<uint32_t>(row), kind, {}, text.view()});
  }
  apply_changes(cells_, room, nullptr);
  written.clear();
}

void StringTable::clear_values() {
  value_header_ = false;
  if (cells_) remake(cells_, not_a_value, false);
}

void StringTable::clear_borrowed_values() {
  if (Block(cells_.get()).borrowed_count() > 0) remake(cells_, [](uint32_t) { return true; }, false);
}

std::optional<StringTable::BorrowedPlace> StringTable::borrowed_at_or_before(int row) const {
  if (row < 0) return std::nullopt;
  const Block cells(cells_.get());
  const size_t i = cells.borrowed_upper_bound(static_cast<uint32_t>(row));
  if (i == 0) return std::nullopt;
  const BorrowedCell cell = cells.borrowed(i - 1);
  return BorrowedPlace{static_cast<int>(cell.row), cell.start, cell.end};
}

StringTable StringTable::without_values() const {
  StringTable copy(rows_, shared_);
  if (cells_) {
    const Block cells(cells_.get());
    std::vector<CopiedCell> kept;
    for (size_t i = 0; i < cells.copied_count(); ++i)
      if (not_a_value(cells.key(i))) kept.push_back(cells.copied(i));
    copy.cells_ = make_block(kept, {}, nullptr);
  }
  return copy;
}

int StringTable::find_code(std::string_view code) const {
  // The Codes written over the shared column are walked in step with the rows.
  const Block cells(cells_.get());
  size_t written = 0;
  for (int row = 0; row < rows_; ++row) {
    while (written < cells.copied_count() &&
           (cells.key(written) < cell_key(0, row) || key_col(cells.key(written)) != 0))
      ++written;
    std::string_view text;
    if (written < cells.copied_count() && cells.key(written) == cell_key(0, row))
      text = cells.copied(written).text;
    else if (shared_ && row < static_cast<int>(shared_->code.size()))
      text = shared_->code[row];
    if (text == code) return row;
  }
  return -1;
}

StringTable::ValueCells StringTable::written_values() const { return ValueCells(this); }

StringTable::ValueCells::iterator::iterator(const StringTable* table, bool at_end) : table_(table), at_end_(at_end) {
  if (at_end_) return;
  header_ = table_->value_header_;
  advance();
}

void StringTable::ValueCells::iterator::advance() {
  const Block cells(table_->cells_.get());
  while (copied_ < cells.copied_count() && key_col(cells.key(copied_)) != static_cast<int>(kValueColumn)) ++copied_;
  constexpr int kNone = std::numeric_limits<int>::max();
  const int copied_row = copied_ < cells.copied_count() ? key_row(cells.key(copied_)) : kNone;
  const int borrowed_row = borrowed_ < cells.borrowed_count() ? static_cast<int>(cells.borrowed_row(borrowed_)) : kNone;
  const int row = std::min(copied_row, borrowed_row);
  // The header shows only while no cell is written at row 0.
  if (header_ && row != 0) {
    header_ = false;
    current_ = {0, kValueHeader};
    return;
  }
  header_ = false;
  if (row == kNone) {
    at_end_ = true;
    return;
  }
  if (copied_row == row) {
    current_ = {row, cells.copied(copied_++).text};
    if (borrowed_row == row) ++borrowed_;
  } else {
    current_ = {row, cells.borrowed(borrowed_++).text(cells.bytes())};
  }
}

}  // namespace plavex
