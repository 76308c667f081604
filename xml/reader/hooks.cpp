#include "xml/reader/hooks.h"

#include <algorithm>
#include <string>

#include "core/tokenizer.h"
#include "xml/package_names.h"

namespace plavex {

namespace {

using Index = RecordView::Index;

// A number of the document, white space around it removed; 0 when the text
// is not one.
int32_t decimal(const ReadContext& context, Index element) {
  std::string scratch;
  return parse_int32(trim_xml_space(element_text_view(context.view.node(element), context.separator, scratch)), 0);
}

}  // namespace

std::string content_summary_cell(const T_T1& type1, std::string_view first_category, std::string_view separator) {
  // The row lists as many entries as the summary declares, as far as the
  // list holds them; entries declared but not found read "0, 0".
  std::string cell(first_category);
  cell += separator;
  cell += std::to_string(type1.cnt_entries_count);
  const int listed = std::clamp<int32_t>(type1.cnt_entries_count, 0, static_cast<int32_t>(type1.cnt_entries_idc.size()));
  for (int i = 0; i < listed; ++i) {
    cell += separator;
    cell += std::to_string(type1.cnt_entries_record_type[i]);
    cell += separator;
    cell += std::to_string(type1.cnt_entries_idc[i]);
  }
  return cell;
}

void read_content_summary(ReadContext& context, const CompiledStep& step) {
  static const NameId kFirstCategory = table_name(kFirstCategoryName);
  static const NameId kQuantity = table_name(kRecordQuantityName);
  static const NameId kEntry = table_name(kContentEntryName);
  static const NameId kCategory = table_name(kRecordCategoryName);
  static const NameId kIdcHolder = table_name(kIdcHolderName);
  static const NameId kIdc = table_name(kIdcName);
  const RecordView& view = context.view;
  Type1Reading& reading = *context.type1;
  T_T1& type1 = reading.type1;
  const std::string_view separator = context.separator;
  std::string& first_category = context.member(part_member(step.step->code, 1, 2));
  if (const Index summary = context.anchor(step); summary != RecordView::kNone) {
    if (const Index element = view.child(summary, kFirstCategory); element != RecordView::kNone)
      first_category = context.text(element);
    if (const Index element = view.child(summary, kQuantity); element != RecordView::kNone)
      type1.cnt_entries_count = decimal(context, element);
    type1.cnt_entries_record_type.assign(T_T1::kCntEntryRoom, 0);
    type1.cnt_entries_idc.assign(T_T1::kCntEntryRoom, 0);
    reading.highest_idc = -1;
    // Every entry counts for the check and for the highest IDC; the list
    // keeps as many as it has room for.
    int64_t found = 0;
    for (Index entry = view.first_child(summary); entry != RecordView::kNone; entry = view.next_sibling(entry)) {
      if (!view.answers(entry, kEntry)) continue;
      const Index type = view.child(entry, kCategory);
      const Index idc = view.child(view.child(entry, kIdcHolder), kIdc);
      const int32_t idc_value = idc != RecordView::kNone ? decimal(context, idc) : 0;
      if (found < static_cast<int64_t>(type1.cnt_entries_idc.size())) {
        type1.cnt_entries_record_type[found] = type != RecordView::kNone ? decimal(context, type) : 0;
        type1.cnt_entries_idc[found] = idc_value;
      }
      if (idc != RecordView::kNone && idc_value > reading.highest_idc) reading.highest_idc = idc_value;
      ++found;
    }
    type1.content_summary_read = true;
    type1.content_entries_found = static_cast<int32_t>(std::min<int64_t>(found, INT32_MAX));
    type1.content_highest_idc = reading.highest_idc;
    if (type1.cnt_entries_count != found)
      // Kept for the walk, which reports it once every element is read.
      type1.content_summary_message = "Error in Field 1.003: Transaction content (CNT).\n"
                                      "Content record quantity does not match number of records.\n" +
                                      std::to_string(type1.cnt_entries_count) + " vs. " + std::to_string(found);
  }
  const std::string cell = content_summary_cell(type1, first_category, separator);
  context.write(step.step->row, cell);
}

}  // namespace plavex
