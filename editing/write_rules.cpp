#include "editing/write_rules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "core/errors.h"
#include "core/parse.h"
#include "core/query.h"
#include "core/state.h"
#include "core/tokenizer.h"

namespace plavex {

namespace {

constexpr std::string_view kLayoutMessage =
    "Error: the fields of the record cannot be located in the transaction.\nUnable to Insert Field";

bool is_field_separator(uint8_t byte) { return byte == GS || byte == FS; }

// The end of a held field's value: the byte that closed it stays in place.
int32_t value_end(int32_t start, int32_t end) {
  const auto& t = state().transaction;
  return end > start && is_field_separator(t.byte_at(end - 1)) ? end - 1 : end;
}

// Where a missing field goes: before the separator that closed the field
// below it, so that separator now closes the new field.
int32_t insertion_point(int32_t end) {
  const auto& t = state().transaction;
  return end > 0 && is_field_separator(t.byte_at(end - 1)) ? end - 1 : end;
}

int64_t decimal_digits(int64_t value) {
  int64_t digits = 1;
  for (value = value < 0 ? -value : value; value >= 10; value /= 10) ++digits;
  return digits;
}

int32_t cnt_number(const std::string& text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw Failure("\"" + text + "\" is an invalid integer");
  return value;
}

// The fingerprint image types: a Type-9 record takes the IDC of one of them,
// and its image is drawn on that record's.
constexpr int kFingerprintImageTypes[] = {4, 13, 14, 15, 19};
// Type-1 NSR gives the density of a Type-4 image that a Type-9 image is drawn on.
constexpr int kNativeScanningResolutionField = 11;

// An IDC text that is not a number matches nothing.
bool type_holds_idc(int record_type, int32_t idc) {
  if (idc < 0) return false;
  for (const auto& record : state().of_type(record_type).record_object_list)
    if (parse_int32(record->IDC, -1) == idc) return true;
  return false;
}

std::string type9_without_image_message(int32_t idc) {
  return "Error: Type-4 or Type-9 or Type-13 or Type-14 or Type-15 or Type-19\n"
         "record with supplied IDC (Image Designation Character) = " +
         std::to_string(idc) + " was not found in NIST file.\nUnable to Read Type-9 Record";
}

// True when a change of the edit falls inside the bytes the record was read from.
bool changes_record(std::span<const ReplacedBytes> changes, const RecordObject& record) {
  const int32_t end = std::max(record.record_end, record.read_end);
  return std::any_of(changes.begin(), changes.end(),
                     [&](const ReplacedBytes& c) { return c.start < end && c.end > record.record_start; });
}

// Moves the decoded images of the transaction set aside to the records read
// again in its place, type by type, where the edit kept the type's records
// (the same number of them, none added or removed). A record whose bytes
// the edit changed does not take its old image: its image is due, decoded
// again when next asked for, as after a load of the new bytes. The Type-9
// images, drawn on those of the fingerprint records, are all made again
// once a record of those types or of Type-9, or Type-1 NSR, changed. All
// the room is made before the first image moves, so a failure leaves
// `previous` whole.
void keep_decoded_images(TransactionState& previous, const std::vector<int>& rebuilt_types,
                         std::span<const ReplacedBytes> changes, std::span<const SetField> set_fields) {
  auto& s = state();
  const auto records_kept = [&](int slot) {
    return previous.types[slot].record_object_list.size() == s.types[slot].record_object_list.size() &&
           std::none_of(rebuilt_types.begin(), rebuilt_types.end(),
                        [&](int type) { return RecordTypeSlot(type) == slot; });
  };
  const auto records_unchanged = [&](int record_type) {
    const int slot = RecordTypeSlot(record_type);
    const auto& list = previous.types[slot].record_object_list;
    return records_kept(slot) &&
           std::none_of(list.begin(), list.end(), [&](const auto& record) { return changes_record(changes, *record); });
  };
  const bool type9_images_kept =
      previous.of_type(9).images_decoded != 0 && records_unchanged(9) &&
      std::all_of(std::begin(kFingerprintImageTypes), std::end(kFingerprintImageTypes), records_unchanged) &&
      std::none_of(set_fields.begin(), set_fields.end(), [](const SetField& field) {
        return field.record_type == 1 && field.field_number == kNativeScanningResolutionField;
      });

  std::vector<int> kept_slots;
  for (int slot = 1; slot < kSlotCount; ++slot) {
    const auto& old_list = previous.types[slot].record_object_list;
    const auto& new_list = s.types[slot].record_object_list;
    if (previous.types[slot].images_decoded == 0 || !records_kept(slot)) continue;
    if (slot == RecordTypeSlot(9) && !type9_images_kept) continue;
    kept_slots.push_back(slot);
    bool due = false;
    for (size_t i = 0; i < old_list.size(); ++i) {
      RecordObject& record = *new_list[i];
      record.image_due = old_list[i]->image_due || changes_record(changes, *old_list[i]);
      due = due || record.image_due;
      if (!record.image_due && (!old_list[i]->bitmap().empty() || old_list[i]->image_over_budget()))
        (void)record.own_bitmap();
    }
    s.types[slot].images_due = due;
  }
  for (int slot : kept_slots) {
    auto& old_list = previous.types[slot].record_object_list;
    auto& new_list = s.types[slot].record_object_list;
    for (size_t i = 0; i < old_list.size(); ++i)
      if (!new_list[i]->image_due) new_list[i]->take_image(*old_list[i]);
    s.types[slot].images_decoded = previous.types[slot].images_decoded;
  }
}

}  // namespace

void require_no_framing_separators(std::string_view value) {
  if (value.find_first_of(std::string_view("\x1C\x1D", 2)) != std::string_view::npos)
    throw Failure(std::string(kSeparatorInValueMessage));
}

int64_t ComputeRecordLength(int64_t content_length, int64_t start_length) {
  // f(L) = C + digits(L) is monotone, so the sequence settles within a few steps.
  int64_t length = start_length;
  for (int step = 0; step < 16; ++step) {
    const int64_t next = content_length + decimal_digits(length);
    if (next == length) break;
    length = next;
  }
  return length;
}

std::string field_tag(int record_type, int field_number) {
  const auto& s = state();
  const bool two_digits = record_type == 1 && (s.type1_record_1_01 != 0 || s.type1_record_1_01_IDC_double_digit != 0);
  char tag[32];
  std::snprintf(tag, sizeof tag, "%d.%0*d:", record_type, two_digits ? 2 : 3, field_number);
  return tag;
}

std::string idc_text(int32_t idc) {
  if (state().type1_record_1_01_IDC_double_digit == 1 && idc >= 0 && idc < 10) return "0" + std::to_string(idc);
  return std::to_string(idc);
}

void TaggedRecordText::add_field(int field_number, std::string_view value) {
  require_no_framing_separators(value);
  fields_ += static_cast<char>(GS);
  fields_ += field_tag(record_type_, field_number);
  fields_ += value;
}

void TaggedRecordText::add_binary_field(std::string data) {
  fields_ += static_cast<char>(GS);
  fields_ += field_tag(record_type_, 999);
  binary_data_ = std::move(data);
  has_binary_field_ = true;
}

RecordParts TaggedRecordText::finish() && {
  const std::string len_tag = field_tag(record_type_, 1);
  const int64_t content = static_cast<int64_t>(len_tag.size() + fields_.size() + binary_data_.size() + 1);
  const std::string length = std::to_string(ComputeRecordLength(content, content));
  std::string text;
  text.reserve(len_tag.size() + length.size() + fields_.size() + 1);
  text += len_tag;
  text += length;
  text += fields_;
  if (!has_binary_field_) {
    text += static_cast<char>(FS);
    return {std::move(text)};
  }
  return {std::move(text), std::move(binary_data_), std::string(1, static_cast<char>(FS))};
}

TaggedRecordPlace type1_place() {
  const auto& r = state().type1_record;
  return {1, r.len_start, r.len_end, r.record_length};
}

TaggedRecordPlace place_of(const RecordObject& record) {
  return {record.record_type, record.len_start, record.len_end, record.record_length};
}

FieldBytes type1_field_span(int field_number) {
  const auto& r = state().type1_record;
  if (field_number < 0 || static_cast<size_t>(field_number) >= r.field_start.size()) return {};
  return {r.field_start[field_number], r.field_end[field_number]};
}

FieldBytes field_span(const RecordObject& record, int field_number) {
  return {record.span_start(field_number), record.span_end(field_number)};
}

// ---- TransactionEdit ------------------------------------------------------

int TransactionEdit::record_index(const TaggedRecordPlace& record) {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].len_start == record.len_start && records_[i].record_type == record.record_type)
      return static_cast<int>(i);
  records_.push_back(record);
  return static_cast<int>(records_.size() - 1);
}

