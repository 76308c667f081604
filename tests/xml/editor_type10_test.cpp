// Field paths of the facial and SMT image record in the XML encoding
// (Type-10).
#include <gtest/gtest.h>

#include <string>

#include "support/exports.h"
#include "support/field_path_cases.h"
#include "support/xml_package.h"
#include "support/xml_records.h"

namespace plavex {
namespace {

using test::expect_field_cases;
using test::field_text;
using test::text_below_record;
using test::XmlFieldPaths;

// Each spot ties a Type-10 field to an element path, by number, by item mnemonic, or by both.
TEST(XmlFieldPathRows, FacesAndPhysicalFeaturesFollowTheFormat) {
  // The image element of a face, or of a physical feature read from a file.
  const std::string image = "biom:FaceImage|biom:PhysicalFeatureImage/";
  // The `|` in image offers both image elements, so one spot covers a face and a physical feature.
  const std::string date = image + "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date";
  const std::string density = image + "biom:ImageVerticalPixelDensityValue";
  const std::string vertices = image + "biom:FaceImageBoundary/biom:PositionPolygonVertexQuantity";
  const std::string roll = image + "biom:FaceImage3DPoseAngle/biom:PoseRollUncertaintyValue";
  const std::string colour =
      image + "biom:PhysicalFeatureDescriptionDetail/biom:PhysicalFeatureColorDetail/biom:PhysicalFeaturePrimaryColorCode";
  const std::string injury = image + "biom:PatternedInjuryDetail/biom:PatternedInjuryADAReferenceCodeList/"
                                     "biom:PatternedInjuryADAReferenceCodeText";
  const std::string elevation =
      image + "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationGeographicElevation/nc:MeasurePointValue";
  // VPS is given with field -1 and no number, and fields 5 and 992 with an empty mnemonic. Field
  // 992 stays below the record element, outside either image element.
  const test::RowSpot spots[] = {
      {10, 5, "", date},
      {10, -1, "VPS", density},
      {10, 15, "FPFI_NOP", vertices},
      {10, 25, "SPA_ROLU", roll},
      {10, 43, "COL_TC1", colour},
      {10, 48, "PID_PARC", injury},
      {10, 992, "", "biom:Type2CrossReferenceIdentification/nc:IdentificationID"},
      {10, 998, "GEO_ELE", elevation},
  };
  test::expect_row_paths(spots);
}

TEST_F(XmlFieldPaths, FacesAndPhysicalFeatures) {
  const std::string square = "biom:FaceImage/biom:FaceImageBoundingSquare/";
  // An empty expected path means the case expects no path. That covers an item mnemonic without
  // its field number, the mnemonic of a field made of items, the bare number of such a field, the
  // header, the IDC, a reserved field, field 901, the binary data and field 29.
  const test::FieldCase cases[] = {
      {"the mnemonic of an earlier row", 14, "IMT", "FACE", "biom:FaceImage/biom:ImageCategoryCode"},
      {"an item", 14, "FIP_LHC", "10", square + "biom:SegmentLeftHorizontalCoordinateValue"},
      {"an item without its number", -1, "FIP_LHC", "10", ""},
      {"the field's own mnemonic", 14, "FIP", "10", ""},
      {"an item's number alone", 14, nullptr, "10", ""},
      {"an item in small letters", 25, "spa_yaw", "5", "biom:FaceImage/biom:FaceImage3DPoseAngle/biom:PoseYawAngleMeasure"},
      {"HPS", -1, "HPS", "300", "biom:FaceImage/biom:ImageHorizontalPixelDensityValue"},
      {"TVPS", -1, "TVPS", "300", "biom:FaceImage/biom:ImageVerticalPixelDensityValue"},
      {"the first upper-lip code", 49, "CID_ULCL", "1",
       "biom:FaceImage/biom:CheiloscopicImageInformation/biom:UpperLipCharacterizationCodeList/"
       "biom:LipCharacterizationCode"},
      {"the cross reference below the record element", 992, nullptr, "3",
       "biom:Type2CrossReferenceIdentification/nc:IdentificationID"},
      {"the record header", 1, nullptr, "10", ""},
      {"the IDC", 2, nullptr, "4", ""},
      {"a reserved field", 36, nullptr, "x", ""},
      {"field 901", 901, nullptr, "x", ""},
      {"the binary data", 999, nullptr, "x", ""},
      {"feature points have no row", 29, nullptr, "x", ""},
  };
  // Runs every case against record type 10.
  expect_field_cases(10, cases);

  // Two items of one field share their element.
  ASSERT_EQ(CreateNewNISTFile(), 1);
  ASSERT_EQ(InsertRecordTxtField(10, -1, 14, "FIP_LHC", "10"), 0);
  ASSERT_EQ(InsertRecordTxtField(10, 0, 14, "FIP_RHC", "20"), 0);
  // Both items are texts inside one bounding-square element and read back joined with ", ".
  EXPECT_EQ(text_below_record(10, 0, "biom:FaceImage/biom:FaceImageBoundingSquare"), "10, 20");
  // The field reads five items here, the three never set staying empty.
  EXPECT_EQ(field_text(10, 0, 14), "10, 20, , , ");
}

// A physical feature read from a file keeps its image element: fields are
// set below it, where the reader reads them, and the others stay.
TEST_F(XmlFieldPaths, APhysicalFeatureKeepsItsImageElement) {
  // Loaded from a package rather than created, so the record holds biom:PhysicalFeatureImage
  // before any field is set.
  test::Leaves leaves = test::record_head(10, "0");
  leaves.emplace_back("biom:PhysicalFeatureImage/biom:ImageCategoryCode", "SCAR");
  leaves.emplace_back("biom:PhysicalFeatureImage/biom:ImageHorizontalLineLengthPixelQuantity", "640");
  ASSERT_EQ(test::load_xml(test::package_of({{10, "0"}}, {test::record_element(
                                                             "itl:PackageFacialAndSMTImageRecord", leaves)})),
            1);
  // Field 40 given by number alone, with no mnemonic.
  EXPECT_EQ(InsertRecordTxtField(10, 0, 40, nullptr, "SC LF ARM"), 0);
  // Setting a feature field must not add a face element beside the loaded one.
  EXPECT_FALSE(test::record_of(10, 0).child("biom:FaceImage"));
  EXPECT_EQ(text_below_record(10, 0, "biom:PhysicalFeatureImage/biom:PhysicalFeatureNCICCode"), "SC LF ARM");
  EXPECT_EQ(field_text(10, 0, 40), "SC LF ARM");
  // Fields 3 and 6 still read the loaded texts, so the children already there were kept.
  EXPECT_EQ(field_text(10, 0, 3), "SCAR");
  EXPECT_EQ(field_text(10, 0, 6), "640");
}

// The image category chooses the record's image element, with everything
// it holds: a scar, mark or tattoo, lips or teeth below
// biom:PhysicalFeatureImage, which alone holds their features, a face below
// biom:FaceImage; another category leaves the element the record has.
TEST_F(XmlFieldPaths, TheImageCategoryChoosesTheImageElement) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  // These bytes are no real image; turning decoding off lets the insert keep them as they are, and
  // it is turned back on right after.
  const std::string image = "\xFF\xD8 not decoded";
  SetPlavexTryToDecodeBinaryField(0);
  ASSERT_EQ(InsertRecordBinaryFieldFromMemory(10, -1, reinterpret_cast<const uint8_t*>(image.data()),
                                              static_cast<int32_t>(image.size()), "JPEGB", -1, 64, 48),
            0);
  SetPlavexTryToDecodeBinaryField(1);
  // Fields 40, 41 and 39 are set once, before the loop; every category step below must keep all
  // three.
  ASSERT_EQ(InsertRecordTxtField(10, 0, 40, "SMT", "SC LF ARM"), 0);
  ASSERT_EQ(InsertRecordTxtField(10, 0, 41, "SMS_HGT", "4"), 0);
  ASSERT_EQ(InsertRecordTxtField(10, 0, 39, "T10", "2"), 0);
  // The children in the order of each element's content model; the face
  // has no place for the scar's code, which goes last.
  const std::string common = "nc:BinaryBase64Object biom:ImageCompressionAlgorithmText "
                             "biom:ImageHorizontalLineLengthPixelQuantity biom:ImageCategoryCode "
                             "biom:ImageVerticalLineLengthPixelQuantity ";
  const std::string feature_children = common + "biom:PhysicalFeatureNCICCode biom:PhysicalFeatureSize "
                                                "biom:PhysicalFeatureReferenceIdentification";
  // The same five common children, then the last three in reverse order from the feature
  // element's.
  const std::string face_children = common + "biom:PhysicalFeatureReferenceIdentification biom:PhysicalFeatureSize "
                                             "biom:PhysicalFeatureNCICCode";
  auto children = [](pugi::xml_node element) {
    std::string names;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
      names += (names.empty() ? "" : " ") + std::string(child.name());
    return names;
  };
  struct Step {
    const char* category;
    const char* element;  // the image element the record holds after it
  };
  // Categories go back and forth between the two elements. "face" in small letters checks matching
  // ignores case, and OTHER right after SCAR must keep the feature element.
  for (const Step& step : {Step{"SCAR", "biom:PhysicalFeatureImage"}, Step{"OTHER", "biom:PhysicalFeatureImage"},
                           Step{"FACE", "biom:FaceImage"}, Step{"face", "biom:FaceImage"},
                           Step{"MARK", "biom:PhysicalFeatureImage"}, Step{"FACE", "biom:FaceImage"},
                           Step{"TATTOO", "biom:PhysicalFeatureImage"}, Step{"LIP", "biom:PhysicalFeatureImage"},
                           Step{"EXTRAORAL", "biom:PhysicalFeatureImage"}, Step{"INTRAORAL", "biom:PhysicalFeatureImage"}}) {
    SCOPED_TRACE(step.category);
    ASSERT_EQ(InsertRecordTxtField(10, 0, 3, "IMT", step.category), 0);
    const std::string other =
        std::string(step.element) == "biom:FaceImage" ? "biom:PhysicalFeatureImage" : "biom:FaceImage";
    // Only one of the two image elements exists at any time.
    EXPECT_FALSE(test::record_of(10, 0).child(other.c_str()));
    EXPECT_EQ(children(test::record_of(10, 0).child(step.element)),
              other == "biom:FaceImage" ? feature_children : face_children);
    EXPECT_EQ(field_text(10, 0, 3), step.category);
    EXPECT_EQ(field_text(10, 0, 40), "SC LF ARM");
    // Field 41 reads two items, the second never set.
    EXPECT_EQ(field_text(10, 0, 41), "4, ");
    EXPECT_EQ(field_text(10, 0, 39), "2");
    // The image bytes must survive every move between elements.
    EXPECT_EQ(test::binary_field(10, 0), image);
  }
}

}  // namespace
}  // namespace plavex
