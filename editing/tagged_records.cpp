// The editor of tagged records (Type-2 and Types 9 to 22, 98 and 99): one
// field set in a record, a new record with one field, and a record built
// around binary data. What differs between the record types is a row of
// kTaggedRecordRules; the procedure is the same for all.
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "editing/record_builders.h"
#include "editing/text_editors.h"
#include "editing/write_rules.h"

namespace plavex {

namespace {

struct TaggedRecordRules {
  int record_type;
  // A binary insert stores its data as field 999. A type without binary
  // data only gets an empty record from it, when asked for a new one
  // without data; anything else writes nothing.
  bool holds_binary_data;
  // Fields 6, 7 and 11 of a built record carry the width, the height and
  // the compression label; otherwise they stay empty.
  bool image_fields;
  // The last field of a listed record that a binary insert rebuilds without
  // data: 12 keeps every field of the image layout, 5 ends after the three
  // empty fields 3 to 5.
  int last_field_without_data;
  // The one empty field of a new record a binary insert makes without data.
  int empty_record_field;
  // "HPS" and "VPS" name rows 9 and 10 (THPS, TVPS) of an existing record
  // when no Code of its table equals the name.
  bool size_aliases;
  // A field of a record without binary data goes to the field editor by the
  // number the update resolved (so the aliases reach it too), or by the
  // request as it came.
  bool edits_resolved_field;
  // The answer when no record object carries an IDC that CNT lists, or that
  // the caller names for an update: 0, or -1 where callers tell it apart.
  int32_t missing_record_result;
};

// Types 18 and 98 never hold binary data: the binary insert refuses them
// before any builder runs.
constexpr TaggedRecordRules kTaggedRecordRules[] = {
    // type, binary data, image fields, last field without data, empty record field, HPS/VPS,
    // resolved field, missing record
    {2, false, false, 0, 0, false, false, 0},       {9, false, false, 0, 3, false, false, 0},
    {10, true, true, 12, 994, true, false, 0},      {11, true, true, 5, 994, false, false, 0},
    {12, true, true, 5, 994, false, false, 0},      {13, true, true, 12, 994, true, false, 0},
    {14, true, true, 5, 994, true, false, 0},       {15, true, true, 5, 994, true, true, -1},
    {16, true, true, 12, 994, true, true, -1},      {17, true, true, 5, 994, true, true, -1},
    {18, false, false, 0, 0, false, true, -1},      {19, true, true, 5, 994, true, true, -1},
    {20, true, true, 5, 994, true, true, -1},       {21, true, false, 5, 994, false, true, -1},
    {22, true, false, 5, 994, false, true, -1},     {98, false, false, 0, 0, false, true, -1},
    {99, true, false, 5, 3, false, true, -1},
};

constexpr FieldAlias kSizeAliases[] = {{"HPS", 9}, {"VPS", 10}};

// The fields of a built record that carry the image's description.
enum class ImageValue { width, height, compression };
struct ImageField {
  int field_number;
  ImageValue value;
};
constexpr ImageField kImageFields[] = {{6, ImageValue::width}, {7, ImageValue::height}, {11, ImageValue::compression}};
constexpr int kLastImageLayoutField = 12;

const TaggedRecordRules& rules_of(int record_type) {
  for (const TaggedRecordRules& rules : kTaggedRecordRules)
    if (rules.record_type == record_type) return rules;
  throw Failure(unsupported_record_type_message(record_type));
}

int32_t missing_record(const TaggedRecordRules& rules, int32_t idc) {
  ReportError(missing_idc_message(rules.record_type, idc));
  return rules.missing_record_result;
}

// The table a new record's field is looked up in: the type's catalogue
// (Type-2: its template), as the parser fills it.
const StringTable& new_record_table(int record_type, std::optional<StringTable>& catalogue) {
  if (record_type == 2) return state().type2_field_template;
  catalogue.emplace(catalogue_row_count(record_type));
  FillRecordFieldCatalogue(record_type, *catalogue, Encoding::traditional);
  return *catalogue;
}

std::string image_field_text(const TaggedRecordRules& rules, int field_number, const BinaryRecordRequest& request) {
  if (!rules.image_fields) return {};
  for (const ImageField& field : kImageFields) {
    if (field.field_number != field_number) continue;
    switch (field.value) {
      case ImageValue::width: return std::to_string(request.width);
      case ImageValue::height: return std::to_string(request.height);
      case ImageValue::compression: return request.compression_name;
    }
  }
  return {};
}

}  // namespace

std::optional<int32_t> resolve_field_number(const StringTable& table, int record_type, int32_t field_number,
                                            std::string_view field_name, std::span<const FieldAlias> aliases) {
  if (field_number != -1) return field_number;
  const int row = table.find_code(field_name);
  if (row >= 0) return row;
  for (const FieldAlias& alias : aliases)
    if (alias.name == field_name) return alias.field_number;
  ReportError(field_name_not_found_message(record_type, field_name));
  return std::nullopt;
}

std::optional<int32_t> checked_field_number(const StringTable& table, int record_type, int32_t field_number,
                                            std::string_view field_name, std::span<const FieldAlias> aliases) {
  const std::optional<int32_t> n = resolve_field_number(table, record_type, field_number, field_name, aliases);
  if (!n) return std::nullopt;
  // Row 0 is the header row, fields 1 (LEN) and 2 (IDC) the record's own
  // bookkeeping, and field 999 (binary data) has no row.
  if (*n < 3 || *n >= table.row_count()) {
    ReportError(invalid_field_number_message(record_type, field_number));
    return std::nullopt;
  }
  return n;
}

std::string field_name_not_found_message(int record_type, std::string_view field_name) {
  const std::string type = std::to_string(record_type);
  return "Error: Type-" + type + " record with name " + std::string(field_name) +
         " was not found in NIST file.\nUnable to Insert Type" + type + " Record";
}

std::string invalid_field_number_message(int record_type, int32_t field_number) {
  const std::string type = std::to_string(record_type);
  return "Error: Type-" + type + " record with supplied record_field_number " + std::to_string(field_number) +
         " number is invalid.\nUnable to Insert Type" + type + " Record";
}

int32_t InsertTaggedTxtField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                             std::string_view value) {
  const TaggedRecordRules& rules = rules_of(record_type);
  // The record the reads name by this IDC, whatever IDC its CNT entry gives.
  if (RecordObject* record = idc >= 0 ? find_record_by_idc(record_type, idc) : nullptr) {
    const std::optional<int32_t> n = checked_field_number(record->field_table, record_type, field_number, field_name);
    if (!n) return 0;
    TransactionEdit edit;
    edit.set_field(place_of(*record), record_type, *n, field_span(*record, *n), value);
    edit.commit();
    return idc;
  }
  if (cnt_lists(record_type, idc)) return missing_record(rules, idc);

  // A new record. The field is checked before anything is registered.
  std::optional<StringTable> catalogue;
  const std::optional<int32_t> n =
      checked_field_number(new_record_table(record_type, catalogue), record_type, field_number, field_name);
  if (!n) return 0;
  TransactionEdit edit;
  const int32_t new_idc = RegisterRecordInCNT(edit, record_type, idc);
  // Refused only for a Type-9 IDC that no image record carries (reported).
  if (new_idc < 0) {
    ReportError(missing_idc_message(record_type, idc));
    return 0;
  }
  TaggedRecordText record(record_type);
  record.add_field(2, idc_text(new_idc));
  record.add_field(*n, value);
  edit.append({record_type, new_idc, std::move(record).finish()});
  edit.rebuild_records_of(record_type);
  edit.commit();
  return new_idc;
}