void TransactionEdit::set_field(const TaggedRecordPlace& record, int record_type, int field_number, FieldBytes span,
                                std::string_view value) {
  require_no_framing_separators(value);
  if (span.start != span.end) {
    splice(record, span.start, value_end(span.start, span.end), std::string(value), field_number);
    return;
  }
  const int32_t at = insertion_point(span.end);
  std::string text(1, static_cast<char>(GS));
  text += field_tag(record_type, field_number);
  text += value;
  splice(record, at, at, std::move(text));
  set_fields_.push_back({record.record_type, record.len_start, field_number, std::string(value)});
}

void TransactionEdit::splice(const TaggedRecordPlace& record, int32_t start, int32_t end, std::string text,
                             int field_number) {
  if (field_number > 0) set_fields_.push_back({record.record_type, record.len_start, field_number, text});
  pieces_.push_back({start, end, std::move(text), record_index(record)});
}

void TransactionEdit::replace(int32_t start, int32_t end, std::string bytes) {
  pieces_.push_back({start, end, std::move(bytes), -1});
}

void TransactionEdit::replace(const RecordObject& replaced, NewRecord record) {
  write_record(replaced.record_start, replaced.record_end, std::move(record), position_in_list(replaced));
}

void TransactionEdit::append(NewRecord record) {
  // Right after the last record, where the parse will look for it, even when
  // stray bytes follow it.
  const auto& s = state();
  const int32_t end = s.records_end >= 0 ? s.records_end : s.transaction.buffer_length;
  write_record(end, end, std::move(record), -1);
}

