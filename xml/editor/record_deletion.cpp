// DeleteRecord in the XML encoding: the record element goes, and so does its
// entry in the content summary, whose quantity stays the number of entries.
#include "core/errors.h"
#include "core/records.h"
#include "xml/editor/entry_points.h"
#include "xml/editor/package_edit.h"
#include "xml/editor/record_elements.h"
#include "xml/reader/package_walker.h"

namespace plavex {

int32_t DeleteRecordXML(int32_t record_type, int32_t idc) {
  if (!package_document_ready()) return 0;
  // Type-1 is the transaction itself.
  if (record_type == 1) return 0;
  // Another number names no record: nothing changes, but the records are
  // loaded again, as after any deletion.
  if (!is_record_type(record_type)) {
    LoadRecordsFromXML();
    return 0;
  }
  // Every record element found has an IDC of 0 or more; a negative one
  // would find the elements whose IDC is missing or not a number.
  if (idc < 0) {
    ReportError(missing_idc_message(record_type, idc));
    return -1;
  }
  return edit_package([&](PackageEdit& edit) -> PackageEditOutcome {
    const pugi::xml_node record = FindRecordElementByIDC(record_type, idc);
    if (!record) return {-1, false};
    edit.remove(record);
    RemoveContentSummaryEntry(edit, record_type, idc);
    return {1, true};
  });
}

}  // namespace plavex