int32_t UpdateTaggedTxtField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                             std::string_view value) {
  const TaggedRecordRules& rules = rules_of(record_type);
  if (idc == -1) return InsertTaggedTxtField(record_type, idc, field_number, field_name, value);
  RecordObject* record = find_record_by_idc(record_type, idc);
  if (!record) return missing_record(rules, idc);
  const std::span<const FieldAlias> aliases =
      rules.size_aliases ? std::span<const FieldAlias>(kSizeAliases) : std::span<const FieldAlias>();
  const std::optional<int32_t> n =
      checked_field_number(record->field_table, record_type, field_number, field_name, aliases);
  if (!n) return 0;
  if (record->binary_data == nullptr) {
    if (rules.edits_resolved_field) return InsertTaggedTxtField(record_type, idc, *n, "", value);
    return InsertTaggedTxtField(record_type, idc, field_number, field_name, value);
  }
  TransactionEdit edit;
  edit.set_field(place_of(*record), record_type, *n, field_span(*record, *n), value);
  edit.commit();
  return 1;
}

int32_t InsertTaggedBinaryRecord(int record_type, BinaryRecordRequest request) {
  const TaggedRecordRules& rules = rules_of(record_type);
  if (request.idc == -1 && !request.data)
    return InsertTaggedTxtField(record_type, -1, rules.empty_record_field, "", "");
  if (!rules.holds_binary_data) return 1;

  TransactionEdit edit;
  // The record the reads name by this IDC is rebuilt in place, whatever IDC
  // its CNT entry gives; any other IDC makes a new record.
  const RecordObject* replaced = request.idc >= 0 ? find_record_by_idc(record_type, request.idc) : nullptr;
  const int32_t new_idc = replaced ? -1 : RegisterRecordInCNT(edit, record_type, request.idc);
  if (!replaced && new_idc < 0) return missing_record(rules, request.idc);
  const int32_t idc = replaced ? request.idc : new_idc;

  TaggedRecordText record(record_type);
  record.add_field(2, idc_text(idc));
  const int last_field = request.data ? kLastImageLayoutField : rules.last_field_without_data;
  for (int n = 3; n <= last_field; ++n) record.add_field(n, image_field_text(rules, n, request));
  if (request.data) record.add_binary_field(std::move(*request.data));
  NewRecord built{record_type, idc, std::move(record).finish()};
  if (replaced)
    edit.replace(*replaced, std::move(built));
  else
    edit.append(std::move(built));
  edit.rebuild_records_of(record_type);
  edit.commit();
  return idc;
}

}  // namespace plavex
