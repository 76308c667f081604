// A whole record as text: one "Code,Value" line per field of its table.
#include <string>

#include "api/exported_fields.h"
#include "api/type9_source.h"
#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "plavex.h"

namespace plavex {
namespace {

// Builds exported_txt_fields for the record; nullptr after the report.
const char* build_exported_fields(int record_type, int idc) {
  auto& s = state();
  if (!transaction_guard() || !record_type_check(record_type)) return nullptr;
  auto& cache = s.exported_txt_fields;
  cache.record_type = cache.idc = -1;
  cache.text.clear();

  const StringTable* table = &s.type1_field_table;
  if (record_type != 1) {
    const RecordObject* record = IdcLookup(record_type, idc);
    if (!record) return nullptr;
    // A minutiae record is listed only beside the image it describes.
    if (record_type == 9 && !type9_image_record(*record, idc)) return nullptr;
    table = &record->field_table;
  }

  // Rebuilt in place: the same text again keeps its storage, so a pointer the
  // text export just handed out survives its size twin.
  append_exported_field_lines(*table, cache.text);
  cache.record_type = record_type;
  cache.idc = idc;
  return cache.text.c_str();
}

}  // namespace

void append_exported_field_lines(const StringTable& table, std::string& text) {
  // A Type-2 table has 16383 rows and few values: walk the values in step.
  const auto values = table.written_values();
  auto value = values.begin();
  for (int row = 1; row < table.row_count(); ++row) {
    text.append(table.cell(0, row));
    text.push_back(',');
    while (value != values.end() && value->row < row) ++value;
    if (value != values.end() && value->row == row) text.append(value->text);
    text.push_back('\n');
  }
}
}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API const char* ReadRecordExportedTxtFields(int32_t record_type, int32_t idc) {
  return run_export<const char*>(nullptr, [&] { return build_exported_fields(record_type, idc); });
}

PLAVEX_API int32_t ReadSizeOfRecordExportedTxtFields(int32_t record_type, int32_t idc) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    if (!build_exported_fields(record_type, idc)) return 0;
    return static_cast<int32_t>(state().exported_txt_fields.text.size());
  });
}

}  // extern "C"
