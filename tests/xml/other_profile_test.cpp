// Documents of a transmission profile other than the INTERPOL one: the 2011
// namespaces under prefixes of their own, and the profile's own namespace
// for its transaction type, in the place where the schemas put the members
// of biom:TransactionCategory. The profile's element is read and set in
// place; beside an element the schemas know it is left alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/xml_package.h"
#include "xml/editor/package_edit.h"
#include "xml/editor/path_setter.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::field_text;
using test::last_error;

constexpr char kProfileNamespace[] = "http://cjis.fbi.gov/fbi_ebts/10.0";

// A search transaction as the profile writes it, with `category` where the
// type of transaction goes.
std::string profile_document(const std::string& category) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<itl:NISTBiometricInformationExchangePackage"
                     " xmlns:itl=\"http://biometrics.nist.gov/standard/2011\""
                     " xmlns:ansi-nist=\"http://niem.gov/niem/biometrics/1.0\""
                     " xmlns:nc20=\"http://niem.gov/niem/niem-core/2.0\""
                     " xmlns:int-i=\"http://interpol.gov/int-i/1.0\""
                     " xmlns:ebts=\"") + kProfileNamespace + "\">\n"
         "  <itl:PackageInformationRecord>\n"
         "    <ansi-nist:RecordCategoryCode>1</ansi-nist:RecordCategoryCode>\n"
         "    <ansi-nist:Transaction>\n"
         "      <ansi-nist:TransactionDate><nc20:Date>2025-03-04</nc20:Date></ansi-nist:TransactionDate>\n"
         "      <ansi-nist:TransactionControlIdentification><nc20:IdentificationID>TCN-0042</nc20:IdentificationID>"
         "</ansi-nist:TransactionControlIdentification>\n"
         "      <ansi-nist:TransactionMajorVersionValue>05</ansi-nist:TransactionMajorVersionValue>\n"
         "      <ansi-nist:TransactionMinorVersionValue>00</ansi-nist:TransactionMinorVersionValue>\n"
         "      " + category + "\n"
         "      <ansi-nist:TransactionContentSummary>\n"
         "        <ansi-nist:ContentFirstRecordCategoryCode>1</ansi-nist:ContentFirstRecordCategoryCode>\n"
         "        <ansi-nist:ContentRecordQuantity>0</ansi-nist:ContentRecordQuantity>\n"
         "      </ansi-nist:TransactionContentSummary>\n"
         "    </ansi-nist:Transaction>\n"
         "  </itl:PackageInformationRecord>\n"
         "</itl:NISTBiometricInformationExchangePackage>\n";
}

// The children of the Type-1 transaction element whose names hold
// "TransactionCategory", as "name=text", in document order.
std::string category_elements(const std::string& document) {
  pugi::xml_document parsed;
  if (!parsed.load_buffer(document.data(), document.size())) return "<not XML>";
  const pugi::xml_node transaction =
      parsed.document_element().child("itl:PackageInformationRecord").child("ansi-nist:Transaction");
  std::string found;
  for (const pugi::xml_node child : transaction.children()) {
    if (std::string(child.name()).find("TransactionCategory") == std::string::npos) continue;
    found += (found.empty() ? "" : " ") + std::string(child.name()) + "=" + child.child_value();
  }
  return found;
}

class OtherProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    state().xml_verify_reloads = true;  // every edit is checked against a walk of the package
    directory_ = fs::temp_directory_path() / ("plavex_other_profile_" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }
  fs::path directory_;
};

