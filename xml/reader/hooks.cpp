#include "xml/reader/hooks.h"

#include <algorithm>
#include <string>

#include "core/errors.h"
#include "core/state.h"
#include "core/tokenizer.h"
#include "xml/package_names.h"
#include "xml/reader/dom.h"

namespace plavex {

namespace {

// A decimal number of the document; 0 when the text is not one.
int32_t decimal(pugi::xml_node element, std::string_view separator) {
  return parse_int32(element_text(element, separator), 0);
}

}  // namespace

void read_content_summary(ReadContext& context, const ReadStep& step) {
  auto& s = state();
  T_T1& type1 = s.type1_record;
  const std::string_view separator = context.separator;
  std::string& first_category = context.member(part_member(step.code, 1, 2));
  if (const pugi::xml_node summary = context.anchor(step)) {
    if (const pugi::xml_node element = child_named(summary, kFirstCategoryName))
      first_category = element_text(element, separator);
    if (const pugi::xml_node element = child_named(summary, kRecordQuantityName))
      type1.cnt_entries_count = decimal(element, separator);
    type1.cnt_entries_record_type.assign(T_T1::kCntEntryRoom, 0);
    type1.cnt_entries_idc.assign(T_T1::kCntEntryRoom, 0);
    s.highest_idc = -1;
    // Every entry counts for the check and for highest_idc; the list keeps
    // as many as it has room for.
    int64_t found = 0;
    for (pugi::xml_node entry = child_named(summary, kContentEntryName); entry; entry = entry.next_sibling()) {
      if (!is_element_named(entry, kContentEntryName)) continue;
      const pugi::xml_node type = find_path(entry, kRecordCategoryName);
      const pugi::xml_node idc = find_path(entry, kIdcPath);
      const int32_t idc_value = idc ? decimal(idc, separator) : 0;
      if (found < static_cast<int64_t>(type1.cnt_entries_idc.size())) {
        type1.cnt_entries_record_type[found] = type ? decimal(type, separator) : 0;
        type1.cnt_entries_idc[found] = idc_value;
      }
      if (idc && idc_value > s.highest_idc) s.highest_idc = idc_value;
      ++found;
    }
    if (type1.cnt_entries_count != found)
      ReportError("Error in Field 1.003: Transaction content (CNT).\n"
                  "Content record quantity does not match number of records.\n" +
                  std::to_string(type1.cnt_entries_count) + " vs. " + std::to_string(found));
  }
  // The row lists as many entries as the summary declares, as far as the
  // list holds them; entries declared but not found read "0, 0".
  std::string cell = first_category;
  cell += separator;
  cell += std::to_string(type1.cnt_entries_count);
  const int listed = std::clamp<int32_t>(type1.cnt_entries_count, 0, static_cast<int32_t>(type1.cnt_entries_idc.size()));
  for (int i = 0; i < listed; ++i) {
    cell += separator;
    cell += std::to_string(type1.cnt_entries_record_type[i]);
    cell += separator;
    cell += std::to_string(type1.cnt_entries_idc[i]);
  }
  context.write(step.row, cell);
}

}  // namespace plavex
