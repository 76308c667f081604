// Record elements of the XML encoding built from element paths, for the
// reader tests.
#pragma once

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

// A package holding a Type-1 record whose summary lists (type, IDC) for
// each record, then the records.
std::string package_of(const std::vector<std::pair<int, std::string>>& summary,
                       const std::vector<std::string>& records);

}  // namespace plavex::test
