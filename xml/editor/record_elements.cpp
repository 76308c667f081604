#include "xml/editor/record_elements.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/state.h"
#include "core/tokenizer.h"
#include "xml/package_names.h"
#include "xml/reader/dom.h"
#include "xml/reader/package_walker.h"

namespace plavex {

namespace {

void set_text(pugi::xml_node element, const std::string& text) {
  while (pugi::xml_node child = element.first_child()) element.remove_child(child);
  element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

pugi::xml_node append_text_element(pugi::xml_node parent, std::string_view name, const std::string& text) {
  pugi::xml_node element = parent.append_child(std::string(name).c_str());
  set_text(element, text);
  return element;
}

// A new child `name` placed as a new package orders it: after the last
// child named in `preceding`, or first when there is none.
pugi::xml_node insert_in_package_order(pugi::xml_node parent, std::string_view name,
                                       std::initializer_list<std::string_view> preceding) {
  pugi::xml_node after;
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    for (std::string_view earlier : preceding)
      if (is_element_named(child, earlier)) after = child;
  const std::string text(name);
  return after ? parent.insert_child_after(text.c_str(), after) : parent.prepend_child(text.c_str());
}

// The largest IDC any record element of the package carries, or -1.
int32_t largest_element_idc(pugi::xml_node root) {
  int32_t largest = -1;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (record_type_of_element(child) < 2) continue;
    largest = std::max(largest, record_element_idc(child));
  }
  return largest;
}

}  // namespace

pugi::xml_node type1_element(pugi::xml_node root) { return child_named(root, kType1ElementName); }

int32_t record_element_idc(pugi::xml_node record_element) {
  const pugi::xml_node idc = child_named(child_named(record_element, kIdcHolderName), kIdcName);
  if (!idc) return kNoIdcElement;
  return parse_int32(element_text(idc, ""), -1);
}

pugi::xml_node find_record_element(pugi::xml_node root, int record_type, int32_t idc) {
  const std::string_view name = record_element_name(record_type);
  for (pugi::xml_node child = child_named(root, name); child; child = child.next_sibling())
    if (is_element_named(child, name) && record_element_idc(child) == idc) return child;
  return {};
}

pugi::xml_node FindRecordElementByIDC(pugi::xml_node root, int record_type, int32_t idc) {
  const pugi::xml_node record = find_record_element(root, record_type, idc);
  if (!record) ReportError(missing_idc_message(record_type, idc));
  return record;
}

pugi::xml_node append_record_element(pugi::xml_node root, int record_type, int32_t idc) {
  pugi::xml_node record = root.append_child(std::string(record_element_name(record_type)).c_str());
  append_text_element(record, kRecordCategoryName, std::to_string(record_type));
  append_text_element(record.append_child(std::string(kIdcHolderName).c_str()), kIdcName, std::to_string(idc));
  return record;
}

pugi::xml_node AppendNewRecordElement(pugi::xml_node root, int record_type, int32_t& idc) {
  auto& s = state();
  const int32_t largest = std::max(s.highest_idc, largest_element_idc(root));
  if (largest == INT32_MAX) throw Failure("Error: no IDC is left for a new record.\nUnable to Insert Record");
  idc = largest + 1;
  s.highest_idc = idc;
  return append_record_element(root, record_type, idc);
}

void update_content_quantity(pugi::xml_node summary) {
  int32_t entries = 0;
  for (pugi::xml_node child = summary.first_child(); child; child = child.next_sibling())
    entries += is_element_named(child, kContentEntryName) ? 1 : 0;
  pugi::xml_node quantity = child_named(summary, kRecordQuantityName);
  if (!quantity) quantity = insert_in_package_order(summary, kRecordQuantityName, {kFirstCategoryName});
  set_text(quantity, std::to_string(entries));
}

void AddContentSummaryEntry(pugi::xml_node root, int record_type, int32_t idc) {
  const pugi::xml_node transaction = child_named(type1_element(root), kTransactionName);
  if (!transaction) return;
  pugi::xml_node summary = child_named(transaction, kContentSummaryName);
  if (!summary)
    summary = insert_in_package_order(transaction, kContentSummaryName,
                                      {"biom:TransactionMajorVersionValue", "biom:TransactionMinorVersionValue"});
  // The category of the first record, Type-1, heads every summary.
  if (!child_named(summary, kFirstCategoryName))
    set_text(summary.prepend_child(std::string(kFirstCategoryName).c_str()), "1");
  pugi::xml_node entry = summary.append_child(std::string(kContentEntryName).c_str());
  append_text_element(entry.append_child(std::string(kIdcHolderName).c_str()), kIdcName, std::to_string(idc));
  append_text_element(entry, kRecordCategoryName, std::to_string(record_type));
  update_content_quantity(summary);
}

bool RemoveContentSummaryEntry(pugi::xml_node root, int record_type, int32_t idc) {
  pugi::xml_node summary = child_named(child_named(type1_element(root), kTransactionName), kContentSummaryName);
  if (!summary) return false;
  bool removed = false;
  for (pugi::xml_node entry = child_named(summary, kContentEntryName); entry; entry = entry.next_sibling()) {
    if (!is_element_named(entry, kContentEntryName)) continue;
    const pugi::xml_node entry_idc = child_named(child_named(entry, kIdcHolderName), kIdcName);
    const pugi::xml_node category = child_named(entry, kRecordCategoryName);
    if (!entry_idc || !category) continue;
    if (parse_int32(element_text(entry_idc, ""), -1) != idc ||
        parse_int32(element_text(category, ""), -1) != record_type)
      continue;
    summary.remove_child(entry);
    removed = true;
    break;
  }
  update_content_quantity(summary);
  return removed;
}

}  // namespace plavex
