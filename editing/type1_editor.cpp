// Setting one text field of the Type-1 record.
#include <string>

#include "core/errors.h"
#include "core/state.h"
#include "editing/text_editors.h"
#include "editing/write_rules.h"

namespace plavex {

int32_t InsertType1TxtField(int32_t field_number, std::string_view field_name, std::string_view value) {
  const StringTable& table = state().type1_field_table;
  const std::optional<int32_t> n = resolve_field_number(table, 1, field_number, field_name);
  if (!n) return 0;
  // LEN (1) and CNT (3) are the record's own bookkeeping.
  if (*n != 2 && (*n < 4 || *n >= table.row_count())) {
    // A field asked for by name (-1) gets the shared message, and one asked for by number gets the
    // Type-1 wording.
    ReportError(field_number == -1 ? invalid_field_number_message(1, field_number)
                                   : "Error: Type-1 record with record_field_number := " + std::to_string(field_number) +
                                         " is invalid.\nUnable to Insert Type-1 Record");
    return 0;
  }
  TransactionEdit edit;
  edit.set_field(type1_place(), 1, *n, type1_field_span(*n), value);
  edit.commit();
  // Type-1 has no IDC to return, so success is 1.
  return 1;
}

}  // namespace plavex
