// InsertRecordTxtField in the XML encoding: one field, or one item of a
// field, written at the element path its record type's table gives, into the
// record element found by IDC or created for IDC -1.
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/records.h"
#include "xml/editor/entry_points.h"
#include "xml/editor/field_paths.h"
#include "xml/editor/package_edit.h"
#include "xml/editor/record_elements.h"
#include "xml/package_names.h"
#include "xml/reader/dom.h"

namespace plavex {

namespace {

std::string invalid_record_type_message(int record_type) {
  return "Error: record_type_number " + std::to_string(record_type) + " is invalid.\nUnable to Insert Record";
}

std::string no_field_paths_message(int record_type) {
  return "Error: fields of Type-" + std::to_string(record_type) +
         " records cannot be set in the XML encoding yet.\nUnable to Insert Record";
}

// A Type-1 element without its category gets it back, where it belongs.
bool repair_type1_element(PackageEdit& edit, pugi::xml_node type1) {
  if (child_named(type1, kRecordCategoryName)) return false;
  edit.set_text(edit.add_element(type1, table_name(kRecordCategoryName)), "1");
  return true;
}

// Every Type-1 element of the package gets the value (the reader reads a
// second one over the first). The result is 1, as for a traditional Type-1
// field; 0 when the package has no Type-1 element.
PackageEditOutcome set_type1_field(PackageEdit& edit, const FieldPathTable& table, const FieldPathRow* row,
                                   std::string_view value) {
  PackageEditOutcome outcome{1, false};
  std::vector<pugi::xml_node> type1_elements;
  const NameId type1_name = table_name(kType1ElementName);
  for_each_named_child(edit.root(), [&](pugi::xml_node child, NameId name) {
    if (match_name(name, type1_name) != NameMatch::none) type1_elements.push_back(child);
    return true;
  });
  if (type1_elements.empty()) {
    ReportError(missing_record_type_message(1));
    return {0, false};
  }
  for (const pugi::xml_node type1 : type1_elements) {
    outcome.changed |= repair_type1_element(edit, type1);
    if (row != nullptr) outcome.changed |= apply_field_row(edit, table, *row, type1, value);
  }
  return outcome;
}

// The record element of `idc`, or a new one for -1 registered in the content
// summary; the result is the record's IDC, -1 when `idc` names none.
PackageEditOutcome set_record_field(PackageEdit& edit, const FieldPathTable& table, int32_t idc,
                                    const FieldPathRow* row, std::string_view value) {
  const int record_type = table.record_type;
  PackageEditOutcome outcome{idc, false};
  pugi::xml_node record;
  if (idc == -1) {
    record = AppendNewRecordElement(edit, record_type, outcome.result);
    AddContentSummaryEntry(edit, record_type, outcome.result);
    outcome.changed = true;
  } else {
    record = table.resolve_record ? table.resolve_record(edit, idc, outcome.changed)
                                  : FindRecordElementByIDC(record_type, idc);
    if (!record) return {-1, false};
  }
  if (row != nullptr) outcome.changed |= apply_field_row(edit, table, *row, record, value);
  return outcome;
}

}  // namespace

int32_t InsertRecordTxtFieldXML(int32_t record_type, int32_t idc, int32_t record_field_number,
                                const char* record_field_name, const char* value) {
  if (!is_record_type(record_type)) {
    ReportError(invalid_record_type_message(record_type));
    return 0;
  }
  if (!package_document_ready()) return 0;
  const FieldPathTable* table = field_path_table(record_type);
  if (table == nullptr) {
    ReportError(no_field_paths_message(record_type));
    return 0;
  }
  // Below -1 an IDC names no record and asks for none: nothing to do.
  if (record_type != 1 && idc < -1) return idc;
  const std::string_view text = value ? value : "";
  if (!accept_xml_value(text)) return 0;

  const FieldPathRow* row = find_field_row(*table, record_field_number, record_field_name ? record_field_name : "");
  return edit_package([&](PackageEdit& edit) {
    return record_type == 1 ? set_type1_field(edit, *table, row, text) : set_record_field(edit, *table, idc, row, text);
  });
}

}  // namespace plavex
