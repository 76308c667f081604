/*
 * Walks the XML package root and turns each record element into record state. Each name is
 * resolved through the namespace declarations in scope and matched against the record element
 * table to get a type and its reader. Type-1 elements are read at once into the shared Type-1
 * record. Every other element is only noted on a record object for later reading. In refresh mode,
 * objects are reused by position through each type's read counter, and objects beyond what the
 * walk reached are dropped at the end.
 */
#include "xml/reader/package_walker.h"

#include <algorithm>
#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "core/errors.h"
#include "core/init.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "xml/names.h"
#include "xml/reader/record_reader.h"

namespace plavex {

namespace {

struct RecordElement {
  std::string_view name;
  int record_type;
};

// The record elements, in the order in which a name is matched.
constexpr RecordElement kRecordElements[] = {
    {"itl:PackageInformationRecord", 1},
    {"itl:PackageDescriptiveTextRecord", 2},
    {"itl:PackageLowResolutionGrayscaleImageRecord", 3},
    {"itl:PackageHighResolutionGrayscaleImageRecord", 4},
    {"itl:PackageLowResolutionBinaryImageRecord", 5},
    {"itl:PackageHighResolutionBinaryImageRecord", 6},
    {"itl:PackageUserDefinedImageRecord", 7},
    {"itl:PackageSignatureImageRecord", 8},
    {"itl:PackageMinutiaeRecord", 9},
    {"itl:PackageFacialAndSMTImageRecord", 10},
    {"itl:PackageVoiceDataRecord", 11},
    {"itl:PackageForensicDentalDataRecord", 12},
    {"itl:PackageLatentImageRecord", 13},
    {"itl:PackageFingerprintImageRecord", 14},
    {"itl:PackagePalmprintImageRecord", 15},
    {"itl:PackageUserDefinedTestingImageRecord", 16},
    {"itl:PackageIrisImageRecord", 17},
    {"itl:PackageDNARecord", 18},
    {"itl:PackagePlantarImageRecord", 19},
    {"itl:PackageSourceRepresentationRecord", 20},
    {"itl:PackageAssociatedContextRecord", 21},
    {"itl:PackageNonPhotographicImageryRecord", 22},
    {"itl:PackageInformationAssuranceRecord", 98},
    {"itl:PackageCBEFFBiometricDataRecord", 99},
};

// A refreshed list keeps objects only for the elements the walk read.
void drop_unread_objects() {
  // Slot 0 is skipped, and a negative read counter counts as 0, which empties that type's list.
  // Only a list longer than the count is cut, and its IDC index is dropped with it.
  auto& s = state();
  for (int slot = 1; slot < kSlotCount; ++slot) {
    auto& tables = s.types[slot];
    const auto read = static_cast<size_t>(std::max(tables.record_read_counter, 0));
    if (tables.record_object_list.size() <= read) continue;
    tables.record_object_list.resize(read);
    tables.idc_index.drop();
  }
}

// The object a record element is noted in: a new one in create mode; in
// refresh mode the one the type's list holds at its read counter, or past
// the list's end a new one, whose type's images are then due again.
RecordObject& open_xml_record(int record_type, std::unique_ptr<RecordObject>& created) {
  // create_record_objects == 1 is create mode. In refresh mode with a read counter of 2, a list of
  // two objects yields a new object and clears images_decoded, while a list of three reuses the
  // third. A new object is owned by `created`, not by the list. The IDC index is dropped in every
  // case.
  auto& tables = state().of_type(record_type);
  const auto position = static_cast<size_t>(std::max(tables.record_read_counter, 0));
  RecordObject* record = nullptr;
  if (tables.create_record_objects == 1 || position >= tables.record_object_list.size()) {
    if (tables.create_record_objects != 1) tables.images_decoded = 0;
    created = make_record_object(record_type);
    record = created.get();
  } else {
    record = tables.record_object_list[position].get();
  }
  tables.idc_index.drop();
  tables.current_record_object = record;
  return *record;
}

}  // namespace

// The names are resolved into NameIds once, on the first call. Matching follows table order, so
// the earliest entry that match_name accepts wins, and an unknown name gives 0.
int record_type_of_name(NameId name) {
  static const std::vector<std::pair<NameId, int>> kNames = [] {
    std::vector<std::pair<NameId, int>> names;
    for (const RecordElement& element : kRecordElements) names.emplace_back(table_name(element.name), element.record_type);
    return names;
  }();
  for (const auto& [record_name, record_type] : kNames)
    if (match_name(name, record_name) != NameMatch::none) return record_type;
  return 0;
}

int record_type_of_element(pugi::xml_node node) { return record_type_of_name(name_of(node)); }

std::string_view record_element_name(int record_type) {
  for (const RecordElement& element : kRecordElements)
    if (element.record_type == record_type) return element.name;
  return {};
}

// The element's own declarations are added only when it has attributes. Truncating to the outer
// size then returns `scope` to the state it arrived in.
int record_type_at(pugi::xml_node element, NamespaceScope& scope) {
  const size_t outer = scope.size();
  if (element.first_attribute()) scope.declare(element);
  const NameId name = scope.resolve(element.name());
  scope.truncate(outer);
  return record_type_of_name(name);
}

// Registers the pending-record reader and resets the parsed records. Without a package document
// nothing is walked, but every type is still left in refresh mode.
void LoadRecordsFromXML() {
  auto& s = state();
  set_pending_record_reader(read_pending_xml_record);
  s.serialized_xml_length = 0;
  ensure_initialized();
  ResetParsedRecords();
  if (s.xml_package_document) {
    const pugi::xml_node root = s.xml_package_document->document_element();
    NamespaceScope scope;
    scope.declare(root);
    RecordView view;  // Type-1 is read at once: its content summary is checked
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
      // Text, comments and processing instructions between the records are skipped.
      if (node.type() != pugi::node_element) continue;
      const int record_type = record_type_at(node, scope);
      const RecordReader* reader = record_reader(record_type);
      // Types without a reader are passed over like unknown elements.
      if (reader == nullptr) continue;
      // Type-1 counts its elements and carries the highest IDC seen from one read to the next.
      if (record_type == 1) {
        ++s.type1_record.xml_type1_elements;
        Type1Reading reading{s.type1_record, s.highest_idc};
        read_type1_element(*reader, node, {scope, view}, reading, s.type1_field_table);
        s.highest_idc = reading.highest_idc;
      } else {
        // `created` holds an object only when open_xml_record made one, and complete_record_object
        // receives it either way.
        std::unique_ptr<RecordObject> created;
        note_record_element(open_xml_record(record_type, created), node, scope);
        complete_record_object(record_type, created);
      }
      s.of_type(record_type).record_type_present = 1;
    }
    // This runs after the whole walk, so that refreshed types keep only the objects this walk
    // reached.
    drop_unread_objects();
    if (!s.type1_record.content_summary_message.empty()) ReportError(s.type1_record.content_summary_message);
  }
  SetCreateRecordObjects(0);
}

}  // namespace plavex
