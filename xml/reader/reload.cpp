/*
 * Applies an edit of the XML package to the held records without walking the whole package. First,
 * every changed or added record gets a new object noted on its element, and the Type-1 state is
 * either patched with one appended content entry or read again from every Type-1 element; all of
 * this goes into copies. Only after that are the objects swapped into the per-slot lists, the
 * element index updated or dropped, the slot counters and the walk's leftover state reset, and the
 * Type-1 state moved in. A lazily built index maps elements and element IDCs to records, and an
 * optional check compares a reload with a full walk.
 */
#include "xml/reader/reload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "xml/reader/hooks.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/record_reader.h"

namespace plavex {

namespace {

// The image types whose pictures the minutiae records draw on.
bool feeds_minutiae_images(int record_type) {
  return record_type == 4 || record_type == 13 || record_type == 14 || record_type == 15 || record_type == 19 ||
         record_type == 9;
}

// The slot fills the high 32 bits and the IDC, cast to unsigned, fills the low ones, so a negative
// IDC cannot spill into the slot: slot 2 with IDC -1 gives 0x2FFFFFFFF.
int64_t idc_key(int slot, int32_t idc) { return static_cast<int64_t>(slot) << 32 | static_cast<uint32_t>(idc); }

// Both maps keep the first record in list order for a repeated key, by_element through emplace and
// the IDC map through try_emplace.
void build_index(XmlRecordIndex& index) {
  index = XmlRecordIndex{};
  const auto& s = state();
  for (int slot = 1; slot < kSlotCount; ++slot) {
    for (const auto& record : s.types[slot].record_object_list) {
      index.by_element.emplace(record->xml_element, record.get());
      index.first_by_element_idc.try_emplace(idc_key(slot, record->xml_element_idc), record.get());
      index.largest_element_idc = std::max(index.largest_element_idc, record->xml_element_idc);
    }
  }
  index.built = true;
}

// Built on the first look-up after update_index clears `built`.
XmlRecordIndex& record_index() {
  XmlRecordIndex& index = state().xml_record_index;
  if (!index.built) build_index(index);
  return index;
}

// The reading a change leaves: the new object of a changed or added record,
// and the object it replaces or removes.
struct ReadRecord {
  const RecordChange* change = nullptr;
  // Holding the replaced or removed object here keeps it alive until the reload returns, so
  // update_index can still read read.old.
  std::unique_ptr<RecordObject> object;  // once in place: the object that went, if any
  RecordObject* old = nullptr;
  RecordObject* replacement = nullptr;
};

// A Type-1 state read anew or updated.
struct Type1State {
  T_T1 record;
  StringTable table;
  int32_t highest_idc;
};

int cnt_row() {
  // Computed once: the row of the Type-1 step whose hook is read_content_summary, or 0 when no
  // step has it.
  static const int row = [] {
    for (const CompiledStep& step : compiled_reader(*record_reader(1)).steps)
      if (step.step->hook == read_content_summary) return step.step->row;
    return 0;
  }();
  return row;
}

// Reads into a fresh record and a copy of the held table with its values cleared, so a raise from
// read_type1_element leaves the held state as it was. Only root children of record type 1 are
// read, and each one is counted in xml_type1_elements.
Type1State read_type1_anew(pugi::xml_node root, NamespaceScope& scope, RecordView& view) {
  auto& s = state();
  Type1State type1{T_T1{}, s.type1_field_table, s.highest_idc};
  type1.table.clear_values();
  const RecordReader& reader = *record_reader(1);
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element || record_type_at(node, scope) != 1) continue;
    ++type1.record.xml_type1_elements;
    Type1Reading reading{type1.record, type1.highest_idc};
    read_type1_element(reader, node, {scope, view}, reading, type1.table);
    type1.highest_idc = reading.highest_idc;
  }
  return type1;
}

