// The Type-18 reader of the XML encoding: DNA records.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/reader_rows.h"
#include "support/xml_package.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

using test::element;
using test::group_row;
using test::RowCase;
using test::with_groups;

// Wraps content in the DNA sample element, below which every row of kSampleFields is read.
std::string sample(const std::string& content) { return element("biom:DNASample", content); }

// The base fixture is given the record type and its record element; load, record, field and
// expect_cases come from it.
class Type18Reader : public test::RecordReaderTest {
 protected:
  Type18Reader() : RecordReaderTest(18, "itl:PackageDNARecord") {}
};

// A field of the sample: the element paths of its parts below the sample
// (one path: a field of one value).
struct SampleField {
  int row;
  std::vector<std::string> parts;
};

// Row 3's laboratory lists the scope code path twice with "+", so two scope elements are written
// and both values are expected in the row.
const SampleField kSampleFields[] = {
    {5, {"biom:DNAAnalysisQuantityCode"}},
    {6,
     {"biom:DNADonor/biom:DNADonorCategoryCode", "biom:DNADonor/nc:PersonSexCode",
      "biom:DNADonor/biom:DNADonorLastContactDate/nc:Date", "biom:DNADonor/nc:PersonBirthDate/nc:Date",
      "biom:DNADonor/nc:PersonEthnicityText", "biom:DNADonor/biom:DNADonorDentalRecordsAvailableCode",
      "biom:DNADonor/biom:DNADonorCollectionLocationDescriptionText", "biom:DNADonor/biom:DNADonorStatusCode"}},
    {7, {"biom:DNAClaimedRelationshipCode"}},
    {8, {"biom:DNAValidatedRelationshipCode"}},
    {9,
     {"biom:DNAPedigree/biom:DNAPedigreeIdentification/nc:IdentificationID",
      "biom:DNAPedigree/biom:DNAPedigreeMemberIdentification/nc:IdentificationID",
      "biom:DNAPedigree/biom:DNAPedigreeMemberStatusCode",
      "biom:DNAPedigree/biom:DNAPedigreeSampleIdentification/nc:IdentificationID",
      "biom:DNAPedigree/biom:DNAPedigreeFatherIdentification/nc:IdentificationID",
      "biom:DNAPedigree/biom:DNAPedigreeMotherIdentification/nc:IdentificationID",
      "biom:DNAPedigree/biom:DNAPedigreeCommentText"}},
    {10, {"biom:DNASampleOrigin/biom:DNACellularCategoryCode", "biom:DNASampleOrigin/biom:DNASampleOriginCode"}},
    {11, {"biom:DNATypingTechnologyCategoryCode"}},
    {12, {"biom:DNASampleCollectionMethodText"}},
    {14, {"biom:DNAProfileStorageDate/nc:Date"}},
    {15,
     {"biom:DNAProfile/biom:DNAProfileCategoryCode", "biom:DNAProfile/biom:DNAProfileResultCode",
      "biom:DNAProfile/biom:DNAProfileIdentification/nc:IdentificationID",
      "biom:DNAProfile/biom:DNAProfileSupplementalText", "biom:DNAProfile/biom:DNAProfileCommentText"}},
    {16,
     {"biom:DNASTRProfile/biom:DNASTRProfileCategoryCode",
      "biom:DNASTRProfile/biom:DNALocusIdentification/nc:IdentificationID",
      "biom:DNASTRProfile/biom:DNAAlleleIndicator", "biom:DNASTRProfile/biom:DNALocusAnalysisIndicator",
      "biom:DNASTRProfile/biom:DNAPreciseCallIndicator", "biom:DNASTRProfile/biom:DNAAlleleCall1Text",
      "biom:DNASTRProfile/biom:DNAAlleleCall2Text", "biom:DNASTRProfile/biom:DNAAlleleCall3Text",
      "biom:DNASTRProfile/biom:DNABatchIdentification/nc:IdentificationID",
      "biom:DNASTRProfile/biom:DNAElectropherogramIdentification/nc:IdentificationID",
      "biom:DNASTRProfile/biom:DNAElectropherogramLadderIdentification/nc:IdentificationID",
      "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitIdentification/nc:IdentificationID",
      "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitName", "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitManufacturerName",
      "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitDescriptionText"}},
    {17,
     {"biom:DNAMitochondrialData/biom:DNAMitoControlRegion1Text",
      "biom:DNAMitochondrialData/biom:DNAMitoControlRegion2Text",
      "biom:DNAMitochondrialData/biom:DNAMitoBaseStartNumeric", "biom:DNAMitochondrialData/biom:DNAMitoBaseEndNumeric",
      "biom:DNAMitochondrialData/biom:DNAMitoBaseAdenineQuantity",
      "biom:DNAMitochondrialData/biom:DNAMitoBaseGuanineQuantity",
      "biom:DNAMitochondrialData/biom:DNAMitoBaseCytosineQuantity",
      "biom:DNAMitochondrialData/biom:DNAMitoBaseThymineQuantity"}},
    {18, {"biom:DNAUserDefinedProfile"}},
    {19,
     {"biom:DNAElectropherogram/biom:DNAElectropherogramIdentification/nc:IdentificationID",
      "biom:DNAElectropherogram/biom:DNAElectropherogramFileStorageText",
      "biom:DNAElectropherogram/biom:DNAElectropherogramDataDescriptionText",
      "biom:DNAElectropherogram/biom:DNAElectropherogramBinaryObject",
      "biom:DNAElectropherogram/biom:DNAElectropherogramScreenshotImage/nc:BinaryBase64Object"}},
    {20, {"biom:DNAGenotypeDistributionCode"}},
    {21,
     {"biom:DNAGenotypeAllelePair/biom:DNALocusIdentification/nc:IdentificationID",
      "biom:DNAGenotypeAllelePair/biom:DNAGenotypeAllelePairText",
      "biom:DNAGenotypeAllelePair/biom:DNAGenotypeWeightNumeric"}},
    {22, {"biom:DNACommentText"}},
    {23,
     {"biom:DNAElectropherogramLadder/biom:DNAElectropherogramIdentification/nc:IdentificationID",
      "biom:DNAElectropherogramLadder/biom:DNAElectropherogramFileStorageText",
      "biom:DNAElectropherogramLadder/biom:DNAElectropherogramDataDescriptionText",
      "biom:DNAElectropherogramLadder/biom:DNAElectropherogramBinaryObject",
      "biom:DNAElectropherogramLadder/biom:DNAElectropherogramScreenshotImage/nc:BinaryBase64Object"}},
    // The laboratory, with two accreditation scope codes.
    {3,
     {"biom:DNALaboratory/biom:DNALaboratoryUnitCategoryCode", "biom:DNALaboratory/biom:DNALaboratoryCategoryCode",
      "biom:DNALaboratory/biom:DNALaboratoryAccreditation/biom:DNALaboratoryAccreditationLevelCode",
      "biom:DNALaboratory/biom:DNALaboratoryAccreditation/+biom:DNALaboratoryAccreditationScopeCode",
      "biom:DNALaboratory/biom:DNALaboratoryAccreditation/+biom:DNALaboratoryAccreditationScopeCode",
      "biom:DNALaboratory/nc:OrganizationName",
      "biom:DNALaboratory/nc:OrganizationPrimaryContactInformation/nc:ContactInformationDescriptionText",
      "biom:DNALaboratory/biom:DNALaboratoryProcessingCountryISO3166Alpha2Code",
      "biom:DNALaboratory/biom:DNALaboratoryProcessingCountryISO3166Alpha3Code",
      "biom:DNALaboratory/biom:DNALaboratoryProcessingCountryISO3166NumericCode",
      "biom:DNALaboratory/biom:DNALaboratoryProcessingCountryGENCAlpha2Code",
      "biom:DNALaboratory/biom:DNALaboratoryProcessingCountryGENCAlpha3Code",
      "biom:DNALaboratory/biom:DNALaboratoryProcessingCountryGENCNumeric",
      "biom:DNALaboratory/biom:DNALaboratoryInternationalOrganizationName"}},
};

