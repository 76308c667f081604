// Path steps that take the n-th element of a name, and list parts that
// gather every element of a name.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "xml/reader/dom.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

TEST(ReaderPaths, NthElementOfAName) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<r><a>1</a><b>x</b><!-- c --><a>2<c>deep</c></a><a>3</a></r>"));
  const pugi::xml_node r = doc.child("r");
  const std::pair<std::string, std::string> cases[] = {
      {"a", "1"}, {"a[1]", "1"}, {"a[2]", "2, deep"}, {"a[3]", "3"}, {"a[4]", "<none>"}, {"a[0]", "<none>"},
      {"a[2]/c", "deep"}, {"a[1]/c", "<none>"}, {"z[2]|a[3]", "3"}, {"b[2]", "<none>"},
  };
  for (const auto& [path, text] : cases) {
    const pugi::xml_node found = find_path(r, path);
    EXPECT_EQ(found ? element_text(found, ", ") : "<none>", text) << path;
  }
}

TEST(ReaderPaths, ListPartsGatherEveryElementOfTheirName) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<r><x>0</x><a>1</a><b>x</b><!-- c --><a>2</a><a>3</a></r>"));
  const pugi::xml_node r = doc.child("r");
  const std::pair<std::string, std::string> cases[] = {
      {"a*", "1, 2, 3"}, {"a", "1"}, {"z*|a*", "1, 2, 3"}, {"z|a", "1"}, {"b*", "x"}, {"z*", "<kept>"},
  };
  for (const auto& [path, text] : cases) {
    std::string member = "<kept>";
    EXPECT_EQ(read_part(r, path, ", ", member), text != "<kept>") << path;
    EXPECT_EQ(member, text) << path;
  }
}

}  // namespace
}  // namespace plavex