// What reading the content summary again gives once one entry was appended
// to it and its quantity set to the number of its entries.
Type1State read_type1_with_entry(int32_t record_type, int32_t idc) {
  auto& s = state();
  Type1State type1{s.type1_record, s.type1_field_table, s.highest_idc};
  T_T1& record = type1.record;
  // The entry goes to index `found`, the number of entries already read; past the end of the
  // arrays it is only counted.
  const int32_t found = record.content_entries_found;
  if (found < static_cast<int32_t>(record.cnt_entries_idc.size())) {
    record.cnt_entries_record_type[found] = record_type;
    record.cnt_entries_idc[found] = idc;
  }
  // Entries found and quantity are both set to the new total, so they agree, and the summary
  // message is cleared.
  record.content_entries_found = record.cnt_entries_count = found + 1;
  record.content_highest_idc = std::max(record.content_highest_idc, idc);
  record.content_summary_message.clear();
  type1.highest_idc = record.content_highest_idc;
  std::string_view first_category;
  // The last text kept under the first of the two CNT parts gives the category for the rebuilt
  // cell.
  for (const auto& [name, value] : record.xml_texts)
    if (name == part_member("CNT", 1, 2)) first_category = value;
  type1.table.set_cell(1, cnt_row(), content_summary_cell(record, first_category, s.xml_value_separator));
  return type1;
}

size_t position_of(const std::vector<std::unique_ptr<RecordObject>>& list, const RecordObject* record) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& held) { return held.get() == record; });
  return static_cast<size_t>(it - list.begin());
}

// Keeps the editor's index in step with the records a reload replaced and
// added; drops it where that would cost a walk (a record removed, or its
// element's IDC changed).
void update_index(const std::vector<ReadRecord>& records) noexcept {
  XmlRecordIndex& index = state().xml_record_index;
  // An index not yet built is built from the lists on its next use, so it needs no update here.
  if (!index.built) return;
  try {
    for (const ReadRecord& read : records) {
      auto& first = index.first_by_element_idc;
      const int slot = RecordTypeSlot(read.change->record_type);
      if (read.old) {
        // A removed record, or a replacement whose element IDC differs, would need its IDC key
        // searched again, so the whole index is dropped instead.
        if (!read.replacement || read.replacement->xml_element_idc != read.old->xml_element_idc) {
          index.built = false;
          return;
        }
        // The IDC entry is moved to the replacement only when the old record was the first for its
        // key. The element key stays the same, because the replacement was noted on the element
        // the old record was found by.
        if (const auto it = first.find(idc_key(slot, read.old->xml_element_idc)); it != first.end() && it->second == read.old)
          it->second = read.replacement;
        index.by_element.find(read.old->xml_element)->second = read.replacement;
      } else if (read.replacement) {
        index.by_element.emplace(read.replacement->xml_element, read.replacement);
        first.try_emplace(idc_key(slot, read.replacement->xml_element_idc), read.replacement);
        index.largest_element_idc = std::max(index.largest_element_idc, read.replacement->xml_element_idc);
      }
    }
  } catch (...) {
    // A failed insertion can leave the maps partly updated, so the index is dropped and rebuilt on
    // its next use.
    index.built = false;
  }
}

// Sets what a walk leaves behind it whatever it read.
void reset_after_walk() noexcept {
  auto& s = state();
  s.last_parsed_idc.clear();
  s.bytes_read_past_length = 0;
  s.try_to_decode_binary_field = 1;
  s.transaction.position_in_buffer = 0;
  s.records_end = -1;
  s.binary_field_cache = BinaryFieldCache{};
  s.exported_txt_fields.record_type = s.exported_txt_fields.idc = -1;
  s.exported_txt_fields.text.clear();
  s.serialized_xml_length = 0;
  SetCreateRecordObjects(0);
}

void append_table(const StringTable& table, std::string& text) {
  for (const auto& [row, value] : table.written_values()) {
    text += std::to_string(row);
    text += '=';
    text += value;
    text += '\n';
  }
}

}  // namespace

