// Record elements of a package and the content summary of its Type-1
// element, the XML counterpart of CNT. Every edit of the package addresses
// and creates records through these, so the summary stays in step.
#pragma once

#include <cstdint>
#include <pugixml.hpp>

#include "xml/editor/package_edit.h"

namespace plavex {

// The first Type-1 element (itl:PackageInformationRecord) below the root.
pugi::xml_node type1_element(pugi::xml_node root);

// The number an element holds, white space around it removed; -1 when its
// text is not one.
int32_t element_number(pugi::xml_node element);

// The first record element of the type whose IDC is `idc` (as its
// biom:ImageReferenceIdentification/nc:IdentificationID reads), or a null
// node.
pugi::xml_node find_record_element(int record_type, int32_t idc);

// find_record_element, which when there is none reports the type's
// missing-IDC message.
pugi::xml_node FindRecordElementByIDC(int record_type, int32_t idc);

// A new record element of the type (after the records of its type, or
// where the package's content model puts it), holding its category and
// `idc`; highest_idc is not touched.
pugi::xml_node append_record_element(PackageEdit& edit, int record_type, int32_t idc);

// A new record element of the type, as append_record_element makes it, with
// its IDC in `idc`: one above both highest_idc (the summary's largest) and
// every IDC a record element of the package carries, so a record the
// summary does not list is never given a twin; highest_idc becomes the new
// IDC. Raises Failure, with nothing changed, when no IDC is left.
pugi::xml_node AppendNewRecordElement(PackageEdit& edit, int record_type, int32_t& idc);

// Registers a record in the content summary: one entry (IDC, then
// category) appended, and the quantity set to the number of entries. A
// summary, first category or quantity that is missing is created where the
// content model puts it. A package without a Type-1 element or
// biom:Transaction keeps no summary: nothing is changed.
void AddContentSummaryEntry(PackageEdit& edit, int record_type, int32_t idc);

// Takes a removed record out of the content summary: the first entry whose
// IDC and category read as `idc` and `record_type` goes, and the quantity
// becomes the number of entries left. Returns whether an entry went. A
// package without a summary keeps none: nothing is created.
bool RemoveContentSummaryEntry(PackageEdit& edit, int record_type, int32_t idc);

}  // namespace plavex
