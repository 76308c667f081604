// DeleteRecord: one record out of the transaction, and its entry out of CNT.
#include <string>

#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "editing/write_rules.h"
#include "plavex.h"
#include "xml/editor/entry_points.h"

namespace plavex {

namespace {

int32_t delete_record(int record_type, int32_t idc) {
  if (!transaction_guard()) return 0;
  if (record_type == 1) return 0;
  if (!record_type_check(record_type)) return 0;

  // The record the reads name by this IDC goes with its own CNT entry, even
  // when that entry gives another IDC. Without one, the first entry of the
  // pair (whose record is missing) is looked for.
  const RecordObject* record = idc >= 0 ? find_record_by_idc(record_type, idc) : nullptr;
  const int position = record ? position_in_list(*record) : -1;

  // CNT without that entry, and with the Type-1 count one lower. Other
  // entries keep their IDC texts as written.
  CntText kept;
  bool removed = false;
  int of_type = 0;
  for (CntEntries entries; entries.next();) {
    CntEntry& entry = entries.entry();
    const int32_t type = entry.type();
    const int32_t listed = entry.idc();  // raises for a malformed CNT, before anything changed
    if (type == 1) {
      entry.idc_text = std::to_string(static_cast<int64_t>(listed) - 1);
    } else if (type == record_type && !removed) {
      removed = record ? of_type++ == position : listed == idc;
      if (removed) continue;
    } else {
      known_cnt_entry_type(entry);
    }
    kept.append(entry);
  }
  if (!removed) return 0;
  if (!record) {
    ReportError(missing_idc_message(record_type, idc));
    return 0;
  }

  TransactionEdit edit;
  set_type1_cnt(edit, std::move(kept).take());
  edit.replace(record->record_start, record->record_end, "");
  edit.rebuild_records_of(record_type);
  edit.commit();
  return 1;
}

}  // namespace

}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API int32_t DeleteRecord(int32_t record_type, int32_t idc) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    if (state().transaction_encoding == 1) return DeleteRecordXML(record_type, idc);
    return delete_record(record_type, idc);
  });
}

}  // extern "C"
