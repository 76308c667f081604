#include "editing/read_back.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "core/state.h"

namespace plavex {

namespace {

// Where offsets of the old bytes land in the new ones.
class OffsetMap {
 public:
  explicit OffsetMap(std::span<const ReplacedBytes> changes) : changes_(changes) {}

  // A record's start: after every change that ends at or before it, text
  // inserted right there included. Nothing when it lies inside replaced bytes.
  std::optional<int64_t> start(int32_t offset) const {
    int64_t moved = offset;
    for (const ReplacedBytes& c : changes_) {
      if (c.start < offset && offset < c.end) return std::nullopt;
      if (c.end <= offset) moved += c.new_size - (c.end - c.start);
    }
    return moved;
  }
  // A record's end: text inserted right there comes after it.
  int64_t end(int32_t offset) const {
    int64_t moved = offset;
    for (const ReplacedBytes& c : changes_)
      if (c.end <= offset && c.start < offset) moved += c.new_size - (c.end - c.start);
    return moved;
  }
  // True when no change touches the bytes [start, end), which then lie
  // where start() moves them.
  bool keeps(int64_t start, int64_t end) const {
    return std::all_of(changes_.begin(), changes_.end(),
                       [&](const ReplacedBytes& c) { return c.end <= start || c.start >= end; });
  }
  // True when whole-record changes take out every byte of [start, end).
  bool removes(int32_t start, int32_t end) const {
    return std::any_of(changes_.begin(), changes_.end(), [&](const ReplacedBytes& c) {
      return c.whole_records && c.end > c.start && c.start <= start && end <= c.end;
    });
  }

  // keeps() and start() for byte runs given in rising order, such as the
  // records in file order, at a step each: the changes are sorted and do
  // not overlap, so their ends rise too.
  class Rising {
   public:
    explicit Rising(const OffsetMap& map) : changes_(map.changes_) {}
    // How far [start, end) moves, when no change touches it.
    std::optional<int64_t> kept_shift(int64_t start, int64_t end) {
      for (; next_ < changes_.size() && changes_[next_].end <= start; ++next_)
        shift_ += changes_[next_].new_size - (changes_[next_].end - changes_[next_].start);
      if (next_ < changes_.size() && changes_[next_].start < end) return std::nullopt;
      return shift_;
    }

   private:
    std::span<const ReplacedBytes> changes_;
    size_t next_ = 0;
    int64_t shift_ = 0;
  };

 private:
  std::span<const ReplacedBytes> changes_;
};

std::string record_name(int record_type, std::string_view idc) {
  if (record_type == 1) return "the Type-1 record";
  const std::string type = "Record Type-" + std::to_string(record_type);
  return idc.empty() ? type + " without an IDC" : type + ", IDC = " + std::string(idc);
}
std::string record_name(const RecordObject& record) { return record_name(record.record_type, record.IDC.view()); }

std::string refusal(const std::string& what, const std::string& stop) {
  return "Error: the edit would not read back, so nothing was changed: " + what +
         ", since the parse of the edited NIST file stops at " + stop + ".";
}

// "2.005", as the field's tag reads.
std::string field_name(int record_type, int field_number) {
  std::string number = std::to_string(field_number);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return std::to_string(record_type) + "." + number;
}

// The Value cells a table holds, by rising row, with the empty ones and the
// rows `skipped` passed over.
template <class Skipped>
class HeldValues {
 public:
  HeldValues(const StringTable& table, Skipped skipped)
      : cells_(table.written_values()), at_(cells_.begin()), skipped_(skipped) {
    settle();
  }
  bool done() const { return at_ == cells_.end(); }
  const StringTable::ValueCell& operator*() const { return *at_; }
  void next() {
    ++at_;
    settle();
  }

 private:
  void settle() {
    while (at_ != cells_.end() && (at_->text.empty() || skipped_(at_->row))) ++at_;
  }
  StringTable::ValueCells cells_;
  StringTable::ValueCells::iterator at_;
  Skipped skipped_;
};

template <class Skipped>
bool same_values(const StringTable& before, const StringTable& now, Skipped skipped) {
  HeldValues old_cells(before, skipped), new_cells(now, skipped);
  for (; !old_cells.done() && !new_cells.done(); old_cells.next(), new_cells.next())
    if ((*old_cells).row != (*new_cells).row || (*old_cells).text != (*new_cells).text) return false;
  return old_cells.done() && new_cells.done();
}

// The offset of `at` in the transaction's bytes, or -1 when it points elsewhere.
int64_t offset_in(const TransactionBuffer& bytes, const uint8_t* at) {
  const auto address = reinterpret_cast<uintptr_t>(at), base = reinterpret_cast<uintptr_t>(bytes.data());
  return address >= base && address - base <= static_cast<uintptr_t>(bytes.buffer_length)
             ? static_cast<int64_t>(address - base)
             : -1;
}

class ReadBackCheck {
 public:
  ReadBackCheck(const TransactionState& before, std::span<const ReplacedBytes> changes,
                std::span<const WrittenRecord> written, std::span<const SetField> fields)
      : before_(before), map_(changes), written_(written), fields_(fields) {}

