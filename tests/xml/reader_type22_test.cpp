// The Type-22 reader of the XML encoding: non-photographic imagery records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/reader_rows.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

using test::element;
using test::group_row;
using test::RowCase;
using test::with_groups;

// Name of the record element; RefreshWalk uses it to reach the imagery detail in the loaded
// document.
constexpr char kElement[] = "itl:PackageNonPhotographicImageryRecord";

// Wraps content in the imagery detail element, which here plays the part of the image element in
// the other record types.
std::string detail(const std::string& content) { return element("biom:NonPhotographicImageryDetail", content); }

// Binds the shared reader fixture to record type 22 and its element.
class Type22Reader : public test::RecordReaderTest {
 protected:
  Type22Reader() : RecordReaderTest(22, kElement) {}
};

// No IMG group is used. The imagery detail supplies the category, type, format, condition and
// dental rows, and its biometric capture detail supplies dates, device and the ORG, MMS and GEO
// groups.
TEST_F(Type22Reader, EveryRowReadsItsOwnElement) {
  const std::string image = "biom:NonPhotographicImageryDetail/";
  const std::string capture = image + "biom:BiometricCaptureDetail/";
  const test::Leaves own = {
      {"+itl:UserDefinedFields", "udf1"},
      {"+itl:UserDefinedFields", "udf2"},
      {"biom:Type2CrossReferenceIdentification/nc:IdentificationID", "t2c"},
      {"biom:ImageHashValue", "has"},
      {"biom:SourceExternalAnalogFileReferenceText", "efr"},
      {image + "nc:BinaryBase64Object", "YWJj"},
      {image + "biom:ImageCategoryCode", "bic"},
      {image + "biom:NonPhotographicImageryCommentText", "com"},
      {image + "biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode", "sub1"},
      {image + "biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode", "sub2"},
      {image + "biom:SubjectExistentialDetails/biom:SubjectBodyClassCode", "sub3"},
      {image + "biom:NonPhotographicImageTypeCode", "ityp"},
      {image + "biom:NonPhotographicImageFormatCode", "ifmt"},
      {image + "biom:DentalRadiographImageInformation/biom:RadiographSize", "drid1"},
      {image + "biom:DentalRadiographImageInformation/biom:RadiographImageSeries", "drid2"},
      {image + "biom:DentalRadiographImageInformation/biom:RadiographImageSeriesText", "drid3"},
      {image + "biom:DentalRadiographImageInformation/biom:RadiographImageInformationText", "drid4"},
      {capture + "biom:CaptureDate/nc:Date", "icd"},
      {capture + "biom:ImageCaptureDateEstimateRange", "icdr"},
      {capture + "biom:CaptureDeviceIdentification/nc:IdentificationID", "dui"},
  };
  // ANN, ASC and SOR are added at record level and ORG, MMS and GEO below the capture detail.
  load(with_groups(with_groups(own, {"ANN", "ASC", "SOR"}), {"ORG", "MMS", "GEO"}, capture));
  // Here row 3 holds the capture date and row 5 the date estimate range, unlike type 19, where row
  // 5 holds the date.
  test::expect_every_row(
      22, 1,
      {{1, "22"}, {2, "1"}, {3, "icd"}, {4, "ORG1"}, {5, "icdr"}, {6, "bic"}, {20, "com"}, {46, "sub1, sub2, sub3"},
       {47, "ORG2"}, {101, "ityp"}, {102, "ifmt"}, {103, "drid1, drid2, drid3, drid4"}, {200, "udf1"},
       {201, "udf2"}, {902, group_row("ANN")}, {903, "dui"}, {904, group_row("MMS")}, {992, "t2c"}, {993, "ORG3"},
       {994, "efr"}, {995, group_row("ASC")}, {996, "has"}, {997, group_row("SOR")}, {998, group_row("GEO")}});
  // ASSERT guards the three-byte comparison of the decoded payload.
  ASSERT_EQ(ReadSizeOfRecordBinaryField(22, 1), 3);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(22, 1), "abc", 3), 0);
}