void TransactionEdit::write_record(int32_t start, int32_t end, NewRecord record, int list_position) {
  // The first part takes the place of [start, end); the others follow it
  // (pieces that start at the same offset keep the order they came in).
  WrittenRecord& written = written_.emplace_back();
  written.record_type = record.record_type;
  written.idc = record.idc;
  written.list_position = list_position;
  const int index = static_cast<int>(written_.size() - 1);
  if (record.parts.empty()) record.parts.emplace_back();
  for (std::string& part : record.parts) {
    written.size += static_cast<int64_t>(part.size());
    pieces_.push_back({start, end, std::move(part), -1, index});
    start = end;
  }
}

void TransactionEdit::rebuild_records_of(int record_type) {
  if (is_record_type(record_type)) rebuilt_types_.push_back(record_type);
}

void TransactionEdit::commit() {
  auto& s = state();
  auto& t = s.transaction;
  const int64_t old_length = t.buffer_length;

  // Each record's LEN digits are rewritten to count the record's new length.
  std::vector<Piece> pieces = std::move(pieces_);
  const size_t spliced = pieces.size();
  for (size_t r = 0; r < records_.size(); ++r) {
    const TaggedRecordPlace& record = records_[r];
    if (record.len_start < 0 || record.len_end <= record.len_start) throw Failure(std::string(kLayoutMessage));
    const int32_t digits_end = value_end(record.len_start, record.len_end);
    int64_t change = 0;
    for (size_t i = 0; i < spliced; ++i) {
      if (pieces[i].record != static_cast<int>(r)) continue;
      if (pieces[i].start < digits_end) throw Failure(std::string(kLayoutMessage));
      change += static_cast<int64_t>(pieces[i].text.size()) - (pieces[i].end - pieces[i].start);
    }
    const int64_t content = static_cast<int64_t>(record.record_length) - (digits_end - record.len_start) + change;
    const int64_t length = ComputeRecordLength(content, record.record_length);
    pieces.push_back({record.len_start, digits_end, std::to_string(length), static_cast<int>(r)});
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });

  int64_t new_length = old_length;
  int64_t covered = 0;
  for (const Piece& piece : pieces) {
    if (piece.start < covered || piece.end < piece.start || piece.end > old_length)
      throw Failure(std::string(kLayoutMessage));
    covered = piece.end;
    new_length += static_cast<int64_t>(piece.text.size()) - (piece.end - piece.start);
  }
  if (new_length > INT32_MAX - 1) throw Failure(std::string(kBufferNewFailedMessage));

  // Allocate before anything of the old transaction is released; the bytes
  // then go in one pass, straight into the new transaction buffer.
  std::vector<ReplacedBytes> changes;
  changes.reserve(pieces.size());
  for (const Piece& piece : pieces)
    changes.push_back({piece.start, piece.end, static_cast<int64_t>(piece.text.size()), piece.record < 0});

  TransactionBuffer bytes;
  if (!bytes.allocate(static_cast<int32_t>(new_length))) throw Failure(std::string(kBufferNewFailedMessage));
  const uint8_t* in = t.data();
  uint8_t* const first = bytes.writable_data();
  uint8_t* out = first;
  int64_t from = 0;
  for (const Piece& piece : pieces) {
    out = std::copy(in + from, in + piece.start, out);
    if (piece.written >= 0 && written_[piece.written].new_start < 0) written_[piece.written].new_start = out - first;
    // As bytes, so the copy is one block move rather than a char-by-char conversion.
    const auto* text = reinterpret_cast<const uint8_t*>(piece.text.data());
    out = std::copy(text, text + piece.text.size(), out);
    from = piece.end;
  }
  std::copy(in + from, in + old_length, out);

  // One parse of the new bytes into new record objects, while the old
  // transaction waits aside untouched: a parse that raises, for want of
  // memory too, or whose records do not read back, puts it back whole
  // without needing any. The decoded images of the types whose records
  // stay move over to their new objects.
  HeldReports reports;
  std::optional<std::string> fault;
  replace_transaction([&](TransactionState& previous) {
    s.transaction = std::move(bytes);
    s.transaction_encoding = previous.transaction_encoding;
    s.highest_idc = highest_idc_ != INT32_MIN ? highest_idc_ : previous.highest_idc;
    SetCreateRecordObjects(1);
    ParseNISTBuffer();
    if (reports.lost()) throw std::bad_alloc();
    fault = read_back_fault(previous, changes, written_, set_fields_);
    if (fault) return false;
    keep_decoded_images(previous, rebuilt_types_, changes, set_fields_);
    return true;
  });
  if (fault) throw Failure(*fault);
  reports.release();
}