void ReloadChangedRecords(const PackageChanges& changes) {
  auto& s = state();
  const pugi::xml_node root = s.xml_package_document->document_element();
  NamespaceScope scope;
  scope.declare(root);
  RecordView view;

  // Everything is read before anything of the records changes.
  std::vector<ReadRecord> records;
  records.reserve(changes.records.size());
  std::array<size_t, kSlotCount> added{};
  for (const RecordChange& change : changes.records) {
    const RecordReader* reader = record_reader(change.record_type);
    // Type-1 goes through the Type-1 state below, and types without a reader are left as they are.
    if (reader == nullptr || change.record_type == 1) continue;
    ReadRecord& read = records.emplace_back();
    read.change = &change;
    if (change.kind != RecordChange::Kind::added) read.old = record_of_element(change.element);
    if (change.kind == RecordChange::Kind::removed) continue;
    read.object = new_xml_record_object(*reader);
    note_record_element(*read.object, change.element, scope);
    // A changed record whose element is not in the index counts as added, which matches the
    // push_back it gets below.
    if (!read.old) ++added[RecordTypeSlot(change.record_type)];
  }
  for (int slot = 1; slot < kSlotCount; ++slot) {
    auto& list = s.types[slot].record_object_list;
    // Room is reserved now so that push_back cannot allocate in the phase below, which must not
    // fail.
    if (added[slot] > 0) list.reserve(list.size() + added[slot]);
  }
  const T_T1& held = s.type1_record;
  // The summary is patched only when the edit did nothing to Type-1 except append an entry, there
  // is a single Type-1 element, and its summary was read. Otherwise Type-1 is read again when it
  // changed, when an entry was appended, or when the highest IDC changed after a summary read; in
  // every other case it is left alone.
  const bool append_only = changes.entry_appended && !changes.type1_changed && held.xml_type1_elements == 1 &&
                           held.content_summary_read;
  std::optional<Type1State> type1;
  if (append_only)
    type1 = read_type1_with_entry(changes.appended_type, changes.appended_idc);
  else if (changes.type1_changed || changes.entry_appended || (changes.highest_idc_changed && held.content_summary_read))
    type1 = read_type1_anew(root, scope, view);

  // From here on nothing can fail.
  std::array<bool, kSlotCount> touched{};
  for (ReadRecord& read : records) {
    const int slot = RecordTypeSlot(read.change->record_type);
    auto& list = s.types[slot].record_object_list;
    touched[slot] = true;
    // There are three cases. An old record found with a new object is swapped in place, keeping
    // its position. An old record found with no object is erased, and its object moves into `read`
    // to stay alive. A record not found in the list has its object appended and `old` cleared, so
    // update_index treats it as added.
    const size_t position = read.old ? position_of(list, read.old) : list.size();
    if (position < list.size() && read.object) {
      list[position].swap(read.object);
      read.replacement = list[position].get();
    } else if (position < list.size()) {
      read.object = std::move(list[position]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
    } else if (read.object) {
      read.old = nullptr;
      list.push_back(std::move(read.object));
      read.replacement = list.back().get();
    }
  }
  update_index(records);
  for (int slot = 1; slot < kSlotCount; ++slot) {
    if (!touched[slot]) continue;
    RecordTypeTables& tables = s.types[slot];
    // Each touched slot is left as a walk would leave it: the counter is the list's size, the
    // current record is the last one, and the IDC index is dropped.
    tables.record_type_present = tables.record_object_list.empty() ? 0 : 1;
    tables.record_read_counter = static_cast<int32_t>(tables.record_object_list.size());
    tables.current_record_object = tables.record_object_list.empty() ? nullptr : tables.record_object_list.back().get();
    tables.idc_index.drop();
    tables.images_decoded = 0;
    // When slot + 1 is one of the image types in feeds_minutiae_images, the decoded flag of type 9
    // is reset too.
    if (feeds_minutiae_images(slot + 1)) s.of_type(9).images_decoded = 0;
  }
  if (type1) {
    s.types[0].record_type_present = type1->record.xml_type1_elements > 0 ? 1 : 0;
    s.type1_record = std::move(type1->record);
    s.type1_field_table = std::move(type1->table);
    s.highest_idc = type1->highest_idc;
  }
  reset_after_walk();
  // The message is reported after every change is in place; any exception from ReportError is
  // swallowed so that it does not leave the reload.
  if (!s.type1_record.content_summary_message.empty()) {
    try {
      ReportError(s.type1_record.content_summary_message);
    } catch (...) {
    }
  }
}

// Runs only when reloads are verified. It describes the reloaded state, moves the set-aside
// document and transaction into the state, restores the highest IDC from before the edit and walks
// the package. It then hands the document and transaction back through restore_transaction and
// restores the error message. If the two descriptions differ, both are printed and the process
// aborts.
void check_reload_against_walk(int32_t highest_idc_before) {
  auto& s = state();
  if (!s.xml_verify_reloads) return;
  const std::string reloaded = describe_records() + "message " + std::string(s.last_error_message.view());
  const std::string message(s.last_error_message.view());
  TransactionState reload = set_aside_transaction();
  s.xml_package_document = std::move(reload.xml_package_document);
  s.transaction = std::move(reload.transaction);
  s.highest_idc = highest_idc_before;
  SetCreateRecordObjects(1);
  LoadRecordsFromXML();
  const std::string walked = describe_records() + "message " + std::string(s.last_error_message.view());
  reload.xml_package_document = std::move(s.xml_package_document);
  reload.transaction = std::move(s.transaction);
  restore_transaction(std::move(reload));
  s.last_error_message = message;
  if (walked == reloaded) return;
  std::fprintf(stderr, "The reload of an XML edit differs from a walk of the package.\n--- reload\n%s\n--- walk\n%s\n",
               reloaded.c_str(), walked.c_str());
  std::abort();
}

RecordObject* record_of_element(pugi::xml_node element) {
  const auto& by_element = record_index().by_element;
  const auto it = by_element.find(element.internal_object());
  return it == by_element.end() ? nullptr : it->second;
}

RecordObject* record_with_element_idc(int record_type, int32_t idc) {
  const int slot = RecordTypeSlot(record_type);
  // Slots below 1 are never indexed, so they answer null. Otherwise the answer is the first record
  // in list order with that element IDC.
  if (slot < 1) return nullptr;
  const auto& first = record_index().first_by_element_idc;
  const auto it = first.find(idc_key(slot, idc));
  return it == first.end() ? nullptr : it->second;
}

int32_t largest_element_idc() { return record_index().largest_element_idc; }

// The description forces every pending record to be read and appends its binary data raw, so two
// states compare equal only when their fields, texts and bytes do. Slots with no records that are
// not marked present are left out.
std::string describe_records() {
  auto& s = state();
  std::string text = "highest " + std::to_string(s.highest_idc) + " decode " +
                     std::to_string(s.try_to_decode_binary_field) + "\nType-1 present " +
                     std::to_string(s.types[0].record_type_present) + " elements " +
                     std::to_string(s.type1_record.xml_type1_elements) + " count " +
                     std::to_string(s.type1_record.cnt_entries_count) + " found " +
                     std::to_string(s.type1_record.content_entries_found) + " message " +
                     s.type1_record.content_summary_message + "\n";
  append_table(s.type1_field_table, text);
  for (const auto& [name, value] : s.type1_record.xml_texts) text += std::string(name) + ":" + value + "\n";
  for (int slot = 1; slot < kSlotCount; ++slot) {
    const RecordTypeTables& tables = s.types[slot];
    if (tables.record_object_list.empty() && tables.record_type_present == 0) continue;
    text += "slot " + std::to_string(slot) + " present " + std::to_string(tables.record_type_present) + " read " +
            std::to_string(tables.record_read_counter) + " current " +
            std::to_string(position_of(tables.record_object_list, tables.current_record_object)) + " mode " +
            std::to_string(tables.create_record_objects) + "\n";
    for (const auto& record : tables.record_object_list) {
      read_pending_record(*record);
      text += "record " + std::string(record->IDC.view()) + " element-idc " + std::to_string(record->xml_element_idc) +
              " length " + std::to_string(record->record_length) + "\n";
      append_table(record->field_table, text);
      for (const auto& [name, value] : record->named_texts()) text += std::string(name) + ":" + std::string(value.view()) + "\n";
      const std::span<const uint8_t> data = record->binary();
      text += "data " + std::string(record->binary_data ? "held " : "none ") + std::to_string(data.size()) + " ";
      text.append(reinterpret_cast<const char*>(data.data()), data.size());
      text += "\n";
    }
  }
  return text;
}

}  // namespace plavex
