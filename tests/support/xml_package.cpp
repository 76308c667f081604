/*
 * Builds and inspects XML-encoded transactions for tests. String builders nest record elements
 * inside a package, a transaction and its content summary inside a Type-1 element, and content
 * inside a record element. Fixture tables combine these builders and leaf lists into whole named
 * documents. Checks load a document into the library, list prefixes used without a declaration,
 * and run xmllint to collect its well-formedness and schema complaints.
 */
#include "support/xml_package.h"

#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string_view>

#include "plavex.h"
#include "support/nist_builder.h"
#include "support/xml_records.h"
#include "xml/names.h"

namespace plavex::test {

// The root element declares the six prefixes the builders use. Each record string is appended
// verbatim, so it must be a whole element with its own indentation and trailing newline.
std::string xml_package(const std::vector<std::string>& records) {
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<itl:NISTBiometricInformationExchangePackage\n"
      "    xmlns:itl=\"http://biometrics.nist.gov/standard/2011\"\n"
      "    xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\"\n"
      "    xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\"\n"
      "    xmlns:s=\"http://niem.gov/niem/structures/2.0\"\n"
      "    xmlns:int-i=\"http://interpol.gov/int-i/1.0\"\n"
      "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
      "  <!-- one element per record -->\n";
  for (const std::string& record : records) document += record;
  document += "</itl:NISTBiometricInformationExchangePackage>\n";
  return document;
}

// A transaction of "-" leaves out the Transaction element, giving a Type-1 record with only its
// category code. Any other text, even an empty one, is wrapped in that element.
std::string type1_element(const std::string& transaction) {
  std::string element =
      "  <itl:PackageInformationRecord>\n"
      "    <biom:RecordCategoryCode>1</biom:RecordCategoryCode>\n";
  if (transaction != "-") element += "    <biom:Transaction>\n" + transaction + "    </biom:Transaction>\n";
  return element + "  </itl:PackageInformationRecord>\n";
}

// The quantity is written as given and not counted from the entries, so a summary can disagree
// with its list: the quantity_mismatch fixture states 3 for two entries. Type-1 is always named as
// the first record.
std::string content_summary(const std::string& quantity,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string summary =
      "      <biom:TransactionContentSummary>\n"
      "        <biom:ContentFirstRecordCategoryCode>1</biom:ContentFirstRecordCategoryCode>\n"
      "        <biom:ContentRecordQuantity>" + quantity + "</biom:ContentRecordQuantity>\n";
  for (const auto& [type, idc] : entries)
    summary +=
        "        <biom:ContentRecordSummary>\n"
        "          <biom:ImageReferenceIdentification>\n"
        "            <nc:IdentificationID>" + idc + "</nc:IdentificationID>\n"
        "          </biom:ImageReferenceIdentification>\n"
        "          <biom:RecordCategoryCode>" + type + "</biom:RecordCategoryCode>\n"
        "        </biom:ContentRecordSummary>\n";
  return summary + "      </biom:TransactionContentSummary>\n";
}

// The entries are counted for the quantity, so two entries give "2" and an empty list gives "0".
// The date and version values are fixed.
std::string simple_transaction(const std::vector<std::pair<std::string, std::string>>& entries) {
  return "      <biom:TransactionDate><nc:Date>2024-03-01</nc:Date></biom:TransactionDate>\n"
         "      <biom:TransactionMajorVersionValue>05</biom:TransactionMajorVersionValue>\n"
         "      <biom:TransactionMinorVersionValue>00</biom:TransactionMinorVersionValue>\n" +
         content_summary(std::to_string(entries.size()), entries);
}

std::string type14_element(const std::string& idc, const std::string& content) {
  return record_with_content("itl:PackageFingerprintImageRecord", "14", idc, content);
}

std::string finger_image(const std::string& content) {
  return "    <biom:FingerImpressionImage>\n" + content + "    </biom:FingerImpressionImage>\n";
}

// As in type1_element, an IDC of "-" omits the identification element. A non-empty mark becomes a
// comment right after the opening tag, before the category code.
std::string record_with_content(const std::string& name, const std::string& category, const std::string& idc,
                                const std::string& content, const std::string& mark) {
  std::string element = "  <" + name + ">\n";
  if (!mark.empty()) element += "    <!-- " + mark + " -->\n";
  element += "    <biom:RecordCategoryCode>" + category + "</biom:RecordCategoryCode>\n";
  if (idc != "-")
    element +=
        "    <biom:ImageReferenceIdentification>\n"
        "      <nc:IdentificationID>" + idc + "</nc:IdentificationID>\n"
        "    </biom:ImageReferenceIdentification>\n";
  return element + content + "  </" + name + ">\n";
}

// No indentation or newline, so elements built this way nest on one line.
std::string element(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

std::string subject_condition(const std::string& status) {
  return element("biom:SubjectExistentialDetails", element("biom:SubjectExistentialStatusCode", status));
}

// Passes the document's bytes without a terminating zero and returns the library's result
// unchanged; the loaders in the tests expect 1.
int32_t load_xml(const std::string& document) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(document.data()), static_cast<int32_t>(document.size()));
}

