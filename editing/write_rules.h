// The write rules of the traditional encoding: every editor builds its bytes
// and changes the transaction through this header only.
//
// An edit is described as pieces of the current `buffer` that change
// (TransactionEdit): a field spliced into a tagged record, the Type-1 CNT
// rewritten, a record replaced, removed or appended. Nothing changes until
// commit(), which builds the whole new transaction in one pass over the old
// bytes, rewrites the LEN of every tagged record that a piece touched, swaps
// the new bytes in and re-parses once. An editor that refuses, or raises,
// before commit() leaves the transaction exactly as it was, CNT included;
// so does a commit whose new bytes would not read back (see read_back.h).
// Until commit() the current bytes stay where they are, so data that points
// into them (a binary field handed out earlier) may be added to an edit.
//
// A typical editor:
//   TransactionEdit edit;
//   const int32_t idc = RegisterRecordInCNT(edit, 14, requested_idc);  // -1: listed
//   TaggedRecordText record(14);
//   record.add_field(2, idc_text(idc));
//   record.add_binary_field(std::move(data));  // a copy the editor owns
//   edit.append({14, idc, std::move(record).finish()});
//   edit.rebuild_records_of(14);
//   edit.commit();
// Splicing a field of a record that exists:
//   edit.set_field(place_of(record), 14, n, field_span(record, n), value);
// Replacing a whole record: edit.replace(record, new_record); deleting one:
// edit.replace(record.record_start, record.record_end, "").
// A header field of a binary record is the one edit made in place:
// patch_bytes() overwrites it without a re-parse.
// The re-parse keeps the decoded images of the records the edit leaves
// alone; those of the records it changes are decoded again when next asked for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "editing/read_back.h"

namespace plavex {

inline constexpr std::string_view kBufferNewFailedMessage = "Error: malloc for buffer_new failed";
inline constexpr std::string_view kSeparatorInValueMessage =
    "Error: the value holds a GS or FS separator, which would end its field or record early.\n"
    "Unable to Insert Field";

// Raises the separator message when a text value holds GS or FS. RS and US
// (subfields and items) are allowed.
void require_no_framing_separators(std::string_view value);

// LEN counts every byte of its record, its own digits included: from
// `start_length` (the old LEN, or the content length for a new record),
// L := content_length + digits(L) until it no longer changes.
int64_t ComputeRecordLength(int64_t content_length, int64_t start_length);

// The tag of a new field: "T." + the field number with at least three digits
// + ":" ("14.006:", "2.1234:"); Type-1 takes two digits ("1.05:") when
// type1_record_1_01 or type1_record_1_01_IDC_double_digit is set. Existing
// tags are never rewritten.
std::string field_tag(int record_type, int field_number);

// The IDC as the library newly writes it: decimal, with a leading zero below
// 10 in double-digit mode (type1_record_1_01_IDC_double_digit = 1).
std::string idc_text(int32_t idc);

// A record's bytes as consecutive parts. Binary data stays a part of its
// own, moved in from the copy its editor made, so that the only copy left is
// the one into the new transaction.
using RecordParts = std::vector<std::string>;

// A whole record an edit writes; its type and IDC name it when the edit
// would not read back.
struct NewRecord {
  int record_type = 0;
  int32_t idc = 0;
  RecordParts parts;
};

// The text of a new tagged record: "T.001:" LEN GS, the fields in the order
// added, each closed by GS and the last by FS. LEN is computed on finish().
class TaggedRecordText {
 public:
  explicit TaggedRecordText(int record_type) : record_type_(record_type) {}
  // Adds a text field (raises the separator message for GS or FS in it).
  void add_field(int field_number, std::string_view value);
  // Adds field 999, the binary data byte for byte; nothing may follow it.
  void add_binary_field(std::string data);
  // The record: its text (through the tag of field 999), then the binary
  // data and the closing FS when it has them.
  RecordParts finish() &&;