// Gives every part a distinct value, so a part read into the wrong row or slot shows up in the
// full-row comparison.
TEST_F(Type18Reader, EveryRowReadsItsOwnElement) {
  const std::string dna = "biom:DNASample/";
  const std::string capture = dna + "biom:BiometricCaptureDetail/";
  // Leaves outside the sample's fields: two user defined fields reach rows 200 and 201 in order,
  // the cross reference reaches row 992, and the capture date reaches row 13.
  test::Leaves leaves = {
      {"+itl:UserDefinedFields", "udf1"},
      {"+itl:UserDefinedFields", "udf2"},
      {"biom:Type2CrossReferenceIdentification/nc:IdentificationID", "t2c"},
      {dna + "nc:BinaryBase64Object", "YWJj"},
      {capture + "biom:CaptureDate/nc:Date", "scd"},
  };
  // Rows 4 and 993 expect the ORG group's values, and rows 902, 995 and 998 the group rows of ANN,
  // ASC and GEO, matching the with_groups calls below. Row 47 must stay empty.
  std::map<int, std::string> expected = {
      {1, "18"},   {2, "1"},          {4, "ORG1"},           {13, "scd"},           {200, "udf1"},
      {201, "udf2"}, {902, group_row("ANN")}, {992, "t2c"}, {47, ""}, {993, "ORG3"}, {995, group_row("ASC")},
      {998, group_row("GEO")}};
  // Each part its own value: "r6p2" is the second part of row 6.
  for (const SampleField& sample_field : kSampleFields) {
    // expected[row] starts an empty string, since none of kSampleFields' rows is already in the
    // map, so the first part is appended without a separator.
    std::string& row = expected[sample_field.row];
    for (size_t part = 0; part < sample_field.parts.size(); ++part) {
      // For row 16 the third part is "r16p3", so the row reads "r16p1, r16p2, ..., r16p15" in path
      // order.
      const std::string value = "r" + std::to_string(sample_field.row) + "p" + std::to_string(part + 1);
      leaves.emplace_back(dna + sample_field.parts[part], value);
      row += (part == 0 ? "" : ", ") + value;
    }
  }
  // ANN and ASC are added with with_groups' default placement, and ORG and GEO below the sample's
  // capture detail, from where rows 4, 993 and 998 must read them.
  load(with_groups(with_groups(leaves, {"ANN", "ASC"}), {"ORG", "GEO"}, capture));
  test::expect_every_row(18, 1, expected);
  // The sample's payload is decoded; the electropherogram texts are not.
  ASSERT_EQ(ReadSizeOfRecordBinaryField(18, 1), 3);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(18, 1), "abc", 3), 0);
}