namespace {

// Content of a finger image element with every group filled: payload, capture detail, a 4 x 2
// size, compression NONE, finger position and a segment polygon. The base64 text is split over two
// lines.
const char kFullFingerImage[] =
    "      <biom:FrictionRidgeCaptureTechnology>2</biom:FrictionRidgeCaptureTechnology>\n"
    "      <nc:BinaryBase64Object>\n"
    "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0\n"
    "NTY3ODk=\n"
    "      </nc:BinaryBase64Object>\n"
    "      <biom:ImageCaptureDetail>\n"
    "        <biom:CaptureDate><nc:Date>2024-03-01</nc:Date></biom:CaptureDate>\n"
    "        <biom:CaptureDeviceMakeText>Make</biom:CaptureDeviceMakeText>\n"
    "        <biom:CaptureLocation><nc:LocationDescriptionText>Lab</nc:LocationDescriptionText></biom:CaptureLocation>\n"
    "      </biom:ImageCaptureDetail>\n"
    "      <biom:FingerprintImageImpressionCaptureCategoryCode>0</biom:FingerprintImageImpressionCaptureCategoryCode>\n"
    "      <biom:ImageHorizontalLineLengthPixelQuantity>4</biom:ImageHorizontalLineLengthPixelQuantity>\n"
    "      <biom:ImageVerticalLineLengthPixelQuantity>2</biom:ImageVerticalLineLengthPixelQuantity>\n"
    "      <biom:ImageCompressionAlgorithmText>NONE</biom:ImageCompressionAlgorithmText>\n"
    "      <biom:FingerPositionCode>2</biom:FingerPositionCode>\n"
    "      <biom:FingerprintImageSegmentPositionPolygon>\n"
    "        <biom:FingerPositionCode>2</biom:FingerPositionCode>\n"
    "        <biom:PositionPolygonVertexQuantity>3</biom:PositionPolygonVertexQuantity>\n"
    "        <biom:PositionPolygonVertex><biom:PositionHorizontalCoordinateValue>10</biom:PositionHorizontalCoordinateValue>"
    "<biom:PositionVerticalCoordinateValue>20</biom:PositionVerticalCoordinateValue></biom:PositionPolygonVertex>\n"
    "      </biom:FingerprintImageSegmentPositionPolygon>\n";

// A record of each of Types 18 to 22, 98 and 99: the shared groups, the data
// element with a small payload, its capture detail, and the type's lists.
struct RecordFixture {
  int type;
  const char* element;
  const char* data;     // the data element ("" for none)
  const char* capture;  // its capture detail
  Leaves own;           // paths below the record element
};

// Leaves are built in a fixed order. First come the record head, two user-defined fields and the
// ANN, ASC and SOR groups. A type with a data element then adds its payload, capture date and
// organization, with the MMS and GEO groups. The type's own leaves come last.
std::string fixture_record(const RecordFixture& fixture, const std::string& idc) {
  Leaves leaves = record_head(fixture.type, idc);
  leaves.insert(leaves.end(), {{"+itl:UserDefinedFields", "u1"}, {"+itl:UserDefinedFields", "u2"}});
  leaves = with_groups(std::move(leaves), {"ANN", "ASC", "SOR"});
  const std::string data = fixture.data;
  // Type 98 has no data element, so it gets neither a payload nor a capture detail.
  if (!data.empty()) {
    // For Type 18 this is "biom:DNASample/biom:BiometricCaptureDetail/", so the capture leaves and
    // both groups land in the data element's capture detail.
    const std::string capture = data + "/" + fixture.capture + "/";
    leaves.emplace_back(data + "/nc:BinaryBase64Object", "QUJD\nREVG");
    leaves.emplace_back(capture + "biom:CaptureDate/nc:Date", "2024-03-01");
    leaves.emplace_back(capture + "biom:CaptureOrganization/nc:OrganizationName", "Agency");
    leaves = with_groups(std::move(leaves), {"MMS", "GEO"}, capture);
  }
  leaves.insert(leaves.end(), fixture.own.begin(), fixture.own.end());
  return record_element(fixture.element, leaves);
}

// Writes three vertices, each with horizontal 10 and vertical 20. first_part, a position code or a
// segment identification, gets the text 2. Only the horizontal path carries the + mark.
Leaves polygon(const std::string& polygon_path, const std::string& first_part) {
  Leaves leaves = {{polygon_path + "/" + first_part, "2"}, {polygon_path + "/biom:PositionPolygonVertexQuantity", "3"}};
  for (int vertex = 0; vertex < 3; ++vertex) {
    leaves.emplace_back(polygon_path + "/+biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue", "10");
    leaves.emplace_back(polygon_path + "/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue", "20");
  }
  return leaves;
}

Leaves joined(Leaves first, const Leaves& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Seven fixtures, one per type. image_size describes a 3 x 2 uncompressed image, which the below
// helper places inside a data element.
std::vector<RecordFixture> record_fixtures() {
  const Leaves image_size = {{"biom:ImageHorizontalLineLengthPixelQuantity", "3"},
                             {"biom:ImageVerticalLineLengthPixelQuantity", "2"},
                             {"biom:ImageCompressionAlgorithmText", "NONE"}};
  // Prefixes each path: below("biom:PlantarImage/", image_size) gives
  // "biom:PlantarImage/biom:ImageHorizontalLineLengthPixelQuantity" and so on.
  auto below = [](const std::string& prefix, const Leaves& leaves) {
    Leaves out;
    for (const auto& [path, text] : leaves) out.emplace_back(prefix + path, text);
    return out;
  };
  return {
      {18, "itl:PackageDNARecord", "biom:DNASample", "biom:BiometricCaptureDetail",
       {{"biom:DNASample/biom:DNALaboratory/biom:DNALaboratoryAccreditation/+biom:DNALaboratoryAccreditationScopeCode", "A"},
        {"biom:DNASample/biom:DNALaboratory/biom:DNALaboratoryAccreditation/+biom:DNALaboratoryAccreditationScopeCode", "B"},
        {"biom:DNASample/biom:DNADonor/nc:PersonSexCode", "M"},
        {"biom:DNASample/biom:DNASTRProfile/biom:DNAKit/biom:DNAKitName", "kit"},
        {"biom:DNASample/biom:DNAElectropherogram/biom:DNAElectropherogramScreenshotImage/nc:BinaryBase64Object", "QUJD"}}},
      {19, "itl:PackagePlantarImageRecord", "biom:PlantarImage", "biom:ImageCaptureDetail",
       joined(joined(below("biom:PlantarImage/", image_size),
                     polygon("biom:PlantarImage/biom:PlantarImageSegmentPositionPolygon", "biom:PlantarPositionCode")),
              {{"biom:PlantarImage/biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode", "2"}})},
      {20, "itl:PackageSourceRepresentationRecord", "biom:SourceVideo", "biom:ImageCaptureDetail",
       joined(below("biom:SourceVideo/", image_size),
              polygon("biom:SourceVideo/biom:ImageSegment", "biom:ImageSegmentIdentification/nc:IdentificationID"))},
      {21, "itl:PackageAssociatedContextRecord", "biom:ContextImage", "biom:BiometricCaptureDetail",
       joined(polygon("biom:ContextImage/biom:ImageSegment", "biom:ImageSegmentIdentification/nc:IdentificationID"),
              {{"biom:ContextIdentification/nc:IdentificationID", "7"},
               {"biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode", "1"}})},
      {22, "itl:PackageNonPhotographicImageryRecord", "biom:NonPhotographicImageryDetail", "biom:BiometricCaptureDetail",
       {{"biom:NonPhotographicImageryDetail/biom:DentalRadiographImageInformation/biom:RadiographImageSeries", "S"},
        {"biom:SourceExternalDigitalImageReferenceText", "file"}}},
      {98, "itl:PackageInformationAssuranceRecord", "", "",
       {{"biom:AssuranceLogEntry/biom:AssuranceLogEventCode", "C"},
        {"biom:AssuranceOrganization/nc:OrganizationName", "N"}}},
      {99, "itl:PackageCBEFFBiometricDataRecord", "biom:CBEFFImage", "biom:ImageCaptureDetail",
       {{"biom:CBEFFImage/biom:ImageQuality/biom:QualityValue", "80"}}},
  };
}

}  // namespace

// Walks the elements depth first. It reports each prefix of an element or attribute name that no
// xmlns: attribute declares on that element or an ancestor. A prefix is reported once per use, so
// it can appear more than once. A document pugixml cannot parse gives the single entry "<not
// XML>".
std::vector<std::string> undeclared_prefixes(const std::string& document) {
  pugi::xml_document parsed;
  if (!parsed.load_buffer(document.data(), document.size())) return {"<not XML>"};
  std::vector<std::string> undeclared;
  // One set of declared prefixes per open element, walked without recursion.
  struct Level {
    pugi::xml_node node;
    std::set<std::string> declared;
  };
  // Holds the current element and its ancestors, root first; a prefix counts as declared if any
  // level holds it.
  std::vector<Level> open;
  auto declared = [&](std::string_view prefix) {
    // XML itself binds these two, so xml:lang and xmlns:a attribute names are never reported.
    if (prefix == "xml" || prefix == "xmlns") return true;
    for (const Level& level : open)
      if (level.declared.count(std::string(prefix))) return true;
    return false;
  };
  auto check = [&](std::string_view name) {
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos && !declared(name.substr(0, colon))) undeclared.emplace_back(name.substr(0, colon));
  };
  pugi::xml_node node = parsed.document_element();
  while (node) {
    Level level{node, {}};
    for (pugi::xml_attribute attribute : node.attributes()) {
      const std::string_view name = attribute.name();
      // A default declaration (xmlns="...") has no prefix and is not recorded; unprefixed names
      // are never checked anyway.
      if (name.substr(0, 6) == "xmlns:") level.declared.insert(std::string(name.substr(6)));
    }
    // The level is pushed before the checks, so an element's own declarations cover its name and
    // attributes: <a:x xmlns:a="u"/> reports nothing.
    open.push_back(std::move(level));
    check(node.name());
    for (pugi::xml_attribute attribute : node.attributes()) check(attribute.name());
    // Takes the first element child, skipping text, comments and other nodes.
    pugi::xml_node next = node.find_child([](pugi::xml_node child) { return child.type() == pugi::node_element; });
    // With no element child, the walk climbs. It takes the next element sibling of the deepest
    // open element, then pops that element, since the sibling replaces it at that depth. On the
    // first pass the deepest element is the current node itself. Popping the root when it has no
    // sibling leaves next null, which ends the walk.
    while (!next && !open.empty()) {
      next = open.back().node.next_sibling();
      while (next && next.type() != pugi::node_element) next = next.next_sibling();
      open.pop_back();
    }
    node = next;
  }
  return undeclared;
}

