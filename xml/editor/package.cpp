// A new package, and saving the package to a file.
#include "xml/editor/package.h"

#include <string>

#include "core/errors.h"
#include "core/init.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/transaction_bytes.h"
#include "editing/file_writer.h"
#include "editing/xml_branch.h"
#include "xml/reader/package_walker.h"

namespace plavex {

namespace {

struct NamespaceDeclaration {
  std::string_view prefix;
  std::string_view uri;
};

// The namespaces of the ANSI/NIST-ITL 1-2011 XML encoding (NIEM 2.0), in the
// order in which the root of a new package declares them.
constexpr NamespaceDeclaration kRootNamespaces[] = {
    {"s", "http://niem.gov/niem/structures/2.0"},
    {"i", "http://niem.gov/niem/appinfo/2.0"},
    {"itl", "http://biometrics.nist.gov/standard/2011"},
    {"biom", "http://niem.gov/niem/biometrics/1.0"},
    {"nc", "http://niem.gov/niem/niem-core/2.0"},
    {"niem-xsd", "http://niem.gov/niem/proxy/xsd/2.0"},
    {"iso_3166", "http://niem.gov/niem/iso_3166/2.0"},
    {"iso_639-3", "http://niem.gov/niem/iso_639-3/2.0"},
    {"genc", "http://niem.gov/niem/genc/3.0"},
    {"fbi", "http://niem.gov/niem/fbi/2.0"},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
};
// Declared by the record elements that use them.
constexpr NamespaceDeclaration kDomainNamespaces[] = {
    {"int-i", "http://biometrics.nist.gov/standard/2011/int-i"},
};
constexpr std::string_view kSchemaLocation = "http://biometrics.nist.gov/standard/2011 ..\\XMLschemas\\exchange\\itl.xsd";

// An element that holds one text.
struct Leaf {
  const char* name;
  std::string text;
};

pugi::xml_node append_leaf(pugi::xml_node parent, const Leaf& leaf) {
  pugi::xml_node element = parent.append_child(leaf.name);
  element.append_child(pugi::node_pcdata).set_value(leaf.text.c_str());
  return element;
}

std::string utc_text(std::time_t now, const char* pattern) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, pattern, &utc);
  return std::string(text, length);
}

}  // namespace

std::string_view namespace_uri(std::string_view prefix) {
  for (const NamespaceDeclaration& declaration : kRootNamespaces)
    if (declaration.prefix == prefix) return declaration.uri;
  for (const NamespaceDeclaration& declaration : kDomainNamespaces)
    if (declaration.prefix == prefix) return declaration.uri;
  return {};
}

std::unique_ptr<pugi::xml_document> new_package_document(std::time_t now) {
  auto document = std::make_unique<pugi::xml_document>();
  pugi::xml_node root = document->append_child(std::string(kPackageRootName).c_str());
  for (const NamespaceDeclaration& declaration : kRootNamespaces)
    root.append_attribute(("xmlns:" + std::string(declaration.prefix)).c_str()) = std::string(declaration.uri).c_str();
  root.append_attribute("xsi:schemaLocation") = std::string(kSchemaLocation).c_str();

  pugi::xml_node type1 = root.append_child("itl:PackageInformationRecord");
  append_leaf(type1, {"biom:RecordCategoryCode", "1"});
  pugi::xml_node transaction = type1.append_child("biom:Transaction");
  append_leaf(transaction, {"biom:TransactionMajorVersionValue", "05"});
  append_leaf(transaction, {"biom:TransactionMinorVersionValue", "00"});
  pugi::xml_node summary = transaction.append_child("biom:TransactionContentSummary");
  append_leaf(summary, {"biom:ContentFirstRecordCategoryCode", "1"});
  append_leaf(summary, {"biom:ContentRecordQuantity", "0"});
  append_leaf(transaction.append_child("biom:TransactionDate"), {"nc:Date", utc_text(now, "%Y-%m-%d")});
  append_leaf(transaction.append_child("biom:TransactionUTCDate"), {"nc:DateTime", utc_text(now, "%Y-%m-%dT%H:%M:%SZ")});
  pugi::xml_node resolutions = transaction.append_child("biom:TransactionImageResolutionDetails");
  append_leaf(resolutions, {"biom:NativeScanningResolutionValue", "19.69"});
  append_leaf(resolutions, {"biom:NominalTransmittingResolutionValue", "19.69"});
  return document;
}

void CreateNewXMLPackage() {
  auto& s = state();
  s.transaction_encoding = 1;
  ensure_initialized();
  SetCreateRecordObjects(1);
  ResetParsedRecords();
  s.xml_package_document = new_package_document(std::time(nullptr));
  LoadRecordsFromXML();
}

int32_t WriteXMLPackageToFile(const char* file_name) {
  if (!state().xml_package_document) {
    ReportError(kNotCreatedMessage);
    return 0;
  }
  const std::string_view text = serialized_transaction_document();
  return write_file_replacing(file_name ? file_name : "", reinterpret_cast<const uint8_t*>(text.data()), text.size())
             ? 1
             : 0;
}

}  // namespace plavex