  std::optional<std::string> fault() {
    if (before_.parse_whole && state().parse_whole && reads_back_whole()) {
      if (state().verify_read_back_shortcut) expect_full_check_agrees();
      return std::nullopt;
    }
    return full_fault();
  }

 private:
  void expect_full_check_agrees() {
    const std::optional<std::string> fault = full_fault();
    if (!fault) return;
    std::fprintf(stderr, "The read-back check of a whole transaction kept an edit that the full check refuses: %s\n",
                 fault->c_str());
    std::abort();
  }

  // Every record that read before, looked up where its bytes moved to and
  // compared field by field: what a damaged transaction needs.
  std::optional<std::string> full_fault() {
    index_records_read();
    for (const WrittenRecord& record : written_) {
      const RecordObject* read = read_at(record.new_start, record.record_type);
      if (!read || read->record_end != record.new_start + record.size || !read_for_its_entry(record, *read))
        return refusal(record_name(record.record_type, std::to_string(record.idc)) + " that it writes would not be read",
                       stop_near(record.new_start));
    }
    if (auto type1 = type1_fault()) return type1;
    for (const RecordTypeTables& tables : before_.types)
      for (const auto& record : tables.record_object_list)
        if (auto fault = record_fault(*record)) return fault;
    return std::nullopt;
  }

  // The shortcut for a transaction whose parses before and after the edit
  // are whole: each record then reads as its own bytes and CNT type alone
  // make it. So a record whose bytes no change touches, read as its type
  // where they moved to, reads as before, and only the records the edit
  // writes or sets fields of are compared field by field. The records are
  // walked in file order by their places, touching no other record object.
  // False leaves the verdict, and the message, to the full check.
  bool reads_back_whole() const {
    for (const WrittenRecord& record : written_) {
      const RecordObject* read = read_for(record);
      if (!read || read->record_start != record.new_start || read->record_end != record.new_start + record.size)
        return false;
    }
    if (type1_fault()) return false;
    // The records read before and now, in file order; the written ones are checked above.
    const std::vector<RecordRead>& reads = state().records_read;
    size_t next = 0;
    const auto next_read = [&]() -> const RecordRead* {
      while (next < reads.size() && written_at(reads[next])) ++next;
      return next < reads.size() ? &reads[next++] : nullptr;
    };
    OffsetMap::Rising moves(map_);
    for (const RecordRead& old : before_.records_read) {
      // No change touches its bytes, so the edit sets none of its fields
      // either: setting one splices them.
      if (const std::optional<int64_t> shift = moves.kept_shift(old.record_start, old.record_end)) {
        const RecordRead* now = next_read();
        if (!now || now->record_type != old.record_type || now->record_start != old.record_start + *shift ||
            now->record_end != old.record_end + *shift)
          return false;
        continue;
      }
      if (map_.removes(old.record_start, old.record_end)) continue;
      const RecordRead* now = next_read();
      if (!now || now->record_type != old.record_type || now->record_start != map_.start(old.record_start) ||
          reads_differently(*old.record, *now->record))
        return false;
    }
    return true;
  }

  bool written_at(const RecordRead& read) const {
    return std::any_of(written_.begin(), written_.end(), [&](const WrittenRecord& w) {
      return w.record_type == read.record_type && w.new_start == read.record_start;
    });
  }

  // The record the new parse read for a written record's CNT entry: the
  // last of its type for a record added, else the one at its place in the list.
  static const RecordObject* read_for(const WrittenRecord& written) {
    const auto& list = state().of_type(written.record_type).record_object_list;
    if (written.list_position < 0)
      return state().parse_stop.record_type == 0 && !list.empty() ? list.back().get() : nullptr;
    return static_cast<size_t>(written.list_position) < list.size() ? list[written.list_position].get() : nullptr;
  }

  // Every record the new parse read, by start, for the look-ups by place.
  void index_records_read() {
    for (const RecordTypeTables& tables : state().types)
      for (const auto& record : tables.record_object_list) read_now_.push_back(record.get());
    std::sort(read_now_.begin(), read_now_.end(), [](const RecordObject* a, const RecordObject* b) {
      return std::tie(a->record_start, a->record_type) < std::tie(b->record_start, b->record_type);
    });
  }

  // The record of the type the new parse read at `offset`.
  const RecordObject* read_at(int64_t offset, int record_type) const {
    const auto at = std::lower_bound(read_now_.begin(), read_now_.end(), offset,
                                     [&](const RecordObject* r, int64_t o) { return r->record_start < o; });
    for (auto it = at; it != read_now_.end() && (*it)->record_start == offset; ++it)
      if ((*it)->record_type == record_type) return *it;
    return nullptr;
  }

  static bool read_for_its_entry(const WrittenRecord& written, const RecordObject& read) {
    return read_for(written) == &read;
  }