namespace {

// What xmllint prints for `arguments` and `path`, its exit status apart.
std::string run_xmllint(const std::string& arguments, const std::string& path, int& status) {
  // The path is single-quoted for the shell, and stderr is merged because xmllint prints its
  // diagnostics there.
  const std::string command = "xmllint " + arguments + " '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return "xmllint could not be run";
  }
  std::string output;
  char chunk[512];
  while (size_t read = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, read);
  // pclose gives the command's termination status, which is non-zero when xmllint reports a
  // failure or the shell cannot start it.
  status = ::pclose(pipe);
  return output;
}

// "{http://niem.gov/niem/biometrics/1.0}FaceImage" as "biom:FaceImage".
std::string prefixed_name(std::string_view expanded) {
  // Only a "{uri}local" name whose URI matches a standard namespace is shortened. An empty name, a
  // name without braces or one with an unknown URI is returned as it is.
  const size_t close = expanded.find('}');
  if (expanded.empty() || expanded.front() != '{' || close == std::string_view::npos) return std::string(expanded);
  const std::string_view uri = expanded.substr(1, close - 1);
  for (const StandardNamespace& known : standard_namespaces())
    if (uri == known.uri) return std::string(known.prefix) + ":" + std::string(expanded.substr(close + 1));
  return std::string(expanded);
}

