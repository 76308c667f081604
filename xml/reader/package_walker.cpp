#include "xml/reader/package_walker.h"

#include <pugixml.hpp>

#include "core/init.h"
#include "core/parse.h"
#include "core/state.h"
#include "xml/reader/dom.h"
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
  auto& s = state();
  for (int slot = 1; slot < kSlotCount; ++slot) {
    auto& tables = s.types[slot];
    const auto read = static_cast<size_t>(std::max(tables.record_read_counter, 0));
    if (tables.record_object_list.size() <= read) continue;
    tables.record_object_list.resize(read);
    tables.idc_index.drop();
  }
}

}  // namespace

int record_type_of_element(pugi::xml_node node) {
  for (const RecordElement& element : kRecordElements)
    if (is_element_named(node, element.name)) return element.record_type;
  return 0;
}

std::string_view record_element_name(int record_type) {
  for (const RecordElement& element : kRecordElements)
    if (element.record_type == record_type) return element.name;
  return {};
}

void LoadRecordsFromXML() {
  auto& s = state();
  s.serialized_xml_length = 0;
  ensure_initialized();
  ResetParsedRecords();
  if (s.xml_package_document) {
    for (pugi::xml_node node = s.xml_package_document->document_element().first_child(); node;
         node = node.next_sibling()) {
      const int record_type = record_type_of_element(node);
      const RecordReader* reader = record_reader(record_type);
      // Types without a reader yet are passed over like unknown elements.
      if (reader == nullptr) continue;
      read_record_element(*reader, node);
      s.of_type(record_type).record_type_present = 1;
    }
    drop_unread_objects();
  }
  SetCreateRecordObjects(0);
}

}  // namespace plavex