 private:
  int record_type_;
  std::string fields_;  // every field after LEN, each preceded by GS
  std::string binary_data_;
  bool has_binary_field_ = false;
};

// Where a tagged record's LEN stands: the span of field 1 and the value it
// states. Type-1 and every tagged record object (Types 2, 9 to 99) have one.
struct TaggedRecordPlace {
  int record_type = 1;
  int32_t len_start = 0;  // first byte of the LEN value
  int32_t len_end = 0;    // the byte after the separator that closes it
  int32_t record_length = 0;
};
TaggedRecordPlace type1_place();
TaggedRecordPlace place_of(const RecordObject& record);

// A field's span as the parsers leave it: [start, end) covers the value and
// its closing separator; start == end for a field the record does not hold,
// both at the end of the nearest held field below it.
struct FieldBytes {
  int32_t start = 0;
  int32_t end = 0;
};
FieldBytes type1_field_span(int field_number);
FieldBytes field_span(const RecordObject& record, int field_number);

class TransactionEdit {
 public:
  // Sets field `field_number` of a tagged record: a held field gets the new
  // value in place (tag and closing separator kept); a missing one is
  // inserted, with field_tag(), right after the nearest held field below it.
  void set_field(const TaggedRecordPlace& record, int record_type, int field_number, FieldBytes span,
                 std::string_view value);
  // Replaces the bytes [start, end) inside a tagged record; its LEN follows.
  // When they are the whole value of a field, `field_number` names it, and
  // the field must read back as `text`.
  void splice(const TaggedRecordPlace& record, int32_t start, int32_t end, std::string text, int field_number = 0);
  // Replaces the bytes [start, end) of whole records (no LEN follows them):
  // a record rebuilt in place, or removed with an empty text.
  void replace(int32_t start, int32_t end, std::string bytes);
  // Rebuilds `replaced` as `record`, in its place.
  void replace(const RecordObject& replaced, NewRecord record);
  // Adds a record right after the last record CNT lists (before any stray
  // bytes that follow it), where the parse looks for it.
  void append(NewRecord record);
  // The re-parse rebuilds the record objects of this type (create mode);
  // every other type keeps its objects and images (refresh mode).
  void rebuild_records_of(int record_type);
  // Set by RegisterRecordInCNT; stored when the edit is committed.
  void set_highest_idc(int32_t highest_idc) { highest_idc_ = highest_idc; }

  // Builds the new bytes, swaps them in and re-parses. Raises, with nothing
  // changed, kBufferNewFailedMessage when they cannot be allocated, and a
  // layout message when pieces overlap or fall outside the bytes (a record
  // whose spans a hostile file bent). Raises the read-back message, with
  // nothing changed, when the parse of the new bytes does not read what the
  // edit wrote or loses or changes a record that read before. A re-parse
  // that raises puts the old transaction back before the failure travels on.
  // What the re-parse reports is reported once the edit stands.
  void commit();

 private:
  struct Piece {
    int32_t start;
    int32_t end;
    std::string text;
    int record;        // index in records_, or -1 for bytes outside a LEN
    int written = -1;  // index in written_ of the record it is part of
  };
  int record_index(const TaggedRecordPlace& record);
  void write_record(int32_t start, int32_t end, NewRecord record, int list_position);

  std::vector<TaggedRecordPlace> records_;
  std::vector<Piece> pieces_;
  std::vector<WrittenRecord> written_;
  std::vector<SetField> set_fields_;
  std::vector<int> rebuilt_types_;
  int32_t highest_idc_ = INT32_MIN;
};

// Overwrites bytes of `record` in `buffer` in place (a header field of a
// binary record): the length stays, so no LEN, span or record object moves
// and no re-parse is needed; the record's decoded image is due again.
// Raises the layout message for bytes outside the transaction.
void patch_bytes(RecordObject& record, int32_t offset, std::span<const uint8_t> bytes);

// ---- The Type-1 content field (CNT) ----------------------------------------

// One entry of CNT as the editors walk it: only the digits of each token are
// kept. `type` and `idc` convert the texts and raise "\"\" is an invalid
// integer" for a token without digits.
struct CntEntry {
  std::string type_text;
  std::string idc_text;
  int32_t type() const;
  int32_t idc() const;
};
// Walks the entries of CNT in order, one at a time: US closes the type
// token, RS or the last byte the IDC token. CNT lists every record, so the
// walk holds one entry at a time rather than a list of them.
class CntEntries {
 public:
  CntEntries();
  // Moves to the next entry; false once there is none.
  bool next();
  CntEntry& entry() { return entry_; }

 private:
  std::string_view cnt_;
  size_t at_ = 0;
  CntEntry entry_;
};
// The CNT text the editors write, entry by entry: each "type" US "idc",
// joined by RS. Room for CNT as it stands is made first.
class CntText {
 public:
  CntText();
  void append(const CntEntry& entry);
  std::string take() && { return std::move(text_); }

 private:
  std::string text_;
};
// True for an entry of a record type the library knows; any other is
// reported ("Error: Unknown Record Type (T) found in NIST file."). Such an
// entry is kept where it stands: its record's bytes stay either way.
bool known_cnt_entry_type(const CntEntry& entry);
// True when CNT lists (record_type, idc).
bool cnt_lists(int record_type, int32_t idc);
// Replaces the CNT value of Type-1 (the Type-1 LEN follows).
void set_type1_cnt(TransactionEdit& edit, std::string cnt);

// Registers a new record of `record_type` in CNT as part of `edit`: the Type-1
// count grows by one and the entry (type, new IDC) goes last. Returns the new
// IDC: highest IDC in CNT + 1, or for Type-9 the requested IDC of an image
// record of Types 4, 13, 14, 15, 19. Returns -1, with `edit` unchanged, when
// CNT already lists the pair, or (reported) when a Type-9 IDC has no image
// record. The caller appends the record to the same edit.
int32_t RegisterRecordInCNT(TransactionEdit& edit, int record_type, int32_t idc);

}  // namespace plavex