TEST_F(OtherProfile, TheTransactionTypeIsReadAndSetWhereTheDocumentHoldsIt) {
  struct Case {
    std::string name;
    std::string category;   // the elements in the type's place
    std::string read;       // 1.004 as loaded
    std::string saved;      // category_elements() of the saved document after 1.004 is set to "NEW"
  };
  const Case cases[] = {
      {"the profile's element", "<ebts:TransactionCategoryCode>CAR</ebts:TransactionCategoryCode>", "CAR",
       "ebts:TransactionCategoryCode=NEW"},
      {"beside the standard's element", "<ebts:TransactionCategoryCode>FOREIGN</ebts:TransactionCategoryCode>"
       "<ansi-nist:TransactionCategoryCode>CAR</ansi-nist:TransactionCategoryCode>", "CAR",
       "ebts:TransactionCategoryCode=FOREIGN ansi-nist:TransactionCategoryCode=NEW"},
      {"beside a stand-in the schemas know", "<int-i:TransactionCategoryCode>CPS</int-i:TransactionCategoryCode>"
       "<ebts:TransactionCategoryCode>FOREIGN</ebts:TransactionCategoryCode>", "CPS",
       "int-i:TransactionCategoryCode=NEW ebts:TransactionCategoryCode=FOREIGN"},
      {"another local name", "<ebts:TransactionCategoryText>CAR</ebts:TransactionCategoryText>", "",
       "ansi-nist:TransactionCategoryCode=NEW ebts:TransactionCategoryText=CAR"},
      {"a standard namespace", "<nc20:TransactionCategoryCode>CAR</nc20:TransactionCategoryCode>", "",
       "ansi-nist:TransactionCategoryCode=NEW nc20:TransactionCategoryCode=CAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_xml_seed("other_profile_" + std::to_string(&c - cases), profile_document(c.category));
    ASSERT_EQ(test::load_xml(profile_document(c.category)), 1) << last_error();
    EXPECT_EQ(field_text(1, -1, 4), c.read);
    EXPECT_EQ(field_text(1, -1, 9), "TCN-0042");
    ASSERT_EQ(InsertRecordTxtField(1, -1, 4, nullptr, "NEW"), 1) << last_error();
    EXPECT_EQ(field_text(1, -1, 4), "NEW");
    const std::string file = (directory_ / "saved.xml").string();
    ASSERT_EQ(WriteNISTToFile(file.c_str()), 1) << last_error();
    ASSERT_EQ(ReadNISTFromFile(file.c_str()), 1) << last_error();
    EXPECT_EQ(field_text(1, -1, 4), "NEW");
    EXPECT_EQ(category_elements(test::transaction_bytes()), c.saved);
  }
}

// The path setter takes a foreign namesake at any step of a path, and keeps
// the document's own prefixes for what it adds below it.
TEST(OtherProfilePaths, TheSetterWritesIntoTheNamesakeAtAnyStep) {
  struct Case {
    std::string name;
    std::string before;  // the content of the record element <p>
    std::string path;
    std::string after;
  };
  const Case cases[] = {
      {"the last step", "<e:TransactionCategoryCode>OLD</e:TransactionCategoryCode>", "biom:TransactionCategoryCode",
       "<p><e:TransactionCategoryCode>v</e:TransactionCategoryCode></p>"},
      {"a step on the way", "<e:FingerImpressionImage/>", "biom:FingerImpressionImage/biom:ImageCommentText",
       "<p><e:FingerImpressionImage><b:ImageCommentText>v</b:ImageCommentText></e:FingerImpressionImage></p>"},
      {"not where only the standard's element can stand", "<e:TransactionPriorityValue>4</e:TransactionPriorityValue>",
       "biom:TransactionPriorityValue",
       "<p><e:TransactionPriorityValue>4</e:TransactionPriorityValue><b:TransactionPriorityValue>v"
       "</b:TransactionPriorityValue></p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document document;
    const std::string text = std::string("<r xmlns:b=\"http://niem.gov/niem/biometrics/1.0\" xmlns:e=\"") +
                             kProfileNamespace + "\"><p>" + c.before + "</p></r>";
    ASSERT_TRUE(document.load_string(text.c_str()));
    PackageEdit edit(document);
    SetXMLPathValue(edit, document.document_element().child("p"), c.path, "v");
    edit.commit();
    std::ostringstream out;
    document.document_element().child("p").print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), c.after);
  }
}

}  // namespace
}  // namespace plavex
