// Reading again only what an edit of the package changed. The records come
// out exactly as a walk of the whole package (LoadRecordsFromXML) would leave
// them: the changed, added and removed record elements are read or dropped,
// the Type-1 state is read again when a Type-1 element changed (or updated in
// place when the only change was one entry appended to the content summary),
// and the counters, flags and caches are set as a walk sets them.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/records.h"

namespace plavex {

struct RecordChange {
  enum class Kind : uint8_t { changed, added, removed };
  pugi::xml_node element;  // a child of the package root (removed: no longer in it)
  int record_type;
  Kind kind;
};

struct PackageChanges {
  std::vector<RecordChange> records;  // each element once, in the order first changed
  // A Type-1 element changed, or one was added or removed.
  bool type1_changed = false;
  // The one change to Type-1 was an entry (record type, IDC) appended to the
  // content summary that was read last, with its quantity set to its entries.
  bool entry_appended = false;
  int32_t appended_type = 0;
  int32_t appended_idc = 0;
  // The edit changed highest_idc.
  bool highest_idc_changed = false;
};

// Reads what `changes` names from xml_package_document and makes it the
// records; raises, with the records as they were, when one cannot be read.
void ReloadChangedRecords(const PackageChanges& changes);

// Renders every record and the Type-1 state as text, binary data included,
// for comparing two readings of one package.
std::string describe_records();

// When xml_verify_reloads is on: walks the whole package again, from
// `highest_idc_before` (highest_idc as the edit left it, where a walk
// starts), and ends the process with both descriptions when the walk does
// not give exactly what the reload gave. The records stay the reload's.
void check_reload_against_walk(int32_t highest_idc_before);

// The record object read from a record element, or null.
RecordObject* record_of_element(pugi::xml_node element);
// The first record object of the type whose element carries `idc` (as the
// editor reads it), or null.
RecordObject* record_with_element_idc(int record_type, int32_t idc);
// The largest IDC that a record element of Types 2 to 99 carries, or -1.
int32_t largest_element_idc();

}  // namespace plavex