  // The record the new parse went wrong at, for a record expected at
  // `offset`: the last one it read that starts there or before, when it
  // runs over `offset` (its LEN, or the type it was read as, took the parse
  // past it); else, past the last record read, the CNT entry the parse
  // stopped at.
  std::string stop_near(int64_t offset) const {
    const auto after = std::upper_bound(read_now_.begin(), read_now_.end(), offset,
                                        [](int64_t o, const RecordObject* r) { return o < r->record_start; });
    const RecordObject* near = after == read_now_.begin() ? nullptr : *std::prev(after);
    if (near && (near->record_start == offset || std::max(near->record_end, near->read_end) > offset))
      return record_name(*near);
    const auto& stop = state().parse_stop;
    if (stop.record_type != 0 && after == read_now_.end()) return record_name(stop.record_type, stop.idc_text);
    return near ? record_name(*near) : record_name(1, "");
  }

  // The data of a record the edit did not touch is where the offsets map it,
  // and then need not be compared byte by byte.
  bool same_binary_data(const RecordObject& before, const RecordObject& now) const {
    if (before.binary_data_size != now.binary_data_size || !before.binary_data != !now.binary_data) return false;
    if (!before.binary_data || before.binary_data_size <= 0) return true;
    const int64_t old_offset = offset_in(before_.transaction, before.binary_data);
    const int64_t new_offset = offset_in(state().transaction, now.binary_data);
    if (old_offset >= 0 && new_offset >= 0 && map_.keeps(old_offset, old_offset + before.binary_data_size) &&
        map_.start(static_cast<int32_t>(old_offset)) == new_offset)
      return true;
    return std::memcmp(before.binary_data, now.binary_data, static_cast<size_t>(before.binary_data_size)) == 0;
  }

  // True when the edit sets field `row` of the record (any field, for row -1).
  bool sets(int record_type, int32_t len_start, int row = -1) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const SetField& f) {
      return f.record_type == record_type && f.len_start == len_start && (row == -1 || f.field_number == row);
    });
  }

  // The fields an edit sets read back with their values.
  std::optional<std::string> set_fields_fault(int record_type, int32_t len_start, const StringTable& now,
                                              const std::string& name) const {
    for (const SetField& f : fields_) {
      if (f.record_type != record_type || f.len_start != len_start) continue;
      if (f.field_number >= now.row_count() || now.cell(1, f.field_number) != f.value)
        return refusal("field " + field_name(record_type, f.field_number) + " of " + name + " would not read back",
                       name);
    }
    return std::nullopt;
  }

  // Type-1 is always read first and in place: its other fields stay what they were.
  std::optional<std::string> type1_fault() const {
    const int32_t len_start = before_.type1_record.len_start;
    const auto& now = state().type1_field_table;
    const std::string name = record_name(1, "");
    if (auto fault = set_fields_fault(1, len_start, now, name)) return fault;
    if (!same_values(before_.type1_field_table, now, [&](int row) { return row == 1 || sets(1, len_start, row); }))
      return refusal(name + " would read differently", name);
    return std::nullopt;
  }

  std::optional<std::string> record_fault(const RecordObject& record) const {
    if (map_.removes(record.record_start, record.record_end)) return std::nullopt;
    const std::optional<int64_t> start = map_.start(record.record_start);
    const RecordObject* now = start ? read_at(*start, record.record_type) : nullptr;
    if (!now) return refusal(record_name(record) + " would be lost", stop_near(start.value_or(record.record_start)));
    return reads_differently(record, *now);
  }

  // `now`, the record read where `record`'s bytes moved to, against it.
  std::optional<std::string> reads_differently(const RecordObject& record, const RecordObject& now) const {
    // A record the edit sets fields of must read them back; its other
    // fields may follow from them (Type-9's vendor block names its format).
    if (sets(record.record_type, record.len_start)) {
      if (auto fault = set_fields_fault(record.record_type, record.len_start, now.field_table, record_name(record)))
        return fault;
      if (same_binary_data(record, now)) return std::nullopt;
    } else if (now.record_end == map_.end(record.record_end) && record.IDC.view() == now.IDC.view() &&
               same_binary_data(record, now) &&
               same_values(record.field_table, now.field_table, [](int) { return false; })) {
      return std::nullopt;
    }
    return refusal(record_name(record) + " would read differently", record_name(record));
  }

  const TransactionState& before_;
  OffsetMap map_;
  std::span<const WrittenRecord> written_;
  std::span<const SetField> fields_;
  std::vector<const RecordObject*> read_now_;  // every record the new parse read, by start (full check)
};

}  // namespace

std::optional<std::string> read_back_fault(const TransactionState& before, std::span<const ReplacedBytes> changes,
                                           std::span<const WrittenRecord> written, std::span<const SetField> fields) {
  return ReadBackCheck(before, changes, written, fields).fault();
}

std::optional<std::string> patch_fault(const RecordObject& record, int32_t start, int32_t end) {
  for (const RecordTypeTables& tables : state().types)
    for (const auto& other : tables.record_object_list)
      if (other.get() != &record && other->record_start < end && std::max(other->read_end, other->record_end) > start)
        return refusal(record_name(*other) + " would read differently", record_name(*other));
  return std::nullopt;
}

}  // namespace plavex
