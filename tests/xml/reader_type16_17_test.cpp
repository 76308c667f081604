// The Type-16 (user-defined testing image) and Type-17 (iris) readers of the
// XML encoding: quality, device and boundary joins, and refresh walks.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

// As in the other readers, index 0 is the single record each package loads.
RecordObject& record(int type) { return record_at(type, 0); }
// Column 1 of the field table, one joined text per field row.
std::string row(int type, int number) { return std::string(record(type).field_table.cell(1, number)); }

// Any type but 16 maps to the iris record element.
std::string element_of(int type) {
  return type == 16 ? "itl:PackageUserDefinedTestingImageRecord" : "itl:PackageIrisImageRecord";
}

// The head comes first with IDC "1", matching the summary entry; the load must report 1.
void load(int type, const test::Leaves& leaves) {
  test::Leaves all = test::record_head(type, "1");
  all.insert(all.end(), leaves.begin(), leaves.end());
  ASSERT_EQ(test::load_xml(test::package_of({{type, "1"}}, {test::record_element(element_of(type), all)})), 1);
}

// One case: leaves below the record element, the row to read and its full expected text.
struct RowCase {
  int type;
  test::Leaves leaves;
  int row;
  std::string value;
};

class TestingAndIrisReaders : public ::testing::Test {
 protected:
  // Each test starts in the same error report mode.
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// With only the head loaded, every row from 1 to 998 is checked, and only rows 1, 2, 902, 995 and
// 997 may hold text. Unlike Type-15, no image condition row is written.
TEST_F(TestingAndIrisReaders, RecordsWithHeadOnly) {
  for (int type : {16, 17}) {
    load(type, {});
    for (int number = 1; number < 999; ++number) {
      // Row 902 keeps four empty parts and rows 995 and 997 two each, even with no values.
      const std::string expected = number == 1   ? std::to_string(type)
                                   : number == 2 ? "1"
                                   : number == 902 ? ", , , "
                                   : number == 995 || number == 997 ? ", "
                                                                     : "";
      EXPECT_EQ(row(type, number), expected) << "Type-" << type << " row " << number;
    }
    EXPECT_EQ(record(type).text("HLL"), "0");
    EXPECT_EQ(record(type).text("VLL"), "0");
    EXPECT_EQ(record(type).binary_data, nullptr);
  }
}

TEST_F(TestingAndIrisReaders, RowsAndJoins) {
  // Fourteen separators: row 998 as fifteen empty parts, written once the image element exists.
  const std::string separators14 = ", , , , , , , , , , , , , , ";
  // Builds one boundary vertex. With both coordinates, the x leaf takes the "+" path and the y
  // leaf the plain one, so both land in one vertex, as the expected rows show. With no x, the y
  // leaf takes the "+" path itself, and with neither coordinate an empty vertex is written.
  auto vertex = [](const std::string& boundary, const std::string& x, const std::string& y) {
    test::Leaves leaves;
    const std::string path = "biom:IrisImage/" + boundary + "/+biom:ImageFeatureVertex";
    if (x.empty() && y.empty()) return test::Leaves{{path, ""}};
    if (!x.empty()) leaves.emplace_back(path + "/biom:PositionHorizontalCoordinateValue", x);
    if (!y.empty())
      leaves.emplace_back((x.empty() ? path : "biom:IrisImage/" + boundary + "/biom:ImageFeatureVertex") +
                              "/biom:PositionVerticalCoordinateValue",
                          y);
    return leaves;
  };
  // Joins the leaf lists in the given order, since the order of the vertices decides the order of
  // the joined coordinates.
  auto concat = [](std::initializer_list<test::Leaves> parts) {
    test::Leaves all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // In row 33 all x values come before all y values, after the shape code and count. A missing
  // coordinate adds nothing to its list, so ", , 11, 12, 20, 22" holds two of each and x and y no
  // longer pair by position. Row 37 keeps the same order after the opacity and category codes.
  const std::string pupil = "biom:IrisImageIrisPupilBoundary";
  // Row 904 needs the capture detail: TestImage alone writes row 998 but leaves 904 empty. In
  // Type-17 the device make and identification go to rows 19 and 17 instead.
  const RowCase cases[] = {
      // Type-16
      {16, {{"biom:TestImage/biom:ImageCaptureDetail", ""}}, 904, ", , "},
      {16, {{"biom:TestImage/biom:ImageCaptureDetail", ""}}, 998, separators14},
      {16, {{"biom:TestImage", ""}}, 998, separators14},
      {16, {{"biom:TestImage", ""}}, 904, ""},
      {16, {{"biom:TestImage/nc:BinaryDescriptionText", "x"}}, 3, "x"},
      {16, {{"biom:TestImage/biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID", "V"}},
       24, ", V"},
      {16, {{"biom:TestImage/biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName", "unit"}}, 47, ""},
      {16, {{"biom:TestImage/biom:ImageCaptureDetail/biom:CaptureDate/nc:Date", "2024-01-02"}}, 5, "2024-01-02"},
      {16, {{"biom:TestImage/biom:ImageCaptureDetail/biom:CaptureDeviceIdentification/nc:IdentificationID", "D"}},
       903, "D"},
      // Type-17
      {17, {{"biom:IrisImage", ""}}, 998, separators14},
      {17, {{"biom:IrisImage/biom:IrisImageCapture/biom:IrisImageVerticalOrientationCode", "2"}}, 16, ", 2"},
      {17, {{"biom:IrisImage/biom:IrisImageAcquisitionLightingSpectrum/biom:AcquisitionLightingSpectrumUpperMeasure", "900"}},
       27, ", 900"},
      {17, {{"biom:IrisImage/biom:IrisImageAcquisitionLightingSpectrum/biom:AcquisitionLightingSpectrumCode", "NIR"}},
       25, "NIR"},
      {17, {{"biom:IrisImage/biom:ImageQuality/biom:QualityValue", "80"}}, 24, "80"},
      {17, {{"biom:IrisImage/" + pupil + "/biom:IrisBoundaryShapeCode", "1"}}, 33, "1, , "},
      {17, concat({{{"biom:IrisImage/" + pupil + "/biom:IrisBoundaryShapeCode", "1"},
                    {"biom:IrisImage/" + pupil + "/biom:ImageFeatureVertexQuantity", "3"}},
                   vertex(pupil, "10", "20"), vertex(pupil, "11", "21"), vertex(pupil, "12", "22")}),
       33, "1, 3, 10, 11, 12, 20, 21, 22"},
      {17, concat({vertex(pupil, "", "20"), vertex(pupil, "11", ""), vertex(pupil, "12", "22")}), 33,
       ", , 11, 12, 20, 22"},
      {17, concat({vertex("biom:IrisImageIrisScleraBoundary", "5", "6")}), 34, ", 5, 6"},
      {17, concat({vertex("biom:IrisImageIrisUpperEyelidBoundary", "5", "6")}), 35, ", 5, 6"},
      {17, concat({vertex("biom:IrisImageIrisLowerEyelidBoundary", "5", "6")}), 36, ", 5, 6"},
      {17, concat({{{"biom:IrisImage/biom:IrisImageOcclusion/biom:IrisImageOcclusionOpacityCode", "T"},
                    {"biom:IrisImage/biom:IrisImageOcclusion/biom:IrisImageOcclusionCategoryCode", "L"},
                    {"biom:IrisImage/biom:IrisImageOcclusion/biom:ImageFeatureVertexQuantity", "2"}},
                   vertex("biom:IrisImageOcclusion", "1", "2"), vertex("biom:IrisImageOcclusion", "3", "4")}),
       37, "T, L, 2, 1, 3, 2, 4"},
      // The device fields stand in rows 17 and 19, not 903 and 904.
      {17, {{"biom:IrisImage/biom:ImageCaptureDetail/biom:CaptureDeviceMakeText", "M"},
            {"biom:IrisImage/biom:ImageCaptureDetail/biom:CaptureDeviceSerialNumberText", "S"}},
       19, "M, S"},
      {17, {{"biom:IrisImage/biom:ImageCaptureDetail/biom:CaptureDeviceMakeText", "M"}}, 904, ""},
      {17, {{"biom:IrisImage/biom:ImageCaptureDetail/biom:CaptureDeviceIdentification/nc:IdentificationID", "D"}},
       17, "D"},
      {17, {{"biom:IrisImage/biom:ImageCaptureDetail/biom:CaptureDeviceIdentification/nc:IdentificationID", "D"}},
       903, ""},
      {17, {{"biom:IrisImage/biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue", "100"}}, 22, "100"},
  };
  for (const RowCase& c : cases) {
    // Every case here has at least one leaf, which front() needs.
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " " + c.leaves.front().first);
    load(c.type, c.leaves);
    EXPECT_EQ(row(c.type, c.row), c.value) << "row " << c.row;
  }
  // The iris image without its capture detail leaves the detail's rows empty.
  load(17, {{"biom:IrisImage", ""}});
  for (int empty : {4, 5, 17, 19, 22, 23, 30, 993}) EXPECT_EQ(row(17, empty), "") << empty;
}

// A refresh walk over an unchanged element leaves every cell as it was; the
// boundary lists come from the document alone.
TEST_F(TestingAndIrisReaders, RefreshWalks) {
  // Loads a pupil vertex with only an x, a device model and a process annotation, so the refresh
  // walk crosses several joins at once.
  const std::string pupil = "biom:IrisImage/biom:IrisImageIrisPupilBoundary/";
  load(17, {{pupil + "biom:IrisBoundaryShapeCode", "1"},
            {pupil + "+biom:ImageFeatureVertex/biom:PositionHorizontalCoordinateValue", "10"},
            {"biom:IrisImage/biom:ImageCaptureDetail/biom:CaptureDeviceModelText", "X"},
            {"biom:ProcessAnnotation/biom:ProcessName", "p"}});
  std::vector<std::string> before;
  for (int number = 1; number < 999; ++number) before.push_back(row(17, number));
  // Walks the package document held in state again; every row must come out as it was.
  LoadRecordsFromXML();
  for (int number = 1; number < 999; ++number) EXPECT_EQ(row(17, number), before[number - 1]) << number;
  // The vertex has an x but no y, which row 33 shows as "1, 10, ".
  EXPECT_EQ(row(17, 33), "1, 10, ");
  // The vertex goes: the lists empty; the shape code keeps its text.
  state()
      .xml_package_document->document_element()
      .child("itl:PackageIrisImageRecord")
      .child("biom:IrisImage")
      .child("biom:IrisImageIrisPupilBoundary")
      .remove_child("biom:ImageFeatureVertex");
  LoadRecordsFromXML();
  // The lists are empty after the walk, so they are rebuilt from the document rather than kept
  // from the earlier walk, while the shape code stays.
  EXPECT_EQ(row(17, 33), "1, , ");
}

}  // namespace
}  // namespace plavex