TEST_F(Type22Reader, EdgeCases) {
  const std::string analog = element("biom:SourceExternalAnalogFileReferenceText", "analog");
  const std::string digital = element("biom:SourceExternalDigitalImageReferenceText", "digital");
  // Builds a capture detail holding only a datum name. Row 998 must show it as the ninth of
  // fifteen parts, with eight empty parts before it and six after.
  const std::string datum_name =
      element("biom:BiometricCaptureDetail",
              element("biom:CaptureLocation",
                      element("biom:LocationTwoDimensionalGeographicCoordinate",
                              element("biom:GeodeticDatumCoordinateSystemName", "WGS 84"))));
  // The external reference row reads nothing without an imagery detail; with one, analog wins over
  // digital. The dental row drops trailing empty parts: size alone gives "Z", not "Z, , , ".
  // Leading gaps are kept: ", S, T". With two process annotations, only the first name appears in
  // row 902.
  const RowCase cases[] = {
      // Without the imagery detail: the rows of the record element only.
      {element("biom:Type2CrossReferenceIdentification", element("nc:IdentificationID", "5")), 992, "5"},
      {element("biom:ImageHashValue", "h"), 996, "h"},
      {"", 902, ", , , "},
      {"", 995, ", "},
      {"", 997, ", "},
      {"", 46, ""},
      {"", 103, ""},
      {"", 998, ""},
      {analog, 994, ""},
      // The external file reference: the analog one, else the digital one,
      // and only beside the imagery detail.
      {digital + detail(""), 994, "digital"},
      {digital + analog + detail(""), 994, "analog"},
      {detail(datum_name), 998, ", , , , , , , , WGS 84, , , , , , "},
      {detail(""), 998, ", , , , , , , , , , , , , , "},
      {detail(""), 904, ""},
      {detail(""), 46, ", , "},
      {detail(element("biom:BiometricCaptureDetail", "")), 904, ", , "},
      // The dental radiograph information: an appended join, written whenever
      // its element is present.
      {detail(element("biom:DentalRadiographImageInformation",
                      element("biom:RadiographImageSeries", "S") + element("biom:RadiographImageInformationText", "T"))),
       103, ", S, T"},
      {detail(element("biom:DentalRadiographImageInformation", element("biom:RadiographSize", "Z"))), 103, "Z"},
      {detail(element("biom:DentalRadiographImageInformation", "")), 103, ""},
      {element("biom:ProcessAnnotation", element("biom:ProcessName", "first")) +
           element("biom:ProcessAnnotation", element("biom:ProcessName", "second")),
       902, ", first, , "},
  };
  // Runs every case above against its row.
  expect_cases(cases);
  // With no payload, the reported binary size is 0.
  load("");
  EXPECT_EQ(ReadSizeOfRecordBinaryField(22, 1), 0);
}

// Type 22's user-defined fields start at row 200, like type 19's.
TEST_F(Type22Reader, UserDefinedFields) {
  const std::string udf = "<itl:UserDefinedFields>a</itl:UserDefinedFields>";
  load(udf + "<itl:UserDefinedFields>b</itl:UserDefinedFields><itl:UserDefinedFields>c</itl:UserDefinedFields>");
  EXPECT_EQ(field(200), "a");
  EXPECT_EQ(field(202), "c");
  // An annotation between them takes no row.
  load(udf + "<biom:ProcessAnnotation/><itl:UserDefinedFields>b</itl:UserDefinedFields>");
  EXPECT_EQ(field(201), "b");
  // No user-defined field reaches past row 900.
  std::string many;
  // 720 fields: row 900 holds the 701st ("700") and the rest are dropped. Row 901 stays empty, row
  // 902 keeps its empty four-part join, and row 992 is not reached.
  for (int i = 0; i < 720; ++i) many += "<itl:UserDefinedFields>" + std::to_string(i) + "</itl:UserDefinedFields>";
  load(many);
  EXPECT_EQ(field(900), "700");
  EXPECT_EQ(field(901), "");
  EXPECT_EQ(field(902), ", , , ");
  EXPECT_EQ(field(992), "");
}

// A refresh walk rewrites the joins from the same texts, and the dental
// radiograph row keeps its text when its element has gone.
TEST_F(Type22Reader, RefreshWalk) {
  // Loads a dental block with only the series part, so row 103 reads ", S".
  load(detail(element("biom:DentalRadiographImageInformation", element("biom:RadiographImageSeries", "S"))));
  // The address is kept to check that a second walk over the unchanged document reuses the same
  // record object.
  RecordObject* first = &record();
  LoadRecordsFromXML();
  EXPECT_EQ(&record(), first);
  EXPECT_EQ(field(103), ", S");
  // The dental element is removed from the parsed document in place. The refresh helper must then
  // report no difference, and row 103 must read empty.
  state().xml_package_document->document_element().child(kElement).child("biom:NonPhotographicImageryDetail")
      .remove_child("biom:DentalRadiographImageInformation");
  EXPECT_EQ(test::refresh_differences(22), "");
  EXPECT_EQ(field(103), "");
}

}  // namespace
}  // namespace plavex
