// A new package, and saving the package to a file.
#include "xml/editor/package.h"

#include <string>

#include "core/errors.h"
#include "core/file_writer.h"
#include "core/init.h"
#include "core/parse.h"
#include "core/state.h"
#include "xml/editor/entry_points.h"
#include "xml/package_document.h"
#include "xml/reader/package_walker.h"
#include "xml/xml_memory.h"

namespace plavex {

namespace {

// The schema location written, unchanged, as the root's xsi:schemaLocation attribute.
constexpr std::string_view kSchemaLocation = "http://biometrics.nist.gov/standard/2011 ..\\XMLschemas\\exchange\\itl.xsd";

// An element that holds one text.
struct Leaf {
  const char* name;
  std::string text;
};

// Appends an element named leaf.name holding a single text node with leaf.text, and returns that
// element so a caller can add more below it.
pugi::xml_node append_leaf(pugi::xml_node parent, const Leaf& leaf) {
  pugi::xml_node element = parent.append_child(leaf.name);
  element.append_child(pugi::node_pcdata).set_value(leaf.text.c_str());
  return element;
}

// Converts `now` to UTC with gmtime_r and formats it with strftime into a 32-byte buffer. strftime
// returns 0 when the result does not fit, so an overlong pattern yields an empty string.
// "%Y-%m-%d" gives 10 characters and the date-time pattern gives 20.
std::string utc_text(std::time_t now, const char* pattern) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, pattern, &utc);
  return std::string(text, length);
}

}  // namespace

std::unique_ptr<pugi::xml_document> new_package_document(std::time_t now) {
  auto document = std::make_unique<pugi::xml_document>();
  pugi::xml_node root = document->append_child(std::string(kPackageRootName).c_str());
  // Only namespaces flagged declared_on_root become xmlns: attributes here. Other prefixes are
  // declared later, where an edit first needs them.
  for (const StandardNamespace& declaration : standard_namespaces())
    if (declaration.declared_on_root)
      root.append_attribute(("xmlns:" + std::string(declaration.prefix)).c_str()) = std::string(declaration.uri).c_str();
  root.append_attribute("xsi:schemaLocation") = std::string(kSchemaLocation).c_str();

  pugi::xml_node type1 = root.append_child("itl:PackageInformationRecord");
  append_leaf(type1, {"biom:RecordCategoryCode", "1"});
  // In the order of the transaction's content model.
  pugi::xml_node transaction = type1.append_child("biom:Transaction");
  append_leaf(transaction.append_child("biom:TransactionDate"), {"nc:Date", utc_text(now, "%Y-%m-%d")});
  append_leaf(transaction.append_child("biom:TransactionUTCDate"), {"nc:DateTime", utc_text(now, "%Y-%m-%dT%H:%M:%SZ")});
  pugi::xml_node resolutions = transaction.append_child("biom:TransactionImageResolutionDetails");
  append_leaf(resolutions, {"biom:NativeScanningResolutionValue", "19.69"});
  append_leaf(resolutions, {"biom:NominalTransmittingResolutionValue", "19.69"});
  append_leaf(transaction, {"biom:TransactionMajorVersionValue", "05"});
  append_leaf(transaction, {"biom:TransactionMinorVersionValue", "00"});
  pugi::xml_node summary = transaction.append_child("biom:TransactionContentSummary");
  append_leaf(summary, {"biom:ContentFirstRecordCategoryCode", "1"});
  // The summary starts with the Type-1 record itself and a quantity of 0.
  append_leaf(summary, {"biom:ContentRecordQuantity", "0"});
  return document;
}

// The order matters: the encoding is set and the library initialised first, then record-object
// creation is switched on and previous records are reset. Only then is the document built, under
// the allocation watch, so that a failed pugixml allocation is raised before LoadRecordsFromXML
// reads the new skeleton.
void CreateNewXMLPackage() {
  auto& s = state();
  s.transaction_encoding = 1;
  ensure_initialized();
  SetCreateRecordObjects(1);
  ResetParsedRecords();
  const XmlAllocationWatch watch;
  s.xml_package_document = new_package_document(std::time(nullptr));
  watch.raise_if_failed();
  LoadRecordsFromXML();
}

// Returns 1 on success and 0 on failure. A null file_name is passed on as an empty name, so
// write_file_replacing decides how to fail.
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
