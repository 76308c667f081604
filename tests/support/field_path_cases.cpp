/*
 * Runs the cases for XML field paths: each builds a fresh XML transaction with one empty record
 * and inserts a value. It then compares the record element, printed compactly, with one built from
 * the expected leaves. The expected element is reordered to the schemas' content model, so the
 * comparison does not depend on the order the leaves are listed in.
 */
#include "support/field_path_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <pugixml.hpp>
#include <sstream>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "xml/names.h"
#include "xml/reader/package_walker.h"

namespace plavex::test {

namespace {

// format_raw with no indent prints no whitespace between elements, so two texts match only when
// their elements and values are the same.
std::string compact(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// Puts the children of every element below `element` in the order of the
// schemas' content model, as the editor places them; elements the model
// gives no place keep theirs, after the placed ones.
void order_as_the_schemas_do(pugi::xml_node element) {
  std::vector<std::pair<int, pugi::xml_node>> children;
  const NameId parent = name_of(element);
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const int position = child_position(parent, name_of(child));
    // Elements with no place in the model get INT_MAX, so the stable sort puts them after the
    // placed ones and keeps their original order.
    children.emplace_back(position < 0 ? INT_MAX : position, child);
    order_as_the_schemas_do(child);
  }
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Each append_move sends a child to the end, so appending in sorted order leaves the elements in
  // that order. Non-element nodes stay ahead of them.
  for (const auto& [position, child] : children) element.append_move(child);
}

}  // namespace

void new_transaction_with_record(int type) {
  SetAnsiNistItlVersion(2011, 1);
  // A failed ASSERT here returns only from this helper, so the calling case still runs and fails
  // on its own checks.
  ASSERT_EQ(CreateNewNISTFile(), 1) << last_error();
  // A field number that no table has: the record is created empty.
  ASSERT_EQ(InsertRecordTxtField(type, -1, 0, nullptr, "v"), 0) << last_error();
}

std::string record_element_text(int type) {
  const pugi::xml_node root = state().xml_package_document->document_element();
  // child() returns the first element with that name, so only the first record of this type is
  // compared.
  const pugi::xml_node record = root.child(std::string(record_element_name(type)).c_str());
  return record ? compact(record) : "<none>";
}

std::string expected_record_text(int type, const Leaves& leaves) {
  // The IDC "0" matches the record that new_transaction_with_record creates.
  Leaves all = record_head(type, "0");
  all.insert(all.end(), leaves.begin(), leaves.end());
  pugi::xml_document document;
  const std::string text = record_element(std::string(record_element_name(type)), all);
  // This uses EXPECT because ASSERT cannot return from a function that returns a string.
  EXPECT_TRUE(document.load_string(text.c_str()));
  order_as_the_schemas_do(document.document_element());
  return compact(document.document_element());
}

void expect_field_paths(int type, std::span<const FieldPathCase> cases) {
  for (const FieldPathCase& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(type) + ": " + c.name);
    new_transaction_with_record(type);
    const Bytes before = transaction_bytes();
    EXPECT_EQ(InsertRecordTxtField(type, 0, c.number, c.mnemonic, "v"), 0);
    // With no path, the insert must leave the transaction's bytes exactly as they were.
    if (c.path.empty()) {
      EXPECT_EQ(transaction_bytes(), before);
    } else {
      EXPECT_EQ(record_element_text(type), expected_record_text(type, {{c.path, "v"}}));
    }
  }
  // The second argument 0 restores the setting that XmlFieldPaths' TearDown also restores.
  SetAnsiNistItlVersion(2011, 0);
}

}  // namespace plavex::test
