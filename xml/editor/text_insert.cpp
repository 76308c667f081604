// InsertRecordTxtField in the XML encoding: one field, or one item of a
// field, written at the element path its record type's table gives, into the
// record element found by IDC or created for IDC -1.
#include <string>

#include "core/errors.h"
#include "core/records.h"
#include "editing/xml_branch.h"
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

// A Type-1 element without its category gets it back, as its first child.
bool repair_type1_element(pugi::xml_node type1) {
  if (child_named(type1, kRecordCategoryName)) return false;
  pugi::xml_node category = type1.prepend_child(std::string(kRecordCategoryName).c_str());
  category.append_child(pugi::node_pcdata).set_value("1");
  return true;
}

// Every Type-1 element of the package gets the value (the reader reads a
// second one over the first). The result is 1, as for a traditional Type-1
// field; 0 when the package has no Type-1 element.
PackageEditOutcome set_type1_field(pugi::xml_document& document, const FieldPathTable& table, const FieldPathRow* row,
                                   std::string_view value) {
  PackageEditOutcome outcome{1, false};
  bool found = false;
  for (pugi::xml_node child = document.document_element().first_child(); child; child = child.next_sibling()) {
    if (!is_element_named(child, kType1ElementName)) continue;
    found = true;
    outcome.changed |= repair_type1_element(child);
    if (row != nullptr) outcome.changed |= apply_field_row(table, *row, child, value);
  }
  if (!found) {
    ReportError(missing_record_type_message(1));
    return {0, false};
  }
  return outcome;
}

// The record element of `idc`, or a new one for -1 registered in the content
// summary; the result is the record's IDC, -1 when `idc` names none.
PackageEditOutcome set_record_field(pugi::xml_document& document, const FieldPathTable& table, int32_t idc,
                                    const FieldPathRow* row, std::string_view value) {
  const int record_type = table.record_type;
  const pugi::xml_node root = document.document_element();
  PackageEditOutcome outcome{idc, false};
  pugi::xml_node record;
  if (idc == -1) {
    record = AppendNewRecordElement(root, record_type, outcome.result);
    AddContentSummaryEntry(root, record_type, outcome.result);
    outcome.changed = true;
  } else {
    record = table.resolve_record ? table.resolve_record(root, idc, outcome.changed)
                                  : FindRecordElementByIDC(root, record_type, idc);
    if (!record) return {-1, false};
  }
  if (row != nullptr) outcome.changed |= apply_field_row(table, *row, record, value);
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
  return edit_package([&](pugi::xml_document& document) {
    return record_type == 1 ? set_type1_field(document, *table, row, text)
                            : set_record_field(document, *table, idc, row, text);
  });
}

}  // namespace plavex
