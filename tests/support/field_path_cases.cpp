#include "support/field_path_cases.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "xml/reader/package_walker.h"

namespace plavex::test {

namespace {

std::string compact(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

void new_transaction_with_record(int type) {
  SetAnsiNistItlVersion(2011, 1);
  ASSERT_EQ(CreateNewNISTFile(), 1) << last_error();
  // A field number that no table has: the record is created empty.
  ASSERT_EQ(InsertRecordTxtField(type, -1, 0, nullptr, "v"), 0) << last_error();
}

std::string record_element_text(int type) {
  const pugi::xml_node root = state().xml_package_document->document_element();
  const pugi::xml_node record = root.child(std::string(record_element_name(type)).c_str());
  return record ? compact(record) : "<none>";
}

std::string expected_record_text(int type, const Leaves& leaves) {
  Leaves all = record_head(type, "0");
  all.insert(all.end(), leaves.begin(), leaves.end());
  pugi::xml_document document;
  const std::string text = record_element(std::string(record_element_name(type)), all);
  EXPECT_TRUE(document.load_string(text.c_str()));
  return compact(document.document_element());
}

void expect_field_paths(int type, std::span<const FieldPathCase> cases) {
  for (const FieldPathCase& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(type) + ": " + c.name);
    new_transaction_with_record(type);
    const Bytes before = transaction_bytes();
    EXPECT_EQ(InsertRecordTxtField(type, 0, c.number, c.mnemonic, "v"), 0);
    if (c.path.empty()) {
      EXPECT_EQ(transaction_bytes(), before);
    } else {
      EXPECT_EQ(record_element_text(type), expected_record_text(type, {{c.path, "v"}}));
    }
  }
  SetAnsiNistItlVersion(2011, 0);
}

}  // namespace plavex::test
