// Record elements of the XML encoding built from element paths, for the
// reader tests.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace plavex::test {

// (path below the record element, text) pairs, in document order.
using Leaves = std::vector<std::pair<std::string, std::string>>;

// A record element named `name` whose leaves are built step by step: a step
// goes on in the last child of its name made so far, and a step written
// "+name" always starts a new sibling (repeated elements, lists).
std::string record_element(const std::string& name, const Leaves& leaves);

// The category code and IDC leaves every record element starts with.
Leaves record_head(int record_type, const std::string& idc);

// The elements of a shared field group, every part with a text of its own
// ("GEO1" .. "GEO15"), below `prefix` ("" or "biom:X/biom:Y/"): ANN, ASC and
// SOR below a record element; ORG (SRC, CON, SAN), MMS and GEO (datum code)
// below a capture detail; IMG (HLL, VLL, SLC, THPS, TVPS, CGA, BPX) below an
// image element.
Leaves group_leaves(const std::string& group, const std::string& prefix = "");
// `leaves` followed by the leaves of the groups, below `prefix`.
Leaves with_groups(Leaves leaves, std::initializer_list<const char*> groups, const std::string& prefix = "");
// What the group's row reads for those leaves: its texts joined with ", ".
std::string group_row(const std::string& group);

// A package holding a Type-1 record whose summary lists (type, IDC) for
// each record, then the records.
std::string package_of(const std::vector<std::pair<int, std::string>>& summary,
                       const std::vector<std::string>& records);

// One record of type `category` in a package: the Type-1 element whose
// summary lists it ("-" as IDC: no IDC element, listed as -1), the record
// element `name` holding `content`, then `more` records.
std::string record_package(const std::string& name, const std::string& category, const std::string& idc,
                           const std::string& content, const std::vector<std::string>& more = {});

// A refresh walk of the package as it is now (LoadRecordsFromXML after a
// load, which leaves every type in refresh mode) keeps the record objects of
// `record_type` and reads into each what a walk in create mode reads. ""
// when it does, else what differs; either way the records end read anew.
std::string refresh_differences(int record_type);

}  // namespace plavex::test