void patch_bytes(RecordObject& record, int32_t offset, std::span<const uint8_t> bytes) {
  auto& s = state();
  auto& t = s.transaction;
  if (offset < 0 || static_cast<int64_t>(offset) + static_cast<int64_t>(bytes.size()) > t.buffer_length)
    throw Failure(std::string(kLayoutMessage));
  std::copy(bytes.begin(), bytes.end(), t.writable_data() + offset);
  // Its image, and the Type-9 images drawn on it, are made again when next asked for.
  record.set_bitmap(Bitmap());
  record.set_image_over_budget(false);
  auto& tables = s.of_type(record.record_type);
  if (tables.images_decoded == 1) record.image_due = tables.images_due = true;
  if (std::ranges::find(kFingerprintImageTypes, record.record_type) != std::end(kFingerprintImageTypes))
    s.of_type(9).images_decoded = 0;
}

// ---- CNT ------------------------------------------------------------------

int32_t CntEntry::type() const { return cnt_number(type_text); }
int32_t CntEntry::idc() const { return cnt_number(idc_text); }

CntEntries::CntEntries() : cnt_(state().type1_record.CNT) {}

bool CntEntries::next() {
  entry_.type_text.clear();
  entry_.idc_text.clear();
  std::string* token = &entry_.type_text;
  for (; at_ < cnt_.size(); ++at_) {
    const auto c = static_cast<uint8_t>(cnt_[at_]);
    if (c == US) {
      // The digits so far were the type's; the IDC's follow.
      if (token == &entry_.idc_text) entry_.type_text = std::move(entry_.idc_text);
      entry_.idc_text.clear();
      token = &entry_.idc_text;
      continue;
    }
    if (c >= '0' && c <= '9') token->push_back(static_cast<char>(c));
    if (c == RS || at_ + 1 == cnt_.size()) {
      ++at_;
      // Digits read with no US before them are the IDC's.
      if (token == &entry_.type_text) std::swap(entry_.type_text, entry_.idc_text);
      return true;
    }
  }
  return false;
}

