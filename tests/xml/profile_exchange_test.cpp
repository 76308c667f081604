// Exchanges of the INTERPOL domain as their writers make them: the
// profile's own elements for Type-1 and Type-2, fingerprints under
// itl:FingerprintImage with JPEG 2000 images, comments. Then the same
// exchange with the liberties XML leaves a writer (prefixes of its own, a
// default namespace, declarations on the records, CRLF, white space around
// numbers, a byte order mark) and with the int-i namespace that earlier
// versions of the library wrote: each reads what its elements hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editing/edit_fixtures.h"
#include "platform/base64.h"
#include "support/record_images.h"
#include "support/xml_package.h"

namespace plavex {
namespace {

using test::record_field;

// One finger of the exchange: its IDC, its finger position code as text, and its image size in
// pixels.
struct Finger {
  int idc;
  const char* position;
  int width;
  int height;
};
// Right index and middle, left index and middle: sizes JPEG 2000 encodes
// without loss, so the decoded images are the gradients themselves.
constexpr Finger kFingers[] = {{1, "2", 48, 50}, {2, "3", 45, 52}, {3, "7", 50, 46}, {4, "8", 40, 60}};

// Builds one Type-14 record element for `finger`: a comment before it, the JPEG 2000 image of its
// size as base64, and the finger position in both the image and its quality block.
std::string fingerprint_record(const Finger& finger) {
  const test::Bytes image = test::jp2_image(finger.width, finger.height);
  // The payload is put on its own lines between the tags, so the reader has to drop the white
  // space around it for the byte-for-byte payload check in ReadsWhatItsElementsHold to hold.
  const std::string payload = encode_base64(std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()), 76);
  const std::string idc = std::to_string(finger.idc), position = finger.position;
  return "  <!-- finger " + position + " -->\n"
         "  <itl:PackageFingerprintImageRecord>\n"
         "    <biom:RecordCategoryCode>14</biom:RecordCategoryCode>\n"
         "    <biom:ImageReferenceIdentification><nc:IdentificationID>" + idc +
         "</nc:IdentificationID></biom:ImageReferenceIdentification>\n"
         "    <itl:FingerprintImage>\n"
         "      <nc:BinaryBase64Object>\n" + payload + "\n      </nc:BinaryBase64Object>\n"
         "      <biom:ImageBitsPerPixelQuantity>8</biom:ImageBitsPerPixelQuantity>\n"
         "      <biom:ImageCaptureDetail>\n"
         "        <biom:CaptureDate><nc:Date>2024-05-16</nc:Date></biom:CaptureDate>\n"
         "        <biom:CaptureDeviceMakeText>Scanex</biom:CaptureDeviceMakeText>\n"
         "        <biom:CaptureDeviceModelText>LS-500</biom:CaptureDeviceModelText>\n"
         "        <biom:CaptureHorizontalPixelDensityValue>500</biom:CaptureHorizontalPixelDensityValue>\n"
         "        <biom:CaptureOrganization>\n"
         "          <nc:OrganizationIdentification><nc:IdentificationID>DEBKA0001</nc:IdentificationID></nc:OrganizationIdentification>\n"
         "          <nc:OrganizationName>Bundeskriminalamt</nc:OrganizationName>\n"
         "        </biom:CaptureOrganization>\n"
         "        <biom:CaptureVerticalPixelDensityValue>500</biom:CaptureVerticalPixelDensityValue>\n"
         "      </biom:ImageCaptureDetail>\n"
         "      <biom:ImageCompressionAlgorithmText>JP2L</biom:ImageCompressionAlgorithmText>\n"
         "      <biom:ImageHorizontalLineLengthPixelQuantity>" + std::to_string(finger.width) +
         "</biom:ImageHorizontalLineLengthPixelQuantity>\n"
         "      <biom:ImageHorizontalPixelDensityValue>500</biom:ImageHorizontalPixelDensityValue>\n"
         "      <biom:ImageScaleUnitsCode>1</biom:ImageScaleUnitsCode>\n"
         "      <biom:ImageVerticalLineLengthPixelQuantity>" + std::to_string(finger.height) +
         "</biom:ImageVerticalLineLengthPixelQuantity>\n"
         "      <biom:ImageVerticalPixelDensityValue>500</biom:ImageVerticalPixelDensityValue>\n"
         "      <biom:FingerprintImageImpressionCaptureCategoryCode>0</biom:FingerprintImageImpressionCaptureCategoryCode>\n"
         "      <biom:FrictionRidgeCaptureTechnology>2</biom:FrictionRidgeCaptureTechnology>\n"
         "      <biom:FingerPositionCode>" + position + "</biom:FingerPositionCode>\n"
         "      <itl:FingerprintImageQuality>\n"
         "        <biom:FingerPositionCode>" + position + "</biom:FingerPositionCode>\n"
         "        <biom:QualityAlgorithmProductIdentification><nc:IdentificationID>377</nc:IdentificationID></biom:QualityAlgorithmProductIdentification>\n"
         "        <biom:QualityAlgorithmVendorIdentification><nc:IdentificationID>001F</nc:IdentificationID></biom:QualityAlgorithmVendorIdentification>\n"
         "        <biom:QualityValue>71</biom:QualityValue>\n"
         "      </itl:FingerprintImageQuality>\n"
         "    </itl:FingerprintImage>\n"
         "  </itl:PackageFingerprintImageRecord>\n";
}

// One entry of the Type-1 content summary, giving the IDC and the category of one record.
std::string summary_entry(const std::string& category, int idc) {
  return "        <biom:ContentRecordSummary>\n"
         "          <biom:ImageReferenceIdentification><nc:IdentificationID>" + std::to_string(idc) +
         "</nc:IdentificationID></biom:ImageReferenceIdentification>\n"
         "          <biom:RecordCategoryCode>" + category + "</biom:RecordCategoryCode>\n"
         "        </biom:ContentRecordSummary>\n";
}

// A criminal print submission from a national bureau: the Type-1 record,
// the subject's Type-2 record and a fingerprint record per finger.
std::string exchange() {
  // The Type-2 record has IDC 0 and comes first, then one summary entry and one record per finger,
  // so the summary lists five records.
  std::string entries = summary_entry("2", 0);
  std::string fingerprints;
  for (const Finger& finger : kFingers) {
    entries += summary_entry("14", finger.idc);
    fingerprints += fingerprint_record(finger);
  }
  // The Type-1 record mixes biom elements with the int-i destination, origin and transaction
  // category elements. Its ContentRecordQuantity of 5 matches the five summary entries.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!-- Criminal print submission -->\n"
         "<itl:NISTBiometricInformationExchangePackage xmlns:itl=\"http://biometrics.nist.gov/standard/2011\""
         " xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\" xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\""
         " xmlns:s=\"http://niem.gov/niem/structures/2.0\" xmlns:int-i=\"http://interpol.gov/int-i/1.0\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xsi:schemaLocation=\"http://interpol.gov/int-i/1.0 int-i.xsd\">\n"
         "  <itl:PackageInformationRecord>\n"
         "    <biom:RecordCategoryCode>1</biom:RecordCategoryCode>\n"
         "    <biom:Transaction>\n"
         "      <biom:TransactionDate><nc:Date>2024-05-17</nc:Date></biom:TransactionDate>\n"
         "      <int-i:TransactionDestinationOrganization>\n"
         "        <nc:OrganizationIdentification><nc:IdentificationID>WPIGS0000</nc:IdentificationID></nc:OrganizationIdentification>\n"
         "        <nc:OrganizationName>General Secretariat</nc:OrganizationName>\n"
         "        <int-i:LocationCountryISO3166Alpha3Code>FRA</int-i:LocationCountryISO3166Alpha3Code>\n"
         "      </int-i:TransactionDestinationOrganization>\n"
         "      <int-i:TransactionOriginatingOrganization>\n"
         "        <nc:OrganizationIdentification><nc:IdentificationID>DENCB0001</nc:IdentificationID></nc:OrganizationIdentification>\n"
         "        <nc:OrganizationName>NCB Wiesbaden</nc:OrganizationName>\n"
         "        <int-i:LocationCountryISO3166Alpha3Code>DEU</int-i:LocationCountryISO3166Alpha3Code>\n"
         "      </int-i:TransactionOriginatingOrganization>\n"
         "      <biom:TransactionControlIdentification><nc:IdentificationID>DE-2024-000417</nc:IdentificationID></biom:TransactionControlIdentification>\n"
         "      <biom:TransactionDomain>\n"
         "        <biom:DomainVersionNumberIdentification><nc:IdentificationID>6.00</nc:IdentificationID></biom:DomainVersionNumberIdentification>\n"
         "        <biom:TransactionDomainName>INT-I</biom:TransactionDomainName>\n"
         "      </biom:TransactionDomain>\n"
         "      <biom:TransactionImageResolutionDetails>\n"
         "        <biom:NativeScanningResolutionValue>19.69</biom:NativeScanningResolutionValue>\n"
         "        <biom:NominalTransmittingResolutionValue>19.69</biom:NominalTransmittingResolutionValue>\n"
         "      </biom:TransactionImageResolutionDetails>\n"
         "      <biom:TransactionMajorVersionValue>05</biom:TransactionMajorVersionValue>\n"
         "      <biom:TransactionMinorVersionValue>00</biom:TransactionMinorVersionValue>\n"
         "      <biom:TransactionPriorityValue>4</biom:TransactionPriorityValue>\n"
         "      <int-i:TransactionCategoryCode>CPS</int-i:TransactionCategoryCode>\n"
         "      <biom:TransactionContentSummary>\n"
         "        <biom:ContentFirstRecordCategoryCode>1</biom:ContentFirstRecordCategoryCode>\n"
         "        <biom:ContentRecordQuantity>5</biom:ContentRecordQuantity>\n" + entries +
         "      </biom:TransactionContentSummary>\n"
         "    </biom:Transaction>\n"
         "  </itl:PackageInformationRecord>\n"
         "  <!-- the subject -->\n"
         "  <itl:PackageDescriptiveTextRecord>\n"
         "    <biom:RecordCategoryCode>2</biom:RecordCategoryCode>\n"
         "    <biom:ImageReferenceIdentification><nc:IdentificationID>0</nc:IdentificationID></biom:ImageReferenceIdentification>\n"
         "    <itl:UserDefinedDescriptiveDetail>\n"
         "      <int-i:DomainDefinedDescriptiveDetail>\n"
         "        <!-- who took the prints, and when -->\n"
         "        <int-i:RecordActivity>\n"
         "          <biom:RecordCreationDate><nc:Date>2024-05-16</nc:Date></biom:RecordCreationDate>\n"
         "          <int-i:CaptureOrganization>\n"
         "            <nc:OrganizationIdentification><nc:IdentificationID>DEBKA0001</nc:IdentificationID></nc:OrganizationIdentification>\n"
         "            <nc:OrganizationName>Bundeskriminalamt</nc:OrganizationName>\n"
         "            <nc:LocationAddress><nc:AddressFullText>Thaerstrasse 11 Wiesbaden</nc:AddressFullText></nc:LocationAddress>\n"
         "          </int-i:CaptureOrganization>\n"
         "        </int-i:RecordActivity>\n"
         "        <int-i:RecordSubject>\n"
         "          <nc:PersonBirthDate><nc:Date>1979-11-02</nc:Date></nc:PersonBirthDate>\n"
         "          <nc:PersonBirthLocation>\n"
         "            <nc:LocationAddress>\n"
         "              <nc:StructuredAddress>\n"
         "                <nc:LocationCityName>Krakow</nc:LocationCityName>\n"
         "                <nc:LocationCountryISO3166Alpha3Code>POL</nc:LocationCountryISO3166Alpha3Code>\n"
         "              </nc:StructuredAddress>\n"
         "            </nc:LocationAddress>\n"
         "          </nc:PersonBirthLocation>\n"
         "          <nc:PersonCitizenshipISO3166Alpha3Code>POL</nc:PersonCitizenshipISO3166Alpha3Code>\n"
         "          <int-i:PersonName>\n"
         "            <nc:PersonGivenName>Jan</nc:PersonGivenName>\n"
         "            <nc:PersonMiddleName>Piotr</nc:PersonMiddleName>\n"
         "            <nc:PersonSurName>Kowalski</nc:PersonSurName>\n"
         "          </int-i:PersonName>\n"
         "          <int-i:PersonSexCode>M</int-i:PersonSexCode>\n"
         "          <int-i:PersonFather><nc:PersonGivenName>Adam</nc:PersonGivenName></int-i:PersonFather>\n"
         "          <int-i:PersonMother><nc:PersonGivenName>Ewa</nc:PersonGivenName>"
         "<nc:PersonMaidenName>Nowak</nc:PersonMaidenName></int-i:PersonMother>\n"
         "        </int-i:RecordSubject>\n"
         "        <int-i:RecordOffence>\n"
         "          <int-i:OffenceDescriptionCode>IFE</int-i:OffenceDescriptionCode>\n"
         "          <int-i:OffenceDescriptionText>Escape from custody</int-i:OffenceDescriptionText>\n"
         "          <int-i:OffenceDateTime><nc:Date>2024-05-14</nc:Date></int-i:OffenceDateTime>\n"
         "        </int-i:RecordOffence>\n"
         "        <int-i:RecordMetadata>\n"
         "          <int-i:MiscellaneousIdentification>\n"
         "            <int-i:NationalPersonIdentifier>\n"
         "              <int-i:LocationCountryISO3166Alpha3Code>DEU</int-i:LocationCountryISO3166Alpha3Code>\n"
         "              <nc:IdentificationID>P-88213</nc:IdentificationID>\n"
         "            </int-i:NationalPersonIdentifier>\n"
         "          </int-i:MiscellaneousIdentification>\n"
         "          <int-i:ContactInformation>\n"
         "            <nc:ContactTelephoneNumber><nc:FullTelephoneNumber><nc:TelephoneNumberFullID>+49 611 550"
         "</nc:TelephoneNumberFullID></nc:FullTelephoneNumber></nc:ContactTelephoneNumber>\n"
         "            <nc:PersonFullName>Duty officer</nc:PersonFullName>\n"
         "          </int-i:ContactInformation>\n"
         "          <int-i:RecordCreationDate><nc:Date>2024-05-16</nc:Date></int-i:RecordCreationDate>\n"
         "        </int-i:RecordMetadata>\n"
         "      </int-i:DomainDefinedDescriptiveDetail>\n"
         "    </itl:UserDefinedDescriptiveDetail>\n"
         "  </itl:PackageDescriptiveTextRecord>\n" +
         fingerprints + "</itl:NISTBiometricInformationExchangePackage>\n";
}

// The search resumes after the inserted text, so a `to` that contains `from` is not rescanned.
// crlf turns "\n" into "\r\n" and would otherwise keep finding the same newline forever.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The elements and the declaration of prefix `from` written with `to`; ""
// makes its namespace the default one.
std::string renamed(std::string document, const std::string& from, const std::string& to) {
  // With an empty `to`, "<biom:X>" becomes "<X>" and the declaration becomes xmlns=, which makes
  // that namespace the default.
  const std::string prefix = to.empty() ? "" : to + ":";
  replace_all(document, "<" + from + ":", "<" + prefix);
  replace_all(document, "</" + from + ":", "</" + prefix);
  // Only tags and the declaration change; attribute values such as xsi:schemaLocation keep their
  // text.
  replace_all(document, "xmlns:" + from + "=", to.empty() ? "xmlns=" : "xmlns:" + to + "=");
  return document;
}

// The leading space is part of the text, so removing it from the root leaves no double space, and
// appending it after a record's name gives a well-formed attribute.
const std::string kIntINamespace = " xmlns:int-i=\"http://interpol.gov/int-i/1.0\"";

// int-i declared on the two records that use it instead of the root.
std::string int_i_on_records(std::string document) {
  replace_all(document, kIntINamespace, "");
  // These are the two records that hold int-i elements; the fingerprint records use none.
  for (const std::string record : {"<itl:PackageInformationRecord", "<itl:PackageDescriptiveTextRecord"})
    replace_all(document, record + ">", record + kIntINamespace + ">");
  return document;
}

// White space around the record categories, the IDCs and the summary's
// quantity, as formatters that know no types write it: a space before the
// number (" 2"), or the number on a line of its own ("\n7\n").
std::string spaced_numbers(std::string document) {
  // Alternates over every occurrence of the three openings: the first gets a space before its
  // number, the next gets the number on a line of its own, and so on, so both forms appear.
  bool own_line = false;
  for (const std::string opening : {"<biom:RecordCategoryCode>", "<biom:ContentRecordQuantity>",
                                    "<biom:ImageReferenceIdentification><nc:IdentificationID>"}) {
    // Searching again from at + 1 moves past the opening just changed, since all inserted text
    // lies after that opening.
    for (size_t at = document.find(opening); at != std::string::npos; at = document.find(opening, at + 1)) {
      const size_t value = at + opening.size();
      // The closing newline goes in first, before the next '<', so `value` still marks the spot
      // just after the opening tag for the insertion below.
      if (own_line) document.insert(document.find('<', value), "\n");
      document.insert(value, own_line ? "\n" : " ");
      own_line = !own_line;
    }
  }
  return document;
}

std::string crlf(std::string document) {
  replace_all(document, "\n", "\r\n");
  return document;
}

// The mark precedes the XML declaration. In the combined variant it is added last, so nothing else
// lands before it.
std::string with_byte_order_mark(const std::string& document) { return "\xEF\xBB\xBF" + document; }

std::string old_int_i_namespace(std::string document) {
  // Only the namespace followed by a closing quote changes. The schemaLocation pair, where a space
  // follows the namespace, keeps the current one.
  replace_all(document, "http://interpol.gov/int-i/1.0\"", "http://biometrics.nist.gov/standard/2011/int-i\"");
  return document;
}

std::string own_prefixes(const std::string& document) {
  // Renames all four prefixes: itl to ansi-nist, biom to b, nc to core and int-i to ip.
  return renamed(renamed(renamed(renamed(document, "itl", "ansi-nist"), "biom", "b"), "nc", "core"), "int-i", "ip");
}

// One rewrite of the exchange; `valid` is what FixturesAreValidExchanges expects from the schema
// check.
struct Variant {
  const char* name;
  std::function<std::string(const std::string&)> rewrite;
  bool valid;  // against the profile's schema
};

const std::vector<Variant>& variants() {
  // The vector is static, so each call returns the same one; the address comparison in
  // WritersLibertiesReadTheSame depends on that.
  static const std::vector<Variant> all = {
      {"as the profile writes it", [](const std::string& d) { return d; }, true},
      {"prefixes of the writer's own", own_prefixes, true},
      {"the package namespace as default", [](const std::string& d) { return renamed(d, "itl", ""); }, true},
      {"the biometrics namespace as default", [](const std::string& d) { return renamed(d, "biom", ""); }, true},
      {"int-i declared on the records", int_i_on_records, true},
      {"CRLF line ends", crlf, true},
      {"white space around numbers", spaced_numbers, true},
      {"a byte order mark", with_byte_order_mark, true},
      {"all of these at once",
       [](const std::string& d) {
         // Order matters here. spaced_numbers and int_i_on_records search for the original
         // prefixes, so they run before own_prefixes. The b prefix it introduces is then made the
         // default. crlf runs after every inserted newline, and the byte order mark goes on last.
         return with_byte_order_mark(crlf(renamed(own_prefixes(int_i_on_records(spaced_numbers(d))), "b", "")));
       },
       true},
      {"the int-i namespace of earlier versions of the library", old_int_i_namespace, false},
  };
  return all;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Strips spaces, tabs, CR and LF at both ends, so " 2" and "\n7\n" both give the bare number;
  // text that is only white space gives "".
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What the loaded exchange reads, by "type/IDC/row" ("type/IDC/image" for
// the decoded image). A number's row keeps the white space written around it,
// so rows 1 and 2 are compared trimmed.
std::map<std::string, std::string> reading() {
  // Type-1 is read as one record with IDC -1 and rows 1 to 18. Types 2 and 14 are read by index
  // for their IDCs, with rows 1 to 998 plus the payload and the decoded planes.
  std::map<std::string, std::string> read;
  for (const int type : {1, 2, 14}) {
    const int32_t count = type == 1 ? 1 : ReadNumberOfRecords(type);
    // The count keys let differences() notice a variant that loads fewer records.
    read[std::to_string(type) + "/count"] = std::to_string(count);
    for (int32_t index = 1; index <= count; ++index) {
      const int32_t idc = type == 1 ? -1 : ReadIDCofRecord(type, index);
      const std::string key = std::to_string(type) + "/" + std::to_string(idc) + "/";
      for (int row = 1; row < (type == 1 ? 19 : 999); ++row)
        read[key + std::to_string(row)] = row <= 2 ? trimmed(record_field(type, idc, row)) : record_field(type, idc, row);
      if (type == 1) continue;
      read[key + "data"] = test::record_payload(type, idc);
      const test::Planes planes = test::record_planes(type, idc);
      // The image entry holds the size and the raw plane bytes, so any change in decoding shows up
      // as a difference.
      read[key + "image"] = std::to_string(planes.width) + "x" + std::to_string(planes.height) + " " +
                            std::string(planes.rgb.begin(), planes.rgb.end());
    }
  }
  return read;
}

// Where `read` differs from `expected`, at most the first ten places, each
// value's start with control characters escaped; "" where it does not.
std::string differences(const std::map<std::string, std::string>& read,
                        const std::map<std::string, std::string>& expected) {
  // Shows the first 60 characters, printable ASCII as is and everything else as \xNN, with "..."
  // added when the value is longer.
  auto shown = [](const std::string& value) {
    std::string out;
    for (const char c : value.substr(0, 60)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      out += (c >= ' ' && c < 127) ? std::string(1, c) : std::string(escaped);
    }
    return value.size() > 60 ? out + "..." : out;
  };
  std::string listed;
  int count = 0;
  // Only expected keys are checked one by one; a key present only in `read` shows up in the size
  // line below.
  for (const auto& [key, value] : expected) {
    const auto found = read.find(key);
    const std::string got = found == read.end() ? "<missing>" : shown(found->second);
    if (found != read.end() && found->second == value) continue;
    // Every difference is counted, but only the first ten are listed; the total is appended when
    // there are more.
    if (++count <= 10) listed += key + ": " + got + " instead of " + shown(value) + "\n";
  }
  // A size mismatch is reported even when every expected key matched.
  if (read.size() != expected.size()) listed += std::to_string(read.size()) + " values instead of " + std::to_string(expected.size()) + "\n";
  return count > 10 ? listed + std::to_string(count) + " in all\n" : listed;
}

class ProfileExchange : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// Rows of elements the exchange does not hold read empty, or only the
// separators of their parts.
bool empty_row(std::string text) {
  replace_all(text, ", ", "");
  return text.empty() || text == "<null>";
}

TEST_F(ProfileExchange, ReadsWhatItsElementsHold) {
  const std::string document = exchange();
  ASSERT_EQ(test::load_xml(document), 1) << ReadPlavexLastErrorMessage();
  // After a successful load the message is the no-error text, so loading left no error message
  // behind.
  EXPECT_STREQ(ReadPlavexLastErrorMessage(), "OK. No error");
  auto key = [](int type, int idc, int row) {
    return std::to_string(type) + "/" + std::to_string(idc) + "/" + std::to_string(row);
  };
  std::map<std::string, std::string> expected;
  // Row 3 reads first category 1, count 5, then the category and IDC pairs in summary order. Row
  // 13 puts the domain name before its version, and row 17 puts the destination's name before the
  // origin's.
  const std::pair<int, std::string> type1_rows[] = {
      {1, "1"}, {2, "05, 00"}, {3, "1, 5, 2, 0, 14, 1, 14, 2, 14, 3, 14, 4"}, {4, "CPS"}, {5, "2024-05-17"},
      {6, "4"}, {7, "WPIGS0000"}, {8, "DENCB0001"}, {9, "DE-2024-000417"}, {11, "19.69"}, {12, "19.69"},
      {13, "INT-I, 6.00"}, {17, "General Secretariat, NCB Wiesbaden"}};
  for (const auto& [row, value] : type1_rows) expected[key(1, -1, row)] = value;
  // Row 30 starts with an empty part before the given, middle and surnames. Row 37 places the city
  // fourth and the country seventh.
  const std::pair<int, std::string> type2_rows[] = {
      {1, "2"}, {2, "0"}, {4, "2024-05-16"}, {10, "DEU, P-88213"}, {19, "2024-05-16"}, {21, "IFE"},
      {23, "DEBKA0001, Bundeskriminalamt, Thaerstrasse 11 Wiesbaden, , , , , , , "},
      {30, ", Jan, Piotr, Kowalski, , , "}, {35, "1979-11-02"}, {37, ", , , Krakow, , , POL, "}, {38, "POL"},
      {39, "M"}, {54, "Escape from custody"}, {55, "2024-05-14"}, {63, "+49 611 550, , Duty officer, "},
      {75, "Adam"}, {76, "Ewa, Nowak"}};
  for (const auto& [row, value] : type2_rows) expected[key(2, 0, row)] = value;
  for (const Finger& finger : kFingers) {
    // Row 24 lists position, quality value, vendor and product, even though the element holds the
    // product before the vendor.
    const std::pair<int, std::string> type14_rows[] = {
        {1, "14"}, {2, std::to_string(finger.idc)}, {3, "0"}, {4, "DEBKA0001"}, {5, "2024-05-16"},
        {6, std::to_string(finger.width)}, {7, std::to_string(finger.height)}, {8, "1"}, {9, "500"}, {10, "500"},
        {11, "JP2L"}, {12, "8"}, {13, finger.position}, {16, "500"}, {17, "500"},
        {24, std::string(finger.position) + ", 71, 001F, 377"}, {901, "2"}, {904, "Scanex, LS-500, "},
        {993, "Bundeskriminalamt"}};
    for (const auto& [row, value] : type14_rows) expected[key(14, finger.idc, row)] = value;
  }
  // Every read row is checked: rows in `expected` must match, and all others must be empty.
  // Payload, image and count keys are left to the checks below.
  for (const auto& [place, value] : reading()) {
    if (place.ends_with("data") || place.ends_with("image") || place.ends_with("count")) continue;
    if (const auto row = expected.find(place); row != expected.end()) {
      EXPECT_EQ(value, row->second) << place;
    } else {
      EXPECT_TRUE(empty_row(value)) << place << ": " << value;
    }
  }

  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  ASSERT_EQ(ReadNumberOfRecords(14), 4);
  for (const Finger& finger : kFingers) {
    SCOPED_TRACE("finger " + std::string(finger.position));
    // The payload equals the encoded image byte for byte, so the base64 line breaks and
    // indentation are gone from it.
    EXPECT_EQ(test::record_payload(14, finger.idc), test::jp2_image(finger.width, finger.height));
    const test::Planes planes = test::record_planes(14, finger.idc);
    EXPECT_EQ(planes.width, finger.width);
    EXPECT_EQ(planes.height, finger.height);
    // A gray gradient: the three planes are the same.
    const test::RgbImage gradient = test::gradient(finger.width, finger.height);
    // The gradient is interleaved RGB, so every third byte gives the gray values. The decoded
    // planes hold three copies of them, one plane after another.
    std::vector<uint8_t> gray;
    for (size_t i = 0; i < gradient.rgb.size(); i += 3) gray.push_back(gradient.rgb[i]);
    std::vector<uint8_t> expected_planes;
    for (int plane = 0; plane < 3; ++plane) expected_planes.insert(expected_planes.end(), gray.begin(), gray.end());
    EXPECT_TRUE(planes.rgb == expected_planes);
  }
}

TEST_F(ProfileExchange, WritersLibertiesReadTheSame) {
  const std::string document = exchange();
  ASSERT_EQ(test::load_xml(document), 1) << ReadPlavexLastErrorMessage();
  // The reading of the unchanged document is the reference for every variant.
  const std::map<std::string, std::string> expected = reading();
  // A traditional transaction between the loads, so that each is seen to read.
  const test::Bytes traditional = test::transaction({});
  for (const Variant& variant : variants()) {
    SCOPED_TRACE(variant.name);
    const std::string rewritten = variant.rewrite(document);
    // Every variant but the first must change the text, so a rewrite that matches nothing fails
    // here instead of passing unnoticed.
    if (&variant != &variants().front()) {
      ASSERT_NE(rewritten, document);
    }
    test::write_xml_seed("profile_exchange_" + test::test_name(variant.name), rewritten);
    // Loading the traditional transaction first replaces the previous variant's data, so a
    // matching reading cannot be left over from the last load.
    ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(traditional.data()),
                                 static_cast<int32_t>(traditional.size())),
              1);
    ASSERT_EQ(test::load_xml(rewritten), 1) << ReadPlavexLastErrorMessage();
    EXPECT_STREQ(ReadPlavexLastErrorMessage(), "OK. No error");
    EXPECT_EQ(differences(reading(), expected), "");
  }
}

// The fingerprint image of a Type-14 record: an element of the exact name
// wins over one that stands in for it, wherever each stands, and an image
// of another kind in the same group is none.
TEST_F(ProfileExchange, FingerprintImageIsTheExactNameElseAStandIn) {
  // An image group holding a base64 payload and a finger position code; its element name decides
  // how the reader treats it.
  auto image = [](const std::string& name, const std::string& base64, const std::string& position) {
    return test::element(name, test::element("nc:BinaryBase64Object", base64) +
                                   test::element("biom:FingerPositionCode", position));
  };
  const std::string stand_in = image("itl:FingerprintImage", "QUJD", "2");  // "ABC"
  const std::string exact = image("biom:FingerImpressionImage", "WFla", "3");  // "XYZ"
  const std::string face = image("biom:FaceImage", "RkFDRQ==", "4");  // "FACE"
  struct Case {
    const char* name;
    std::string images;
    const char* payload;
    const char* position;
  };
  // biom:FingerImpressionImage wins wherever it stands, and itl:FingerprintImage serves only when
  // it is absent. A face image gives neither a payload nor a position.
  const Case cases[] = {
      {"the stand-in alone", stand_in, "ABC", "2"},
      {"the exact name after the stand-in", stand_in + exact, "XYZ", "3"},
      {"the exact name before the stand-in", exact + stand_in, "XYZ", "3"},
      {"a face image", face, "", ""},
      {"a face image before the stand-in", face + stand_in, "ABC", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A minimal package: a Type-1 record whose summary lists a Type-14 of IDC 1, and that record
    // holding the case's image groups.
    const std::string document = test::xml_package(
        {test::type1_element(test::simple_transaction({{"14", "1"}})), test::type14_element("1", c.images)});
    ASSERT_EQ(test::load_xml(document), 1) << ReadPlavexLastErrorMessage();
    EXPECT_EQ(test::record_payload(14, 1), c.payload);
    // Field 13 takes the finger position from the chosen image, so it follows the payload in each
    // case.
    EXPECT_EQ(record_field(14, 1, 13), c.position);
  }
}

// The fixtures are exchanges the profile's schema accepts, the one with the
// earlier int-i namespace aside.
TEST_F(ProfileExchange, FixturesAreValidExchanges) {
  // Each variant is written to the same file in a fresh folder and checked against the schema; the
  // folder is removed at the end.
  const auto folder = test::make_temp_dir("plavex_profile");
  const std::string document = exchange();
  for (const Variant& variant : variants()) {
    SCOPED_TRACE(variant.name);
    const std::string path = (folder / "exchange.xml").string();
    test::write_file(path, variant.rewrite(document));
    const std::string complaints = test::schema_complaints(path);
    // The valid variants draw no complaints, and the earlier int-i namespace draws some.
    EXPECT_EQ(complaints.empty(), variant.valid) << complaints;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace plavex
