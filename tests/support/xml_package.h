// Builds packages of the XML encoding for tests: real namespace
// declarations, indentation and comments, as 2011 documents are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plavex::test {

// A whole document: declaration, the package root with its namespace
// declarations, a comment, then the record elements, one after another.
std::string xml_package(const std::vector<std::string>& records);

// A Type-1 element: record category "1", then `transaction` as the content
// of biom:Transaction (no biom:Transaction element when it is "-").
std::string type1_element(const std::string& transaction);
// The content summary of a Type-1 element: first category "1", the declared
// quantity and one entry per (type, IDC) pair.
std::string content_summary(const std::string& quantity, const std::vector<std::pair<std::string, std::string>>& entries);
// A transaction whose summary lists the given entries, with version 05.00
// and a date.
std::string simple_transaction(const std::vector<std::pair<std::string, std::string>>& entries);

// A Type-14 element: category "14", the IDC element (none when `idc` is
// "-"), then `content` as further children of the record element.
std::string type14_element(const std::string& idc, const std::string& content);
// A biom:FingerImpressionImage holding `content`.
std::string finger_image(const std::string& content);

// Any record element `name` of category `category`: the comment `mark`
// (none when it is empty), the category, the IDC element (none when `idc` is
// "-"), then `content` as further children, as written.
std::string record_with_content(const std::string& name, const std::string& category, const std::string& idc,
                                const std::string& content, const std::string& mark = "record");

// "<name>content</name>".
std::string element(const std::string& name, const std::string& content);
// An image condition (biom:SubjectExistentialDetails) holding only its status code.
std::string subject_condition(const std::string& status);

// Loads a document through ReadNISTFromMemory.
int32_t load_xml(const std::string& document);

// The namespace prefixes a document uses (on element and attribute names)
// where no declaration is in scope, in document order; "<not XML>" when the
// text does not parse.
std::vector<std::string> undeclared_prefixes(const std::string& document);

// What `xmllint --noout` says about a file (its messages, and its exit
// status when not 0), validating it against `schema` when one is named; ""
// when it accepts the file.
std::string xmllint_complaints(const std::string& path, const std::string& schema = "");

// Every fixture document of the XML tests, by name (also the fuzzer's seeds).
struct NamedDocument {
  std::string name;
  std::string document;
};
std::vector<NamedDocument> xml_fixtures();

// Writes `document` as a seed of the XML fuzz target when PLAVEX_XML_SEED_DIR is set.
void write_xml_seed(const std::string& name, const std::string& document);

}  // namespace plavex::test