// Each case is record content, a row and its expected text.
TEST_F(Type18Reader, EdgeCases) {
  auto laboratory = [](const std::string& content) { return sample(element("biom:DNALaboratory", content)); };
  // The screenshot text holds a newline, and row 19 must keep it as written rather than decode it.
  const std::string screenshot = "QUJDREVG\nR0hJ";
  // Without a sample, rows 998 and 3 stay empty; an empty sample fills row 998 with fifteen empty
  // parts, but row 3 needs the laboratory. In the accreditation only the first level code counts,
  // every scope code is kept and a comment node is skipped, giving "1, 2, A, B". The row keeps no
  // slot per absent path: ", US, USA" has nothing between the two codes, though three country
  // paths lie between them.
  const RowCase cases[] = {
      {"", 902, ", , , "},
      {"", 995, ", "},
      {"", 998, ""},
      {"", 3, ""},
      {sample(""), 998, ", , , , , , , , , , , , , , "},
      {sample(""), 3, ""},
      {laboratory(element("biom:DNALaboratoryUnitCategoryCode", "1") +
                  element("biom:DNALaboratoryAccreditation",
                          element("biom:DNALaboratoryAccreditationLevelCode", "2") +
                              element("biom:DNALaboratoryAccreditationScopeCode", "A") + "<!-- c -->" +
                              element("biom:DNALaboratoryAccreditationLevelCode", "x") +
                              element("biom:DNALaboratoryAccreditationScopeCode", "B"))),
       3, "1, 2, A, B"},
      {laboratory(element("nc:OrganizationName", "Lab")), 3, ", Lab"},
      {laboratory(element("biom:DNALaboratoryProcessingCountryISO3166Alpha2Code", "US") +
                  element("biom:DNALaboratoryProcessingCountryGENCAlpha3Code", "USA")),
       3, ", US, USA"},
      // The country's GENC number under the schemas' name, or the name the format description gives it.
      {laboratory(element("biom:DNALaboratoryProcessingCountryGENCNumericCode", "840")), 3, ", 840"},
      {laboratory(element("biom:DNALaboratoryProcessingCountryGENCNumeric", "840")), 3, ", 840"},
      // Scope codes are read only inside the accreditation.
      {laboratory(element("biom:DNALaboratoryAccreditationScopeCode", "A")), 3, ""},
      {sample(element("biom:DNADonor", element("nc:PersonSexCode", "M"))), 6, ", M"},
      {sample(element("biom:DNADonor", element("nc:PersonBirthDate", "1990"))), 6, ""},
      {sample(element("biom:DNASTRProfile", element("biom:DNASTRProfileCategoryCode", "first")) +
              element("biom:DNASTRProfile", element("biom:DNASTRProfileCategoryCode", "second"))),
       16, "first"},
      {sample(element("biom:DNASTRProfile", element("biom:DNAKitName", "outside"))), 16, ""},
      {sample(element("biom:DNAElectropherogram",
                      element("biom:DNAElectropherogramFileStorageText", "F") +
                          element("biom:DNAElectropherogramScreenshotImage",
                                  element("nc:BinaryBase64Object", screenshot)))),
       19, ", F, " + screenshot},
      // Capture rows only below the capture detail; the date goes to row 13.
      {sample(element("biom:CaptureDate", element("nc:Date", "D"))), 13, ""},
      {sample(element("biom:BiometricCaptureDetail", element("biom:CaptureDate", element("nc:Date", "D")))), 13, "D"},
      {sample(element("biom:BiometricCaptureDetail", element("biom:CaptureDate", element("nc:Date", "D")))), 5, ""},
      {sample(element("biom:ImageCaptureDetail", element("biom:CaptureDate", element("nc:Date", "D")))), 13, ""},
  };
  // Donor dates count only inside nc:Date, and only the first STR profile is read. A kit name
  // outside DNAKit is ignored, and capture rows need BiometricCaptureDetail, whose date goes to
  // row 13, not row 5.
  expect_cases(cases);
  // The screenshot's Base64 text under an electropherogram does not become the record's binary
  // data, unlike the sample's own payload.
  load(sample(element("biom:DNAElectropherogram",
                      element("biom:DNAElectropherogramScreenshotImage", element("nc:BinaryBase64Object", "YWJj")))));
  EXPECT_EQ(record().binary_data, nullptr);
}

