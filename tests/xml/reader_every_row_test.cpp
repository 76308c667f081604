// Every row of a reading table reads its own element: a record element is
// generated from the type's table with an element at every path the table
// reads, each holding its own text, and every row must show exactly the
// texts of its own elements (all other rows empty), also after a refresh
// walk. The paths themselves are checked against the format by hand in
// reader_tables_test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/nist_builder.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/hooks.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

std::string_view first_alternative(std::string_view path) { return path.substr(0, path.find('|')); }

std::string joined_path(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  return std::string(a) + "/" + std::string(b);
}

// The element path of a part: the first alternative, for a list
// ("p/name*q") the path of its one entry's item, and for a later element of
// a name ("name[2]") a new sibling ("+name").
std::string part_path(std::string_view part) {
  std::string path;
  for (char c : first_alternative(part))
    if (c != '!') path += c == '*' ? '/' : c;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (size_t bracket; (bracket = path.find('[')) != std::string::npos;) {
    const size_t step = path.rfind('/', bracket);
    path.erase(bracket, path.find(']', bracket) - bracket + 1);
    path.insert(step == std::string::npos ? 0 : step + 1, "+");
  }
  return path;
}

class Filler {
 public:
  explicit Filler(const RecordReader& reader) : reader_(reader) {}

  // Leaves and expected rows for every step of the table.
  void fill(std::span<const ReadStep> steps) {
    for (const ReadStep& step : steps) {
      if (step.action == Action::group) {
        fill(step.group);
        continue;
      }
      const std::string base = joined_path(scope_path(step.scope), first_alternative(step.anchor));
      switch (step.action) {
        case Action::user_defined:
          for (int i = 0; i < 3; ++i) add_row(step.row + i, {{"+" + std::string(step.parts), ""}});
          break;
        case Action::payload:
          leaves.emplace_back(joined_path(scope_path(step.scope), first_alternative(step.parts)), "AAEC");
          payload = true;
          break;
        case Action::hook:
          if (step.hook == &read_cross_reference_list) {
            add_row(step.row, {{joined_path(base, step.parts) + "/nc:IdentificationID", ""}});
            break;
          }
          // A polygon without vertices reads its text: the join of its parts.
          ASSERT_EQ(step.hook, &read_polygon_join) << "a hook this test does not know";
          [[fallthrough]];
        default: {
          std::vector<std::pair<std::string, std::string>> parts;
          std::string_view rest = step.parts;
          while (true) {
            const size_t semicolon = rest.find(';');
            parts.emplace_back(joined_path(base, part_path(rest.substr(0, semicolon))), "");
            if (semicolon == std::string_view::npos) break;
            rest.remove_prefix(semicolon + 1);
          }
          add_row(step.row, parts);
        }
      }
    }
  }

  test::Leaves leaves;
  std::vector<std::pair<int, std::string>> expected;
  bool payload = false;

 private:
  std::string scope_path(int scope) const {
    if (scope == kRecordScope) return "";
    const ScopeDefinition& definition = reader_.scopes[scope - 1];
    return joined_path(scope_path(definition.parent), first_alternative(definition.path));
  }

  // Gives each part of the row its own text; the row joins them.
  void add_row(int row, std::vector<std::pair<std::string, std::string>> parts) {
    std::string value;
    int index = 0;
    for (auto& [path, text] : parts) {
      text = "r" + std::to_string(row) + "." + std::to_string(++index);
      if (index > 1) value += ", ";
      value += text;
      leaves.emplace_back(path, text);
    }
    expected.emplace_back(row, value);
  }

  const RecordReader& reader_;
};

class EveryRow : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

TEST_P(EveryRow, ReadsItsOwnElement) {
  const int record_type = GetParam();
  const RecordReader* reader = record_reader(record_type);
  ASSERT_NE(reader, nullptr);
  Filler filler(*reader);
  filler.fill(reader->steps);
  ASSERT_FALSE(HasFatalFailure());
  const std::string document = test::package_of(
      {{record_type, "r2.1"}}, {test::record_element(std::string(record_element_name(record_type)), filler.leaves)});
  if (const char* seed_dir = std::getenv("PLAVEX_XML_SEED_DIR"))
    test::write_file(std::string(seed_dir) + "/type" + std::to_string(record_type) + "_every_row.xml", document);
  ASSERT_EQ(test::load_xml(document), 1);

  for (int walk = 0; walk < 2; ++walk) {
    SCOPED_TRACE(walk == 0 ? "create walk" : "refresh walk");
    const auto& list = state().of_type(record_type).record_object_list;
    ASSERT_EQ(list.size(), 1u);
    RecordObject& record = *list[0];
    read_pending_record(record);
    std::vector<std::string> rows(record.field_table.row_count());
    for (const auto& [row, value] : filler.expected) rows.at(row) = value;
    for (int row = 1; row < record.field_table.row_count(); ++row)
      EXPECT_EQ(record.field_table.cell(1, row), rows[row]) << "Type-" << record_type << " row " << row;
    EXPECT_EQ(record.IDC, "r2.1");
    EXPECT_EQ(record.binary().size(), filler.payload ? 3u : 0u);
    LoadRecordsFromXML();
  }
}

INSTANTIATE_TEST_SUITE_P(Types, EveryRow, ::testing::Values(2, 9, 11, 12, 13, 14, 15, 16, 17),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

}  // namespace
}  // namespace plavex
