/*
 * Looks up record elements, appends new ones, and keeps the Type-1 content summary's entries and
 * quantity in step with the records. A new record is made by AppendNewRecordElement, which chooses
 * the IDC and builds the element through append_record_element. AddContentSummaryEntry then
 * registers that record in the summary, and RemoveContentSummaryEntry takes the entry out again
 * after a record element is removed. The quantity comes either from the entry count found at the
 * last reading plus one, or from counting the summary's entries again.
 */
#include "xml/editor/record_elements.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/state.h"
#include "core/tokenizer.h"
#include "xml/package_names.h"
#include "xml/reader/dom.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/reload.h"

namespace plavex {

namespace {

pugi::xml_node add_text_element(PackageEdit& edit, pugi::xml_node parent, std::string_view name,
                                const std::string& text) {
  pugi::xml_node element = edit.add_element(parent, table_name(name));
  edit.set_text(element, text);
  return element;
}

size_t count_entries(pugi::xml_node summary) {
  size_t entries = 0;
  const NameId entry = table_name(kContentEntryName);
  for_each_named_child(summary, [&](pugi::xml_node, NameId name) {
    entries += match_name(name, entry) != NameMatch::none;
    return true;
  });
  return entries;
}

// Sets the summary's quantity to `entries`, creating it where it belongs
// when it is missing.
void set_quantity(PackageEdit& edit, pugi::xml_node summary, size_t entries) {
  pugi::xml_node quantity = child_named(summary, kRecordQuantityName);
  if (!quantity) quantity = edit.add_element(summary, table_name(kRecordQuantityName));
  edit.set_text(quantity, std::to_string(entries));
}

}  // namespace

pugi::xml_node type1_element(pugi::xml_node root) { return child_named(root, kType1ElementName); }

// Empty or non-numeric text gives -1, the fallback passed to parse_int32, which no IDC or category
// of 0 or more can equal.
int32_t element_number(pugi::xml_node element) {
  return parse_int32(trim_xml_space(element_text(element, "")), -1);
}

pugi::xml_node find_record_element(int record_type, int32_t idc) {
  // The element is found through the loaded record objects, not by walking the document.
  const RecordObject* record = record_with_element_idc(record_type, idc);
  return record ? pugi::xml_node(record->xml_element) : pugi::xml_node();
}

pugi::xml_node FindRecordElementByIDC(int record_type, int32_t idc) {
  const pugi::xml_node record = find_record_element(record_type, idc);
  if (!record) ReportError(missing_idc_message(record_type, idc));
  return record;
}

pugi::xml_node append_record_element(PackageEdit& edit, int record_type, int32_t idc) {
  pugi::xml_node record = edit.add_record_element(record_type);
  add_text_element(edit, record, kRecordCategoryName, std::to_string(record_type));
  add_text_element(edit, edit.add_element(record, table_name(kIdcHolderName)), kIdcName, std::to_string(idc));
  return record;
}

pugi::xml_node AppendNewRecordElement(PackageEdit& edit, int record_type, int32_t& idc) {
  auto& s = state();
  // For example, highest_idc 4 and an element carrying IDC 7 give a largest of 7, so the new IDC
  // is 8 and highest_idc becomes 8.
  const int32_t largest = std::max(s.highest_idc, largest_element_idc());
  // This check runs before anything changes, so the +1 below cannot overflow and a Failure leaves
  // the package as it was.
  if (largest == INT32_MAX) throw Failure("Error: no IDC is left for a new record.\nUnable to Insert Record");
  idc = largest + 1;
  s.highest_idc = idc;
  return append_record_element(edit, record_type, idc);
}

void AddContentSummaryEntry(PackageEdit& edit, int record_type, int32_t idc) {
  // The Type-1 change count is taken before this call changes anything and is handed to
  // entry_appended at the end.
  const int mark = edit.type1_changes();
  const pugi::xml_node transaction = child_named(type1_element(edit.root()), kTransactionName);
  if (!transaction) return;
  pugi::xml_node summary = child_named(transaction, kContentSummaryName);
  // The summary as the last reading left it, but for the new entry: its
  // count need not be taken again.
  const T_T1& read = state().type1_record;
  // The count kept from reading is used only if it still describes this summary: it was read from
  // the only Type-1 element, and it already had its first category and quantity before anything is
  // added here.
  const bool as_read = summary && read.content_summary_read && read.xml_type1_elements == 1 &&
                       child_named(summary, kFirstCategoryName) && child_named(summary, kRecordQuantityName);
  if (!summary) summary = edit.add_element(transaction, table_name(kContentSummaryName));
  // The category of the first record, Type-1, heads every summary.
  if (!child_named(summary, kFirstCategoryName)) add_text_element(edit, summary, kFirstCategoryName, "1");
  pugi::xml_node entry = edit.add_element(summary, table_name(kContentEntryName));
  add_text_element(edit, edit.add_element(entry, table_name(kIdcHolderName)), kIdcName, std::to_string(idc));
  add_text_element(edit, entry, kRecordCategoryName, std::to_string(record_type));
  // For example, 3 entries found at reading give a quantity of 4 without walking the summary; in
  // any other case the entries are counted afresh.
  set_quantity(edit, summary, as_read ? static_cast<size_t>(read.content_entries_found) + 1 : count_entries(summary));
  if (as_read) edit.entry_appended(mark, record_type, idc);
}

bool RemoveContentSummaryEntry(PackageEdit& edit, int record_type, int32_t idc) {
  const pugi::xml_node summary =
      child_named(child_named(type1_element(edit.root()), kTransactionName), kContentSummaryName);
  if (!summary) return false;
  const NameId entry_name = table_name(kContentEntryName);
  pugi::xml_node removed;
  // An entry is compared only if it has both an IDC and a category. The walk stops at the first
  // match, so each call removes at most one of several duplicate entries.
  for_each_named_child(summary, [&](pugi::xml_node entry, NameId name) {
    if (match_name(name, entry_name) == NameMatch::none) return true;
    const pugi::xml_node entry_idc = child_named(child_named(entry, kIdcHolderName), kIdcName);
    const pugi::xml_node category = child_named(entry, kRecordCategoryName);
    if (!entry_idc || !category) return true;
    if (element_number(entry_idc) != idc || element_number(category) != record_type) return true;
    removed = entry;
    return false;
  });
  if (removed) edit.remove(removed);
  // The quantity is rewritten from a fresh count even when no entry matched.
  set_quantity(edit, summary, count_entries(summary));
  return static_cast<bool>(removed);
}

}  // namespace plavex