// The load spans an annotation, donor, laboratory, capture location and payload, so the refresh
// walk crosses several joins.
TEST_F(Type18Reader, RefreshWalkOverAnUnchangedRecordKeepsEveryValue) {
  load(element("biom:ProcessAnnotation", element("biom:ProcessName", "n")) +
       sample(element("biom:DNADonor", element("nc:PersonSexCode", "F")) +
              element("biom:DNALaboratory", element("nc:OrganizationName", "Lab")) +
              element("biom:BiometricCaptureDetail", element("biom:CaptureLocation",
                                                             element("nc:LocationDescriptionText", "here"))) +
              element("nc:BinaryBase64Object", "YWJj")));
  // The address is kept to show that the second walk updates the same record object instead of
  // building a new one.
  RecordObject* first = &record();
  std::vector<std::string> before;
  for (int row = 1; row <= 998; ++row) before.push_back(field(row));
  // Walks the same package document again with nothing changed.
  LoadRecordsFromXML();
  EXPECT_EQ(&record(), first);
  for (int row = 1; row <= 998; ++row) EXPECT_EQ(field(row), before[row - 1]) << row;
  // The payload is still three bytes after the walk, neither appended to nor dropped.
  EXPECT_EQ(ReadSizeOfRecordBinaryField(18, 1), 3);
}

}  // namespace
}  // namespace plavex
