// Path steps of the reader: the n-th element of a name, list parts that
// gather every element of a name, names compared by namespace and local
// name whatever prefix a document gives them, and the elements that the
// schemas let stand in for the one a step names (or a profile's own
// namesake of it).
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "xml/names.h"
#include "xml/reader/record_reader.h"
#include "xml/reader/record_view.h"

namespace plavex {
namespace {

// Binds the four prefixes the paths below use, so elements written with them resolve to the
// namespaces a compiled step expects; the namespace test varies these bindings on purpose.
constexpr char kNamespaces[] =
    " xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\" xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\""
    " xmlns:itl=\"http://biometrics.nist.gov/standard/2011\" xmlns:int-i=\"http://interpol.gov/int-i/1.0\"";

// The view of the document's root element.
struct Viewed {
  // Parses the text and builds the view over its root element; a parse failure is only an
  // expectation failure, printed with the text, so the case still goes on to its lookup.
  explicit Viewed(const std::string& text) {
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    NamespaceScope scope;
    view.build(document.document_element(), scope);
  }
  std::string at(std::string_view path) const {
    const RecordView::Index found = compile_path(path).find(view, view.root());
    return found == RecordView::kNone ? "<none>" : element_text(view.node(found), ", ");
  }
  // Declared before the view, so the document is constructed first and destroyed last, after the
  // view built from its root.
  pugi::xml_document document;
  RecordView view;
};

// Indexes count from one among elements of the same name only, skipping other names and the
// comment. [0] and indexes past the last match nothing, a step after an index searches inside that
// element, and ".." goes back to its parent. In an alternative the first branch that matches wins:
// nc:Z[2] matches nothing, so nc:A[3] answers "3".
TEST(ReaderPaths, NthElementOfAName) {
  // Names are compiled before the view is built, as a reader's are.
  compile_path("nc:A/nc:C|nc:B|nc:Z");
  const Viewed viewed(std::string("<r") + kNamespaces +
                      "><nc:A>1</nc:A><nc:B>x</nc:B><!-- c --><nc:A>2<nc:C>deep</nc:C></nc:A><nc:A>3</nc:A></r>");
  const std::pair<std::string, std::string> cases[] = {
      {"nc:A", "1"},          {"nc:A[1]", "1"},          {"nc:A[2]", "2, deep"}, {"nc:A[3]", "3"},
      {"nc:A[4]", "<none>"},  {"nc:A[0]", "<none>"},     {"nc:A[2]/nc:C", "deep"}, {"nc:A[1]/nc:C", "<none>"},
      {"nc:Z[2]|nc:A[3]", "3"}, {"nc:B[2]", "<none>"},   {"nc:A[2]/nc:C/..", "2, deep"},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(viewed.at(path), text) << path;
}

// A part ending in "*" gathers every element of its name into one value joined with ", ", while
// the plain name takes only the first; alternatives behave the same way.
TEST(ReaderPaths, ListPartsGatherEveryElementOfTheirName) {
  // As with paths, the part names are compiled before the view is built.
  compile_part("nc:A*|nc:B*|nc:X|nc:Z*");
  const Viewed viewed(std::string("<r") + kNamespaces +
                      "><nc:X>0</nc:X><nc:A>1</nc:A><nc:B>x</nc:B><!-- c --><nc:A>2</nc:A><nc:A>3</nc:A></r>");
  const std::pair<std::string, std::string> cases[] = {
      {"nc:A*", "1, 2, 3"}, {"nc:A", "1"}, {"nc:Z*|nc:A*", "1, 2, 3"}, {"nc:Z|nc:A", "1"},
      {"nc:B*", "x"},       {"nc:Z*", "<kept>"},
  };
  for (const auto& [path, text] : cases) {
    // Starts the member with a sentinel so that a part that matches nothing can be seen to leave
    // it untouched.
    std::string member = "<kept>";
    // read_part reports whether anything matched, so a case expects true exactly when its text is
    // not the sentinel; nc:Z* finds no Z element and keeps "<kept>".
    EXPECT_EQ(read_part(viewed.view, viewed.view.root(), compile_part(path), ", ", member), text != "<kept>") << path;
    EXPECT_EQ(member, text) << path;
  }
}

// A name matches by the namespace its prefix is bound to where the element stands, not by the
// prefix text. Other prefixes, a default namespace and a declaration on the element itself all
// match. A binding to another namespace does not, even when an inner element rebinds the prefix.
// An undeclared prefix is compared as written, and an element in no namespace never matches.
TEST(ReaderPaths, NamesAreMatchedByNamespaceNotPrefix) {
  struct Case {
    const char* name;
    std::string document;
    const char* expected;
  };
  const Case cases[] = {
      {"the package's prefixes", std::string("<r") + kNamespaces + "><biom:FingerPositionCode>1</biom:FingerPositionCode></r>", "1"},
      {"a prefix of the document's own",
       "<r xmlns:b=\"http://niem.gov/niem/biometrics/1.0\"><b:FingerPositionCode>2</b:FingerPositionCode></r>", "2"},
      {"a default namespace",
       "<r xmlns=\"http://niem.gov/niem/biometrics/1.0\"><FingerPositionCode>3</FingerPositionCode></r>", "3"},
      {"declared on the element itself",
       "<r><x:FingerPositionCode xmlns:x=\"http://niem.gov/niem/biometrics/1.0\">4</x:FingerPositionCode></r>", "4"},
      {"a prefix never declared, taken as written", "<r><biom:FingerPositionCode>5</biom:FingerPositionCode></r>", "5"},
      {"the package's prefix bound to another namespace",
       "<r xmlns:biom=\"urn:other\"><biom:FingerPositionCode>6</biom:FingerPositionCode></r>", "<none>"},
      {"a prefix rebound further in",
       "<r xmlns:b=\"http://niem.gov/niem/biometrics/1.0\"><b:FingerPositionCode xmlns:b=\"urn:other\">7"
       "</b:FingerPositionCode></r>",
       "<none>"},
      {"no namespace at all", "<r><FingerPositionCode>8</FingerPositionCode></r>", "<none>"},
  };
  // Compiled once before the loop, since every case looks up the same path.
  compile_path("biom:FingerPositionCode");
  for (const Case& c : cases) EXPECT_EQ(Viewed(c.document).at("biom:FingerPositionCode"), c.expected) << c.name;
}

TEST(ReaderPaths, StepsTakeTheElementsThatStandInForTheirName) {
  struct Case {
    const char* name;
    const char* content;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"a member of the step's group", "<itl:FingerprintImage><biom:FingerPositionCode>1</biom:FingerPositionCode>"
       "</itl:FingerprintImage>", "biom:FingerImpressionImage/biom:FingerPositionCode", "1"},
      {"the exact name wins over a stand-in",
       "<itl:FingerprintImage>stand-in</itl:FingerprintImage><biom:FingerImpressionImage>exact</biom:FingerImpressionImage>",
       "biom:FingerImpressionImage", "exact"},
      {"an abstract head takes its members",
       "<int-i:DomainDefinedDescriptiveDetail>detail</int-i:DomainDefinedDescriptiveDetail>",
       "itl:DomainDefinedDescriptiveDetail", "detail"},
      {"a namesake that stands in for the same head",
       "<int-i:TransactionCategoryCode>CAR</int-i:TransactionCategoryCode>", "biom:TransactionCategoryCode", "CAR"},
      {"no unrelated member of a wide group", "<biom:FaceImage>face</biom:FaceImage>", "biom:FingerImpressionImage",
       "<none>"},
      {"no member of another head of the same local name",
       "<biom:FingerprintImage>old</biom:FingerprintImage>", "itl:FingerprintImage", "<none>"},
      {"the n-th of the stand-ins", "<itl:PositionPolygonVertex>1</itl:PositionPolygonVertex>"
       "<itl:PositionPolygonVertex>2</itl:PositionPolygonVertex>", "biom:PositionPolygonVertex[2]", "2"},
      // A profile of its own puts elements of its own namespace (p) where the
      // schemas let elements stand in: there, and only where no known element
      // answers, its element with the step's local name answers the step.
      {"a member of a group", "<p:TransactionCategoryCode>CAR</p:TransactionCategoryCode>",
       "biom:TransactionCategoryCode", "CAR"},
      {"a step on the way", "<p:FingerImpressionImage><biom:FingerPositionCode>3</biom:FingerPositionCode>"
       "</p:FingerImpressionImage>", "biom:FingerImpressionImage/biom:FingerPositionCode", "3"},
      {"the n-th of them", "<p:TransactionCategoryCode>1</p:TransactionCategoryCode>"
       "<p:TransactionCategoryCode>2</p:TransactionCategoryCode>", "biom:TransactionCategoryCode[2]", "2"},
      {"the exact name wins, wherever it is", "<p:TransactionCategoryCode>foreign</p:TransactionCategoryCode>"
       "<biom:TransactionCategoryCode>exact</biom:TransactionCategoryCode>", "biom:TransactionCategoryCode", "exact"},
      {"a known stand-in wins", "<p:TransactionCategoryCode>foreign</p:TransactionCategoryCode>"
       "<int-i:TransactionCategoryCode>known</int-i:TransactionCategoryCode>", "biom:TransactionCategoryCode", "known"},
      {"not in place of the exact name's later occurrence", "<biom:TransactionCategoryCode>1</biom:TransactionCategoryCode>"
       "<p:TransactionCategoryCode>2</p:TransactionCategoryCode>", "biom:TransactionCategoryCode[2]", "<none>"},
      {"no other local name", "<p:TransactionCategoryText>CAR</p:TransactionCategoryText>",
       "biom:TransactionCategoryCode", "<none>"},
      {"no unknown name of a standard namespace", "<nc:TransactionCategoryCode>CAR</nc:TransactionCategoryCode>",
       "biom:TransactionCategoryCode", "<none>"},
      {"no element where only the standard's can stand", "<p:TransactionPriorityValue>4</p:TransactionPriorityValue>",
       "biom:TransactionPriorityValue", "<none>"},
      {"no element of no namespace", "<TransactionCategoryCode xmlns=\"\">CAR</TransactionCategoryCode>",
       "biom:TransactionCategoryCode", "<none>"},
      {"no undeclared prefix", "<q:TransactionCategoryCode>CAR</q:TransactionCategoryCode>",
       "biom:TransactionCategoryCode", "<none>"},
  };
  for (const Case& c : cases) {
    // Each case has its own path, so it is compiled before that case's view is built.
    compile_path(c.path);
    // Also binds p to a profile namespace, so the p cases use a declared prefix while q stays
    // undeclared.
    const std::string document =
        std::string("<r") + kNamespaces + " xmlns:p=\"urn:example:profile\">" + c.content + "</r>";
    EXPECT_EQ(Viewed(document).at(c.path), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace plavex
