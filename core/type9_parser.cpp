// The Type-9 (minutiae) record of the traditional encoding: a tagged record
// without binary data whose standard-format minutiae go into a table.
#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "core/tokenizer.h"

namespace plavex {
namespace {


// Fields 3 to 12 are also kept as texts of the record, by mnemonic.
constexpr std::array<std::string_view, 13> kStandardTextNames = {
    "", "", "", "IMP", "FMT", "OFR", "FGP", "FPC", "CRP", "DLT", "MIN", "RDG", "MRC"};

// A field in a vendor's block of numbers marks the FMT row with the vendor.
struct VendorBlock {
  int first_field;
  int last_field;
  std::string_view label;
};
constexpr VendorBlock kVendorBlocks[] = {
    {13, 30, "U (IAFIS)"},          {31, 55, "U (Cogent Systems)"}, {56, 70, "U (Motorola)"},
    {71, 99, "U (Sagem Morpho)"},   {100, 125, "U (NEC)"},          {126, 150, "U (M1-378)"},
    {151, 175, "U (Identix)"},      {176, INT_MAX, "U (Unknown Vendor)"},
};

constexpr std::array<std::string_view, MinutiaeTable::kColumns> kMinutiaeHeaders = {
    "Index number",    "X coordinate", "Y coordinate", "Theta value", "Quality measure", "Minutia type designation",
    "Ridge count data"};

std::string field_refused_message(int field_number) {
  return "Type-9 record Error detected on tag_tf " + std::to_string(field_number);
}

// Every Type-9 object is a T_T9, whoever made it.
T_T9& as_type9(RecordObject& record) {
  auto* type9 = dynamic_cast<T_T9*>(&record);
  if (!type9) throw Failure("Error: Type-9 record list holds a record of another type");
  return *type9;
}

std::string_view vendor_label(int field_number) {
  for (const auto& block : kVendorBlocks)
    if (field_number >= block.first_field && field_number <= block.last_field) return block.label;
  return {};
}

// parse_int32 has no failure value of its own: a text that gives back each
// of two different fallbacks is not a number.
std::optional<int32_t> strict_int32(std::string_view text) {
  const int32_t value = parse_int32(text, 0);
  if (value != 0 || parse_int32(text, 1) == 0) return value;
  return std::nullopt;
}

std::string_view slice(std::string_view text, size_t begin, size_t count) {
  return begin < text.size() ? text.substr(begin, count) : std::string_view();
}

// Item `item` of minutia `row`: item 2 packs X (4 digits), Y (4) and theta (3);
// items 5 and later are the ridge counts, kept together in the last column.
void store_minutia_item(MinutiaeTable& table, int64_t row, int item, std::string_view text) {
  const int r = static_cast<int>(std::min<int64_t>(row, INT_MAX));
  switch (item) {
    case 1: table.set_cell(0, r, text); break;
    case 2:
      table.set_cell(1, r, slice(text, 0, 4));
      table.set_cell(2, r, slice(text, 4, 4));
      table.set_cell(3, r, slice(text, 8, 3));
      break;
    case 3: table.set_cell(4, r, text); break;
    case 4: table.set_cell(5, r, text); break;
    default: table.set_cell(6, r, text); break;
  }
}

// Rebuilt from the record's own MIN, FMT and MRC on every parse, so a
// re-parse after an edit never sees the rows of an earlier version.
void build_minutiae_table(T_T9& record, std::string_view mrc) {
  const int64_t minutiae = std::max<int32_t>(parse_int32(record.text("MIN"), 0), 0);
  const int rows = static_cast<int>(std::min<int64_t>(minutiae + 1, INT_MAX));
  if (record.minutiae_table)
    record.minutiae_table->reset(rows);
  else
    record.minutiae_table = std::make_unique<MinutiaeTable>(rows);
  if (record.text("FMT") != "S") return;

  MinutiaeTable& table = *record.minutiae_table;
  for (int col = 0; col < MinutiaeTable::kColumns; ++col) table.set_cell(col, 0, kMinutiaeHeaders[col]);

  // Items are slices of MRC; the ridge-count items stay joined by their US.
  int64_t row = 1;
  int item = 1;
  size_t item_start = 0;
  for (size_t i = 0; i < mrc.size(); ++i) {
    const auto c = static_cast<uint8_t>(mrc[i]);
    if (c == US && item <= 4) {
      store_minutia_item(table, row, item, mrc.substr(item_start, i - item_start));
      ++item;
      item_start = i + 1;
    } else if (c == RS) {
      store_minutia_item(table, row, item, mrc.substr(item_start, i - item_start));
      ++row;
      item = 1;
      item_start = i + 1;
    }
  }
  // An empty field or a closing RS starts no further minutia.
  if (item > 1 || item_start < mrc.size()) store_minutia_item(table, row, item, mrc.substr(item_start));
}

}  // namespace

int ParseType9Record() {
  auto& s = state();
  auto& t = s.transaction;
  drop_kept_fields();  // whatever a parse that raised left
  s.current_record_length = 16384;
  const int32_t record_start = t.position_in_buffer;
  if (record_start < 0 || record_start >= t.buffer_length) {
    ReportError("Error: nil pointer to Type-9 record");
    return kNoBytesLeft;
  }

  std::unique_ptr<RecordObject> created;
  T_T9* record = nullptr;
  int status = kRead;
  bool ended = false;
  while (!ended) {
    if (record && !may_read_field(record_start, record->record_length)) break;
    status = kRead;
    const int32_t saved = t.position_in_buffer;
    if (!read_field_tag(9)) {
      t.position_in_buffer = saved;
      status = kForeignTag;
      ReportError("Type-9 invalid message type = " + std::to_string(s.tag_record_type));
      break;
    }
    const int n = s.tag_tf;
    if (!record && n != 1) {
      // Without its LEN first the record has no object and no known end.
      ReportError(field_refused_message(n));
      s.last_parsed_idc.clear();
      return kFieldNumberRefused;
    }
    const TaggedField field = read_field_value();
    ended = field.last;

    if (n == 1) {
      const auto length = strict_int32(field.value);
      if (!length) throw Failure("\"" + std::string(field.value) + "\" is an invalid integer");
      // LEN places the next record: it must cover its own field, or the next
      // parse would start inside this record's LEN field. A LEN past the end
      // of the data keeps the record, which then ends with the data.
      if (static_cast<int64_t>(record_start) + *length < field.end) {
        ReportError(invalid_length_message(9, *length));
        if (record) {
          write_kept_fields(*record);  // refresh mode keeps the object, and what was read into it
          discard_record_object(9, created);
        }
        t.position_in_buffer = record_start;
        return kInvalidLength;
      }
      // A LEN again opens the record anew: what was read so far goes where it was meant to go.
      if (record) write_kept_fields(*record);
      record = &as_type9(open_record_object(9, created));
      clear_field_spans(*record);
      record->record_start = record_start;
      record->record_length = *length;
      s.current_record_length = *length;
      record->len_start = field.start;
      record->len_end = field.end;
    } else if (n == 2) {
      record->IDC.assign(field.value);
      s.last_parsed_idc.assign(field.value);
    } else if (n >= 3 && n <= 12) {
      record->set_text(kStandardTextNames[n], field.value);
      if (n == 12) build_minutiae_table(*record, field.value);
    }

    if (n >= 1 && n < record->field_table.row_count()) {
      keep_field(field);
    } else {
      status = kFieldNumberRefused;
    }
    if (const auto label = vendor_label(n); !label.empty()) keep_value(4, label);
    if (status == kFieldNumberRefused) ReportError(field_refused_message(n));
  }

  if (!record) return status;
  write_kept_fields(*record);
  // A record cut short by a foreign tag is still kept as far as it was read.
  // LEN, checked when it was read, decides where the next record begins.
  count_reading_past_length(*record);
  record->record_end = record_end_offset(record_start, record->record_length);
  t.position_in_buffer = record->record_end;
  complete_record_object(9, created);
  return status;
}

}  // namespace plavex
