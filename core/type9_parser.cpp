// The Type-9 (minutiae) record of the traditional encoding: a tagged record
// without binary data whose standard-format minutiae go into a table.
#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tokenizer.h"

namespace plavex {
namespace {

constexpr int kType9Rows = 999;  // fields 1 to 998; field 999 has no row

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

std::string_view vendor_label(int field_number) {
  for (const auto& block : kVendorBlocks)
    if (field_number >= block.first_field && field_number <= block.last_field) return block.label;
  return {};
}

// parse_int32 has no failure value of its own: a text that reads as both
// fallbacks is a number.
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

// The object that field 9.001 opens: a new one in create mode (held by
// `created` until the record is complete), else the list's next one.
T_T9& open_record(std::unique_ptr<T_T9>& created) {
  auto& tables = state().of_type(9);
  T_T9* record = nullptr;
  if (tables.create_record_objects == 1) {
    created = std::make_unique<T_T9>();
    created->field_table = StringTable(kType9Rows);
    FillRecordFieldCatalogue(9, created->field_table, Encoding::traditional);
    record = created.get();
  } else {
    record = dynamic_cast<T_T9*>(&record_at(9, tables.record_read_counter));
    if (!record) throw Failure("Error: Type-9 record list holds a record of another type");
  }
  if (record->field_start.size() < kMaxFieldNumber + 1) {
    record->field_start.resize(kMaxFieldNumber + 1);
    record->field_end.resize(kMaxFieldNumber + 1);
  }
  std::fill(record->field_start.begin(), record->field_start.begin() + kMaxFieldNumber, 0);
  std::fill(record->field_end.begin(), record->field_end.begin() + kMaxFieldNumber, 0);
  tables.current_record_object = record;
  return *record;
}

}  // namespace

int ParseType9Record() {
  auto& s = state();
  auto& t = s.transaction;
  auto& tables = s.of_type(9);
  s.current_record_length = 16384;
  const int32_t record_start = t.position_in_buffer;
  if (t.position_in_buffer < 0 || t.position_in_buffer >= t.buffer_length) {
    ReportError("Error: nil pointer to Type-9 record");
    return 2;
  }

  const char value_delimiters[] = {static_cast<char>(GS), ',', static_cast<char>(FS)};
  std::unique_ptr<T_T9> created;
  T_T9* record = nullptr;
  int status = 0;
  bool ended = false;
  while (!ended) {
    status = 0;
    const int32_t saved = t.position_in_buffer;
    getTagInfo();
    if (s.tag_record_type != 9) {
      t.position_in_buffer = saved;
      status = 1;
      ReportError("Type-9 invalid message type = " + std::to_string(s.tag_record_type));
      break;
    }
    const std::string_view value = nextWord({value_delimiters, 3}, s.current_record_length - 1);
    ended = t.data()[t.position_in_buffer] == FS;
    // Step over the separator; a value cut by the end of the data has none.
    t.position_in_buffer = std::min(t.position_in_buffer + 1, t.buffer_length);
    const int n = s.tag_tf;

    if (n == 1) {
      const auto length = strict_int32(value);
      if (!length) throw Failure("\"" + std::string(value) + "\" is an invalid integer");
      // LEN places the next record; it must cover its own field and stay
      // inside the data, or the next parse would start outside the record.
      const int64_t end = static_cast<int64_t>(record_start) + *length;
      if (end < t.position_in_buffer || end > t.buffer_length) {
        ReportError("Error: Type-9 record length (LEN) = " + std::string(value) +
                    " does not fit in the NIST data");
        return 1;
      }
      record = &open_record(created);
      record->record_start = record_start;
      record->record_length = *length;
      s.current_record_length = *length;
      record->len_start = s.field_start_position;
      record->len_end = t.position_in_buffer;
    } else if (!record) {
      // Without its LEN the record has no object and no known end.
      ReportError("Error: Type-9 record does not begin with field 9.001 (LEN)");
      return 1;
    } else if (n == 2) {
      record->IDC.assign(value);
      s.last_parsed_idc.assign(value);
    } else if (n >= 3 && n <= 12) {
      record->set_text(kStandardTextNames[n], value);
      if (n == 12) build_minutiae_table(*record, value);
    }

    if (n >= 1 && n < record->field_table.row_count()) {
      record->field_table.set_cell(1, n, value);
      record->field_start[n] = s.field_start_position;
      record->field_end[n] = t.position_in_buffer;
    } else {
      status = 4;
    }
    if (const auto label = vendor_label(n); !label.empty()) record->field_table.set_cell(1, 4, label);
    if (status == 4) ReportError("Type-9 record Error detected on tag_tf " + std::to_string(n));
  }

  if (!record) return status;
  ++tables.record_read_counter;
  // LEN, checked when it was read, decides where the next record begins.
  record->record_end = record->record_start + record->record_length;
  t.position_in_buffer = record->record_end;
  const int rows = std::min(record->field_table.row_count(), kMaxFieldNumber + 1);
  for (int n = 1; n < rows; ++n)
    if (record->field_start[n] == 0) record->field_start[n] = record->field_end[n] = record->field_end[n - 1];
  if (created) tables.record_object_list.push_back(std::move(created));
  return status;
}

}  // namespace plavex
