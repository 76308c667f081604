// InsertRecordTxtField: one text field of one record, through the editor of
// the record's family.
#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "editing/text_editors.h"
#include "editing/write_rules.h"
#include "plavex.h"
#include "xml/editor/entry_points.h"

namespace plavex {

namespace {

struct TextEditorRoute {
  int first_type;
  int last_type;
  TextFieldEditor editor;
};

constexpr TextEditorRoute kTextEditorRoutes[] = {
    {1, 1,
     [](int, int32_t, int32_t number, std::string_view name, std::string_view value) {
       return InsertType1TxtField(number, name, value);
     }},
    {2, 2, InsertTaggedTxtField},
    {3, 8, SetTypeHeaderField},
    {9, 9, InsertTaggedTxtField},
    {10, 99, UpdateTaggedTxtField},
};

// Types a text insert may create; every other type must be present already.
bool created_by_text_insert(int record_type) {
  return record_type == 2 || record_type == 9 || record_type == 18 || record_type == 98;
}

// A null pointer from the caller reads as an empty view, so a missing name or value is treated as
// empty text.
std::string_view text_of(const char* text) { return text ? std::string_view(text) : std::string_view(); }

}  // namespace

int32_t insert_text_field(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                          std::string_view value) {
  // The order matters: the guard first, then the presence check (skipped for types a text insert
  // may create), then the separator check, which throws a Failure that the export reports, so no
  // editor ever sees a value holding FS or GS.
  if (!transaction_guard()) return 0;
  if (!created_by_text_insert(record_type) && !record_type_check(record_type)) return 0;
  require_no_framing_separators(value);
  // The routes are tried in table order and the first whose inclusive range holds the type wins;
  // Type-1 drops the IDC it has no use for.
  for (const TextEditorRoute& route : kTextEditorRoutes)
    if (record_type >= route.first_type && record_type <= route.last_type)
      return route.editor(record_type, idc, field_number, field_name, value);
  // Reached only for a type outside 1 to 99 that passed the presence check.
  ReportError(missing_record_type_message(record_type));
  return 0;
}

}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API int32_t InsertRecordTxtField(int32_t record_type, int32_t idc, int32_t record_field_number,
                                        const char* record_field_name, const char* value) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    // Encoding 1 is the XML transaction, which gets the raw pointers, nulls included.
    if (state().transaction_encoding == 1)
      return InsertRecordTxtFieldXML(record_type, idc, record_field_number, record_field_name, value);
    return insert_text_field(record_type, idc, record_field_number, text_of(record_field_name), text_of(value));
  });
}

}  // extern "C"