CntText::CntText() { text_.reserve(state().type1_record.CNT.size() + 32); }

void CntText::append(const CntEntry& entry) {
  // Every entry writes its US, so text already written means an entry before.
  if (!text_.empty()) text_ += static_cast<char>(RS);
  text_ += entry.type_text;
  text_ += static_cast<char>(US);
  text_ += entry.idc_text;
}

bool known_cnt_entry_type(const CntEntry& entry) {
  if (is_record_type(entry.type())) return true;
  ReportError("Error: Unknown Record Type (" + entry.type_text + ") found in NIST file.");
  return false;
}

bool cnt_lists(int record_type, int32_t idc) {
  for (CntEntries entries; entries.next();)
    if (entries.entry().type() == record_type && entries.entry().idc() == idc) return true;
  return false;
}

void set_type1_cnt(TransactionEdit& edit, std::string cnt) {
  const auto& r = state().type1_record;
  if (r.cnt_end <= r.cnt_start) throw Failure("Error: the Type-1 record holds no CNT field.\nUnable to Insert Record");
  edit.splice(type1_place(), r.cnt_start, value_end(r.cnt_start, r.cnt_end), std::move(cnt), 3);
}

int32_t RegisterRecordInCNT(TransactionEdit& edit, int record_type, int32_t idc) {
  const bool double_digit = state().type1_record_1_01_IDC_double_digit == 1;
  int64_t highest_idc = -1;
  CntText rebuilt;
  for (CntEntries entries; entries.next();) {
    CntEntry& entry = entries.entry();
    const int32_t type = entry.type();
    const int32_t listed = entry.idc();
    if (type == record_type && listed == idc) return -1;
    if (type == 1) {
      entry.idc_text = std::to_string(static_cast<int64_t>(listed) + 1);
    } else if (known_cnt_entry_type(entry)) {
      if (double_digit && listed < 10) entry.idc_text = idc_text(listed);
      highest_idc = std::max<int64_t>(highest_idc, listed);
    }
    rebuilt.append(entry);
  }

  int64_t new_idc = highest_idc + 1;
  // Past any record of the type that already reads as that IDC (one whose
  // IDC differs from its CNT entry, is missing or is no number): a new
  // record must be the one its IDC finds. A whole parse has none: each of
  // its records reads as the IDC its entry lists.
  while (!state().parse_whole && new_idc <= INT32_MAX && find_record_by_idc(record_type, static_cast<int32_t>(new_idc)))
    ++new_idc;
  if (record_type == 9 && idc != -1) {
    const bool image = std::any_of(std::begin(kFingerprintImageTypes), std::end(kFingerprintImageTypes),
                                   [&](int type) { return type_holds_idc(type, idc); });
    // As the look-up reads it: a Type-9 record without an IDC reads as 1.
    const bool minutiae = find_record_by_idc(9, idc) != nullptr;
    if (!image && !minutiae) {
      ReportError(type9_without_image_message(idc));
      return -1;
    }
    if (!minutiae) new_idc = idc;
  }
  if (new_idc > INT32_MAX)
    throw Failure("Error: no IDC (Image Designation Character) is left for a new record.\nUnable to Insert Record");

  rebuilt.append({std::to_string(record_type), idc_text(static_cast<int32_t>(new_idc))});
  set_type1_cnt(edit, std::move(rebuilt).take());
  edit.set_highest_idc(static_cast<int32_t>(new_idc));
  return static_cast<int32_t>(new_idc);
}

}  // namespace plavex
