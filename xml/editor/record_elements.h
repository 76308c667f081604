// Record elements of a package and the content summary of its Type-1
// element, the XML counterpart of CNT. Every edit of the package addresses
// and creates records through these, so the summary stays in step.
#pragma once

#include <cstdint>
#include <pugixml.hpp>

namespace plavex {

// The first Type-1 element (itl:PackageInformationRecord) below the root.
pugi::xml_node type1_element(pugi::xml_node root);

// The IDC a record element carries (biom:ImageReferenceIdentification/
// nc:IdentificationID as a decimal number): -1 for a text that is not one,
// kNoIdcElement when the element has none.
inline constexpr int32_t kNoIdcElement = -2;
int32_t record_element_idc(pugi::xml_node record_element);

// The first record element of the type whose IDC is `idc`, or a null node.
pugi::xml_node find_record_element(pugi::xml_node root, int record_type, int32_t idc);

// find_record_element, which when there is none reports the type's
// missing-IDC message.
pugi::xml_node FindRecordElementByIDC(pugi::xml_node root, int record_type, int32_t idc);

// Appends a record element of the type after every child of the root,
// holding its category and `idc`; highest_idc is not touched.
pugi::xml_node append_record_element(pugi::xml_node root, int record_type, int32_t idc);

// Appends a new record element of the type after every child of the root,
// holding its category and its IDC, and returns it with the IDC in `idc`.
// The IDC is one above both highest_idc (the summary's largest) and every
// IDC a record element of the package carries, so a record the summary
// does not list is never given a twin; highest_idc becomes the new IDC.
// Raises Failure, with nothing changed, when no IDC is left.
pugi::xml_node AppendNewRecordElement(pugi::xml_node root, int record_type, int32_t& idc);

// Registers a record in the content summary: one entry (IDC, then
// category) appended, and the quantity set to the number of entries. A
// summary, first category or quantity that is missing is created in the
// place a new package has it. A package without a Type-1 element or biom:Transaction keeps no
// summary: nothing is changed.
void AddContentSummaryEntry(pugi::xml_node root, int record_type, int32_t idc);

// Takes a removed record out of the content summary: the first entry whose
// IDC and category read as `idc` and `record_type` goes, and the quantity
// becomes the number of entries left. Returns whether an entry went. A
// package without a summary keeps none: nothing is created.
bool RemoveContentSummaryEntry(pugi::xml_node root, int record_type, int32_t idc);

// Sets biom:ContentRecordQuantity to the number of biom:ContentRecordSummary
// entries of `summary`, creating it after biom:ContentFirstRecordCategoryCode
// (or first) when missing. The deletion keeps the count with it too.
void update_content_quantity(pugi::xml_node summary);

}  // namespace plavex