// "file:12: element X: Schemas validity error : Element '{uri}X': message",
// with ", attribute 'a'" after the element for an attribute's error. Read
// without a regular expression: an enumeration's message lists every value
// of a code list, tens of thousands of characters.
bool parse_validity_error(const std::string& line, SchemaError& error) {
  static const std::string kMarker = ": Schemas validity error : Element '";
  const size_t marker = line.find(kMarker);
  if (marker == std::string::npos) return false;
  const size_t element = line.rfind(": element ", marker);
  // A match at position 0 is refused, because element - 1 would wrap around.
  if (element == std::string::npos || element == 0) return false;
  const size_t number = line.rfind(':', element - 1);
  if (number == std::string::npos) return false;
  const std::string digits = line.substr(number + 1, element - number - 1);
  // At most nine digits keeps std::stoi within int range, so a long number cannot make it throw. A
  // non-digit means the colon found was not the one before the line number.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return false;
  const size_t name = marker + kMarker.size();
  const size_t name_end = line.find('\'', name);
  if (name_end == std::string::npos) return false;
  size_t message = name_end + 1;
  // An attribute's error puts ", attribute 'a'" between the element's closing quote and the
  // message. The message then starts after the attribute's closing quote.
  if (line.compare(message, 13, ", attribute '") == 0) {
    const size_t attribute_end = line.find('\'', message + 13);
    if (attribute_end == std::string::npos) return false;
    message = attribute_end + 1;
  }
  // Any other text after the name means the line is not in this form, so it is not parsed.
  if (line.compare(message, 2, ": ") != 0) return false;
  error = {std::stoi(digits), prefixed_name(line.substr(name, name_end - name)), line.substr(message + 2)};
  return true;
}

}  // namespace

