// The six readers of one field's Value, Code or Description, and their sizes.
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "plavex.h"

namespace plavex {
namespace {

// Six exports read one cell of a field table: which column, and whether a name may stand in for
// the field number, come from a Reader constant. read_field does the shared work: the guard and
// type check, the Type-1 table or the table of the record found by IDC, then the row by number or
// by name. On failure it reports the error and returns nullopt. read_text copies the cell into the
// shared txt_field_result and hands out its text, while read_size returns only the length, or 0 on
// failure.
enum Column { kCode = 0, kValue = 1, kDescription = 2 };

struct Reader {
  Column column;
  bool by_name;       // -1 plus a mnemonic addresses the field
  bool fgp_aliases;   // "FGP1".."FGP6" of Types 3 to 6 (value readers only)
};

// These types read HPS and VPS as fields 9 and 10 when their table has no such code.
bool has_scale_aliases(int record_type) {
  switch (record_type) {
    case 10: case 13: case 14: case 15: case 16: case 17: case 19: case 20: return true;
    default: return false;
  }
}

std::string record_name(int record_type) { return "Type-" + std::to_string(record_type); }

// The selected cell's text, or nullopt after the report.
std::optional<std::string_view> read_field(const Reader& reader, int record_type, int idc, int field_number,
                                           const char* field_name) {
  if (!transaction_guard() || !record_type_check(record_type)) return std::nullopt;
  const StringTable* table = &state().type1_field_table;
  const RecordObject* record = nullptr;
  if (record_type != 1) {
    record = IdcLookup(record_type, idc);
    if (!record) return std::nullopt;
    table = &record->field_table;
  }
  const std::string type = record_name(record_type);
  int row = field_number;
  // A name is used only when the caller passes -1 and the reader allows names. The name reader
  // never does, so -1 there falls to the range check below and is reported as invalid.
  if (reader.by_name && field_number == -1) {
    const std::string_view name = field_name ? field_name : "";
    row = table->find_code(name);
    // For Types 3 to 6, "FGP1" to "FGP6" are answered by the record's own text, not by a table
    // row. record is set here because these types are never 1.
    if (row < 0 && reader.fgp_aliases && record_type >= 3 && record_type <= 6 && name.size() == 4 &&
        name.starts_with("FGP") && name[3] >= '1' && name[3] <= '6')
      return record->text(name);
    // Tried only after the code search fails, so a real HPS or VPS row still wins. For example,
    // "VPS" on a Type-14 table without that code reads row 10.
    if (row < 0 && has_scale_aliases(record_type)) {
      if (name == "HPS") row = 9;
      if (name == "VPS") row = 10;
    }
    if (row < 0) {
      ReportError("Error: " + type + " record with name " + std::string(name) +
                  " was not found in NIST file.\nUnable to Read " + type + " Record");
      return std::nullopt;
    }
  } else if (row < 1 || row >= table->row_count()) {
    ReportError("Error: " + type + " record field number " + std::to_string(field_number) +
                " is invalid.\nUnable to Read " + type + " Record");
    return std::nullopt;
  }
  return table->cell(reader.column, row);
}

const char* read_text(const Reader& reader, int record_type, int idc, int field_number, const char* field_name) {
  return run_export<const char*>(nullptr, [&]() -> const char* {
    auto text = read_field(reader, record_type, idc, field_number, field_name);
    if (!text) return nullptr;
    // The cell is a view into the table. Copying it into library state gives the returned pointer
    // storage that outlives this call.
    state().txt_field_result.assign(*text);
    return state().txt_field_result.c_str();
  });
}

int32_t read_size(const Reader& reader, int record_type, int idc, int field_number, const char* field_name) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    auto text = read_field(reader, record_type, idc, field_number, field_name);
    return text ? static_cast<int32_t>(text->size()) : 0;
  });
}

constexpr Reader kValueReader{kValue, true, true};
// The name text reader takes only a number, but its size twin below also accepts -1 with a name.
constexpr Reader kNameReader{kCode, false, false};
constexpr Reader kNameSizeReader{kCode, true, false};
constexpr Reader kDescriptionReader{kDescription, true, false};

}  // namespace
}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API const char* ReadRecordTxtField(int32_t record_type, int32_t idc, int32_t record_field_number,
                                          const char* record_field_name) {
  return read_text(kValueReader, record_type, idc, record_field_number, record_field_name);
}

PLAVEX_API int32_t ReadSizeOfRecordTxtField(int32_t record_type, int32_t idc, int32_t record_field_number,
                                            const char* record_field_name) {
  return read_size(kValueReader, record_type, idc, record_field_number, record_field_name);
}

PLAVEX_API const char* ReadRecordTxtFieldName(int32_t record_type, int32_t idc, int32_t record_field_number) {
  return read_text(kNameReader, record_type, idc, record_field_number, nullptr);
}

PLAVEX_API int32_t ReadSizeOfRecordTxtFieldName(int32_t record_type, int32_t idc, int32_t record_field_number,
                                                const char* record_field_name) {
  return read_size(kNameSizeReader, record_type, idc, record_field_number, record_field_name);
}

PLAVEX_API const char* ReadRecordTxtFieldDescription(int32_t record_type, int32_t idc, int32_t record_field_number,
                                                     const char* record_field_name) {
  return read_text(kDescriptionReader, record_type, idc, record_field_number, record_field_name);
}

PLAVEX_API int32_t ReadSizeOfRecordTxtFieldDescription(int32_t record_type, int32_t idc,
                                                       int32_t record_field_number, const char* record_field_name) {
  return read_size(kDescriptionReader, record_type, idc, record_field_number, record_field_name);
}

}  // extern "C"