// Returns xmllint's combined output for a well-formedness check, with the exit status appended
// when it is non-zero. An empty result means xmllint printed nothing and exited 0.
std::string xmllint_complaints(const std::string& path) {
  int status = 0;
  std::string output = run_xmllint("--noout", path, status);
  if (status != 0) output += "[exit status " + std::to_string(status) + "]";
  return output;
}

std::vector<SchemaError> schema_errors(const std::string& path) {
  int status = 0;
  const std::string schema = std::string(PLAVEX_XML_SCHEMAS) + "/int-i/1.0/int-i.xsd";
  const std::string output = run_xmllint("--noout --schema '" + schema + "'", path, status);
  std::vector<SchemaError> errors;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (SchemaError error; parse_validity_error(line, error))
      errors.push_back(std::move(error));
    else if (line != path + " validates" && line != path + " fails to validate")
      errors.push_back({0, "", line});
  }
  // A failing run that printed nothing usable still gives one entry. An empty result therefore
  // means xmllint exited 0 and printed nothing but a summary line.
  if (status != 0 && errors.empty()) errors.push_back({0, "", "xmllint exit status " + std::to_string(status)});
  return errors;
}

// One line per error, as "12: biom:FaceImage: message"; empty when there are none.
std::string schema_complaints(const std::string& path) {
  std::string complaints;
  for (const SchemaError& error : schema_errors(path))
    complaints += std::to_string(error.line) + ": " + error.element + ": " + error.message + "\n";
  return complaints;
}

// Named documents: a Type-1 record with an empty summary, one with no transaction, a minimal and a
// full Type-14 record, and a summary whose quantity disagrees with its entries. One "typeN_full"
// document per record fixture follows.
std::vector<NamedDocument> xml_fixtures() {
  std::vector<NamedDocument> fixtures = {
      {"type1_only", xml_package({type1_element(simple_transaction({}))})},
      {"no_transaction", xml_package({type1_element("-")})},
      {"type14_minimal", xml_package({type1_element(simple_transaction({{"14", "1"}})), type14_element("1", "")})},
      {"type14_full",
       xml_package({type1_element(simple_transaction({{"14", "1"}, {"14", "2"}})),
                    type14_element("1", finger_image(kFullFingerImage) +
                                            "    <itl:UserDefinedFields>u1</itl:UserDefinedFields>\n"
                                            "    <itl:UserDefinedFields>u2</itl:UserDefinedFields>\n"),
                    type14_element("2", finger_image(kFullFingerImage))})},
      {"quantity_mismatch", xml_package({type1_element(content_summary("3", {{"14", "1"}, {"2", "0"}}))})},
  };
  // Two records of each type, the second under a comment.
  for (const RecordFixture& fixture : record_fixtures())
    fixtures.push_back({"type" + std::to_string(fixture.type) + "_full",
                        package_of({{fixture.type, "1"}, {fixture.type, "2"}},
                                   {fixture_record(fixture, "1"), "  <!-- next -->\n", fixture_record(fixture, "2")})});
  return fixtures;
}

void write_xml_seed(const std::string& name, const std::string& document) {
  // Nothing is written unless the variable is set; the file is the name plus ".xml" in that
  // directory.
  if (const char* dir = std::getenv("PLAVEX_XML_SEED_DIR")) write_file(std::string(dir) + "/" + name + ".xml", document);
}

}  // namespace plavex::test
