// The reading tables: every row a table writes names the catalogue's own
// mnemonic, each type reads the rows its format has, and a few paths are
// checked against the format's text by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/catalogue.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

// Checks each record type's reading table by its number of distinct rows, so a row added to or
// dropped from a table shows up as a changed count for that type.
TEST(ReaderTables, RowCountsOfEachType) {
  // One expected count per record type: rows is how many row numbers rows_read must return for
  // record_type.
  struct Count {
    int record_type;
    size_t rows;
  };
  // Type-1: rows 1 to 18. The others: the rows besides the user-defined
  // ones, plus one for those.
  for (const Count& count : {Count{1, 18}, Count{2, 41}, Count{3, 8}, Count{4, 8}, Count{5, 8}, Count{6, 8},
                             Count{7, 9}, Count{8, 7}, Count{9, 89}, Count{10, 59}, Count{11, 37}, Count{12, 23},
                             Count{13, 34}, Count{14, 41}, Count{15, 34}, Count{16, 28}, Count{17, 45},
                             Count{18, 29}, Count{19, 35}, Count{20, 31}, Count{21, 19}, Count{22, 23},
                             Count{98, 10}, Count{99, 18}}) {
    // A type without a reader gives null, and the ASSERT stops before that pointer is dereferenced
    // below.
    const RecordReader* reader = record_reader(count.record_type);
    ASSERT_NE(reader, nullptr) << count.record_type;
    // rows_read lists the row numbers the reader has steps for, in whatever order the table holds
    // them.
    std::vector<int> rows = rows_read(*reader);
    EXPECT_EQ(rows.size(), count.rows) << count.record_type;
    // A set drops duplicates, so equal sizes mean no row number occurs twice; rows {1, 2, 2} would
    // give a set of 2 against a vector of 3.
    EXPECT_EQ(std::set<int>(rows.begin(), rows.end()).size(), rows.size()) << "a row read twice";
  }
  // Count and uniqueness alone would accept any 18 distinct numbers for Type-1, so the rows are
  // sorted and compared position by position to pin them to exactly 1 to 18.
  std::vector<int> type1 = rows_read(*record_reader(1));
  std::sort(type1.begin(), type1.end());
  // After sorting, index row - 1 must hold row itself: index 0 holds 1 and index 17 holds 18.
  for (int row = 1; row <= 18; ++row) EXPECT_EQ(type1[row - 1], row);
}

// Compares the code of every step of every reader record_readers returns with the mnemonic the XML
// catalogue gives for the same row of the same record type.
TEST(ReaderTables, EveryRowNamesTheCataloguesMnemonic) {
  for (const RecordReader* reader : record_readers()) {
    // The catalogue is taken per record type for the XML encoding; a type without one fails here,
    // before any of its rows is looked at.
    auto catalogue = record_catalogue(reader->record_type, Encoding::xml);
    ASSERT_NE(catalogue, nullptr);
    for (int row : rows_read(*reader)) {
      // step_for_row gives the step that reads one row; each row rows_read reports must have one.
      const ReadStep* step = step_for_row(*reader, row);
      ASSERT_NE(step, nullptr);
      // User-defined steps are skipped, so their code is never compared; rows_read gives the
      // user-defined rows a single entry, as the counts above say.
      if (step->action == Action::user_defined) continue;
      // at() rather than [] makes a row missing from the catalogue's code table fail the test
      // instead of comparing with a default value; the message names the type and row.
      EXPECT_EQ(step->code, catalogue->code.at(row)) << "Type-" << reader->record_type << " row " << row;
    }
  }
}

// Checks chosen steps field by field against the format's paths: the scope each starts from, its
// anchor element and its parts string, then the scope table of several readers and two composed
// steps by their part counts.
TEST(ReaderTables, SpotChecksAgainstTheFormat) {
  // scope is kRecordScope, kImageScope, kCaptureScope or a 1-based number into the reader's own
  // scopes; anchor may be empty; in parts a ';' separates one value's path from the next, '|'
  // joins alternatives and '*' after a name marks a list.
  struct Spot {
    int record_type;
    int row;
    int scope;
    std::string_view anchor;
    std::string_view parts;
  };
  // Worked trace: Type-2 row 36 starts from scope 6, which the Type-2 comment calls SU; in the
  // scope table below index 5 holds int-i:RecordSubject with parent 1, and index 0 (scope 1) holds
  // the DD path under kRecordScope, so both birth-date parts are read under the subject element of
  // that chain. Anchors may carry alternatives too: row 46 of Types 14, 15 and 19 takes the
  // existential details directly or under the image element.
  const Spot spots[] = {
      {1, 7, 1, "", "biom:TransactionDestinationOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
      {1, 15, 1, "biom:TransactionCharacterSetDirectory",
       "biom:CharacterSetIndexCode;biom:CharacterSetCommonNameCode;"
       "biom:CharacterSetVersionIdentification/nc:IdentificationID"},
      {1, 3, 1, "biom:TransactionContentSummary", ""},
      {14, 15, kImageScope, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset",
       "biom:SegmentFingerViewCode;biom:SegmentLocationCode;biom:SegmentLeftHorizontalCoordinateValue;"
       "biom:SegmentRightHorizontalCoordinateValue;biom:SegmentTopVerticalCoordinateValue;"
       "biom:SegmentBottomVerticalCoordinateValue"},
      {14, 26, kCaptureScope, "", "biom:CaptureIdentification/nc:IdentificationID"},
      {14, 46, kRecordScope, "biom:SubjectExistentialDetails|biom:FingerImpressionImage/biom:SubjectExistentialDetails",
       "biom:SubjectExistentialStatusCode;biom:SubjectBodyStatusCode;biom:SubjectBodyClassCode"},
      {14, 47, kCaptureScope, "", "biom:CaptureOrganization/nc:OrganizationUnitName"},
      {14, 901, kImageScope, "", "biom:FrictionRidgeCaptureTechnology"},
      // Type-2: scopes 1 to 7 are DD, MD, MI, AC, OF, SU and TR.
      {2, 4, 2, "", "int-i:RecordCreationDate/nc:DateTime|int-i:RecordCreationDate/nc:Date"},
      {2, 63, 2, "int-i:ContactInformation",
       "nc:ContactTelephoneNumber/nc:FullTelephoneNumber/nc:TelephoneNumberFullID;nc:OrganizationName;"
       "nc:PersonFullName;int-i:AdditionalContactInformationText"},
      {2, 36, 6, "", "int-i:PersonBirthDateRange/nc:StartDate;int-i:PersonBirthDateRange/nc:EndDate"},
      // Types 3 to 8
      {3, 3, kImageScope, "", "biom:FingerprintImageImpressionCaptureCategoryCode"},
      {3, 4, kImageScope, "biom:FingerprintImagePosition", "biom:FingerPositionCode"},
      {4, 5, kCaptureScope, "", "biom:CaptureResolutionCode"},
      {6, 8, kImageScope, "", "biom:ImageCompressionAlgorithmCode"},
      {7, 3, kImageScope, "", "biom:ImageCategoryCode"},
      {7, 9, kImageScope, "", "biom:ImageCompressionAlgorithmCode"},
      {8, 3, kImageScope, "", "biom:SignatureCategoryCode"},
      {8, 4, kImageScope, "", "biom:SignatureRepresentationCode"},
      // Type-9: scope 1 is biom:ExtendedFeatureSetMinutiae.
      {9, 5, kRecordScope, "itl:Minutiae/itl:MinutiaeNISTStandard/biom:MinutiaeReadingSystem",
       "biom:ReadingSystemCodingMethodCode;biom:ReadingSystemName;"
       "biom:ReadingSystemSubsystemIdentification/nc:IdentificationID"},
      {9, 12, kRecordScope, "itl:Minutiae/itl:MinutiaeNISTStandard/itl:MinutiaDetail",
       "biom:MinutiaIdentification/nc:IdentificationID;biom:PositionHorizontalCoordinateValue;"
       "biom:PositionVerticalCoordinateValue;biom:PositionThetaAngleMeasure;biom:MinutiaQualityValue;"
       "biom:MinutiaCategoryCode;biom:MinutiaRidgeCount/biom:RidgeCountReferenceIdentification/nc:IdentificationID;"
       "biom:MinutiaRidgeCount/biom:RidgeCountValue"},
      {9, 137, kRecordScope, "biom:INCITSMinutiae/biom:INCITSMinutia",
       "biom:MinutiaIdentification/nc:IdentificationID;biom:INCITSMinutiaLocation/biom:PositionHorizontalCoordinateValue;"
       "biom:INCITSMinutiaLocation/biom:PositionVerticalCoordinateValue;"
       "biom:INCITSMinutiaLocation/biom:ImageLocationThetaAngleMeasure;biom:INCITSMinutiaCategoryCode;"
       "biom:MinutiaQualityValue"},
      {9, 179, kRecordScope,
       "biom:OtherMinutiae/biom:MinutiaeFormatContactOrganization/nc:OrganizationPrimaryContactInformation",
       "nc:ContactInformationDescriptionText"},
      {9, 904, kRecordScope, "biom:BiometricCaptureDetail",
       "biom:CaptureDeviceMakeText;biom:CaptureDeviceModelText;biom:CaptureDeviceSerialNumberText"},
      {9, 300, 1, "biom:FrictionRidgeImageRegionOfInterest",
       "biom:ImageSegmentWidthMeasure;biom:ImageSegmentHeightMeasure;biom:ImageSegmentHorizontalOffsetMeasure;"
       "biom:ImageSegmentVerticalOffsetMeasure;biom:ImageSegmentPolygon"},
      {9, 333, 1, "biom:EFSRidgeCountItem",
       "biom:MinutiaIdentification/nc:IdentificationID;biom:MinutiaReferenceIdentification;biom:RidgeCountValue;"
       "biom:MinutiaeRidgeCountOctantNumeric;biom:MinutiaeRidgeCountResidualCode"},
      {9, 373, 1, "biom:MinutiaeImageRidgePathRepresentation/biom:MinutiaeRidgePathSegment/biom:ImageSegmentVertex",
       "biom:ImageLocationHorizontalCoordinateMeasure;biom:ImageLocationVerticalCoordinateMeasure"},
      {9, 380, 1, "biom:EFSTemporaryLine",
       "biom:ImageLocationHorizontalCoordinateMeasure;biom:ImageLocationVerticalCoordinateMeasure;"
       "biom:ImageLocationHorizontalCoordinateMeasure[2];biom:ImageLocationVerticalCoordinateMeasure[2];"
       "biom:FeatureLineColorValue;biom:FeatureLineThicknessValue"},
      {9, 381, 1, "biom:EFSFeatureColor",
       "biom:FeatureColorFieldReferencedCode;biom:FeatureColorFieldOccurenceReferenced;"
       "biom:FeatureColorHexidecimalValue;biom:FeatureColorCommentText"},
      // Type-10
      {10, 14, kImageScope, "biom:FaceImageBoundingSquare",
       "biom:SegmentLeftHorizontalCoordinateValue;biom:SegmentRightHorizontalCoordinateValue;"
       "biom:SegmentTopVerticalCoordinateValue;biom:SegmentBottomVerticalCoordinateValue;"
       "biom:FaceImageBoundingCategoryCode"},
      {10, 25, kImageScope, "biom:FaceImage3DPoseAngle",
       "biom:PoseYawAngleMeasure;biom:PosePitchAngleMeasure;biom:PoseRollAngleMeasure;biom:PoseYawUncertaintyValue;"
       "biom:PosePitchUncertaintyValue;biom:PoseRollUncertaintyValue"},
      {10, 32, kImageScope, "", "biom:FaceImage3DFeaturePoint*"},
      {10, 26, kImageScope, "", "biom:FaceImageDescriptionText*|biom:FaceImageDescriptionCode*"},
      {10, 43, kImageScope, "biom:PhysicalFeatureDescriptionDetail/biom:PhysicalFeatureColorDetail",
       "biom:PhysicalFeaturePrimaryColorCode;biom:PhysicalFeatureSecondaryColorCode*"},
      {10, 42, kImageScope, "biom:PhysicalFeatureDescriptionDetail",
       "biom:PhysicalFeatureCategoryCode;biom:PhysicalFeatureClassCode;biom:PhysicalFeatureSubClassCode;"
       "biom:PhysicalFeatureDescriptionText"},
      {10, 50, kImageScope, "biom:DentalVisualImageDataInformation",
       "biom:DentalVisualImageCode;biom:DentalVisualImageDescriptiveText;"
       "biom:DentalVisualImageComparisonDescriptiveText"},
      {10, 17, kCaptureScope, "", "biom:CaptureVerticalPixelDensityValue"},
      {10, 992, kRecordScope, "", "biom:Type2CrossReferenceIdentification"},
      // Type-11: scope 1 is biom:ForensicInvestigatoryVoiceDetail, 3 its
      // biom:VocalCollisionIdentifierList.
      {11, 14, 1, "biom:CodecDetails",
       "biom:CodecCategoryCode;biom:SamplingRate;biom:RecordingBitDepthValue;biom:RecordingEndianCode;"
       "biom:NumericFormatText;biom:RecordingChannelsQuantity;biom:CodecExternalReferenceCodeText;"
       "biom:CodecCommentText"},
      {11, 35, 1, "biom:SegmentProcessingPriorityInformation",
       "biom:SegmentIdentifierList/biom:SegmentIdentifier*;biom:ProcessingPriorityValue"},
      {11, 34, 3, "", "biom:SegmentIdentifier*"},
      {11, 51, 1, "", "biom:AudioCommentText"},
      {11, 996, kRecordScope, "", "biom:DigitalAudioRecordHashValue"},
      {11, 997, kRecordScope, "biom:SourceRepresentation",
       "biom:SourceIdentification/nc:IdentificationID;biom:ImageSegmentIdentification/nc:IdentificationID"},
      // Type-12: scope 1 is biom:ForensicDentalOralDetail.
      {12, 10, kImageScope, "biom:ToothDataDetail",
       "biom:ToothDataRecordingDate/nc:Date;biom:ToothDataRecordingDateEstimateRange;biom:ToothID;"
       "biom:OriginalSystemEncodingText;biom:ToothDataADAReferenceCodeList/biom:ADAReferenceCodeText;"
       "biom:TransmittedToothEncodingText;biom:ToothIDCertaintyCode;biom:ToothDataAdditionalDescriptiveText"},
      {12, 9, kImageScope, "biom:DentalHistoryDataDetail",
       "biom:DentalHistoryADAReferenceCode;biom:DentalHistoryAdditionalDescriptiveText"},
      {12, 994, kImageScope, "", "biom:SourceExternalDigitalImageReferenceText"},
      {12, 992, kRecordScope, "", "biom:Type2CrossReferenceIdentification/nc:IdentificationID"},
      {12, 990, kRecordScope, "", "biom:Type10CrossReferenceIdentification"},
      // Type-13
      {13, 13, kImageScope, "",
       "biom:PalmPositionCode|biom:PlantarPositionCode|biom:FingerPositionCode|biom:FrictionRidgePositionCode"},
      {13, 18, kImageScope, "", "biom:StandardFingerprintFormNumberText"},
      {13, 46, kImageScope, "biom:SubjectExistentialDetails",
       "biom:SubjectExistentialStatusCode;biom:SubjectBodyStatusCode;biom:SubjectBodyClassCode"},
      // Type-15
      {15, 21, kRecordScope, "biom:FrictionRidgeImageSegmentPositionSquare",
       "biom:PalmPositionCode;biom:SegmentLeftHorizontalCoordinateValue;biom:SegmentRightHorizontalCoordinateValue;"
       "biom:SegmentTopVerticalCoordinateValue;biom:SegmentBottomVerticalCoordinateValue"},
      {15, 18, kImageScope, "biom:PalmprintImageMissingArea", "biom:PalmPositionCode;biom:PalmMissingAreaReasonCode"},
      {15, 46, kRecordScope, "biom:SubjectExistentialDetails|biom:PalmprintImage/biom:SubjectExistentialDetails",
       "biom:SubjectExistentialStatusCode;biom:SubjectBodyStatusCode;biom:SubjectBodyClassCode"},
      // Type-16
      {16, 3, kImageScope, "", "nc:BinaryDescriptionText"},
      {16, 13, kImageScope, "", "biom:ImageColorSpaceCode"},
      {16, 24, kImageScope, "biom:ImageQuality",
       "biom:QualityValue;biom:QualityAlgorithmVendorIdentification/nc:IdentificationID;"
       "biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
      // Type-17
      {17, 15, kImageScope, "", "biom:IrisEyeRotationUncertaintyValueText"},
      {17, 25, kImageScope, "", "biom:IrisImageAcquisitionLightingSpectrum/biom:AcquisitionLightingSpectrumCode"},
      {17, 36, kImageScope, "biom:IrisImageIrisLowerEyelidBoundary",
       "biom:IrisBoundaryShapeCode;biom:ImageFeatureVertexQuantity;"
       "!biom:ImageFeatureVertex*biom:PositionHorizontalCoordinateValue;"
       "!biom:ImageFeatureVertex*biom:PositionVerticalCoordinateValue"},
      {17, 19, kCaptureScope, "",
       "biom:CaptureDeviceMakeText;biom:CaptureDeviceModelText;biom:CaptureDeviceSerialNumberText"},
      {17, 23, kCaptureScope, "", "biom:CaptureVerticalPixelDensityValue"},
      {18, 13, kCaptureScope, "", "biom:CaptureDate/nc:Date"},
      {18, 21, kImageScope, "biom:DNAGenotypeAllelePair",
       "biom:DNALocusIdentification/nc:IdentificationID;biom:DNAGenotypeAllelePairText;biom:DNAGenotypeWeightNumeric"},
      {18, 992, kRecordScope, "", "biom:Type2CrossReferenceIdentification/nc:IdentificationID"},
      {19, 21, kRecordScope, "biom:FrictionRidgeImageSegmentPositionSquare",
       "biom:PlantarPositionCode;biom:SegmentLeftHorizontalCoordinateValue;biom:SegmentRightHorizontalCoordinateValue;"
       "biom:SegmentTopVerticalCoordinateValue;biom:SegmentBottomVerticalCoordinateValue"},
      {19, 31, kImageScope, "", "biom:PlantarPrintImageAcquisitionProfileCode|biom:FingerprintImageAcquisitionProfileCode"},
      {19, 46, kRecordScope, "biom:SubjectExistentialDetails|biom:PlantarImage/biom:SubjectExistentialDetails",
       "biom:SubjectExistentialStatusCode;biom:SubjectBodyStatusCode;biom:SubjectBodyClassCode"},
      {20, 13, kImageScope, "", "biom:ImageColorSpaceCode"},
      {20, 14, kRecordScope, "biom:SourceAcquisition",
       "biom:AcquisitionSourceCode;biom:AcquisitionDigitalConversionDescriptionText;"
       "biom:AcquisitionFormatDescriptionText;biom:AcquisitionSpecialCharacteristicsText"},
      {20, 22, kCaptureScope, "", "biom:ImageCaptureDateEstimateRange"},
      {21, 6, kRecordScope, "biom:MedicalDeviceInformation",
       "biom:DeviceTypeText;biom:DeviceManufacturerText;biom:CaptureDeviceMakeText;biom:CaptureDeviceModelText;"
       "biom:CaptureDeviceSerialNumberText;nc:CommentText"},
      {21, 16, kImageScope, "biom:ImageSegment",
       "biom:ImageSegmentIdentification/nc:IdentificationID;biom:ImageSegmentInternalIdentification/nc:IdentificationID;"
       "biom:PositionPolygonVertexQuantity"},
      {21, 994, kRecordScope, "", "biom:ContextExternalFileReferenceText"},
      {22, 3, kCaptureScope, "", "biom:CaptureDate/nc:Date"},
      {22, 103, 3, "",
       "biom:RadiographSize;biom:RadiographImageSeries;biom:RadiographImageSeriesText;"
       "biom:RadiographImageInformationText"},
      {22, 994, kImageScope, "",
       "../biom:SourceExternalAnalogFileReferenceText|../biom:SourceExternalDigitalImageReferenceText"},
      {98, 4, kRecordScope, "", "biom:AssuranceOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
      {98, 900, kRecordScope, "biom:AssuranceLogEntry",
       "biom:AssuranceLogEventCode;biom:AssuranceLogEventReasonText;biom:AssuranceLogEventLocationText;"
       "biom:AssuranceLogAgentText;biom:AssuranceLogEventOriginalValueText"},
      {99, 102, kImageScope, "biom:ImageQuality",
       "biom:QualityValue;biom:QualityAlgorithmVendorIdentification/nc:IdentificationID;"
       "biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
      {99, 104, kImageScope, "", "biom:CBEFFFormatCategoryIdentification/nc:IdentificationID"},
  };
  for (const Spot& spot : spots) {
    // Each spot is looked up in its own type's reader; a missing step stops the test rather than
    // dereferencing null.
    const ReadStep* step = step_for_row(*record_reader(spot.record_type), spot.row);
    ASSERT_NE(step, nullptr);
    // Scope, anchor and parts are compared separately so a failure says which one differs, tagged
    // with type and row.
    EXPECT_EQ(step->scope, spot.scope) << spot.record_type << " " << spot.row;
    EXPECT_EQ(step->anchor, spot.anchor) << spot.record_type << " " << spot.row;
    EXPECT_EQ(step->parts, spot.parts) << spot.record_type << " " << spot.row;
  }
  // GEO part 9: the datum code, or its name when the code is absent.
  const ReadStep* geo = step_for_row(*record_reader(14), 998);
  // GEO, Type-14 row 998, is too long to spell out whole, so only its ninth part is checked, as a
  // substring.
  ASSERT_NE(geo, nullptr);
  // The alternatives in part 9 are tried in order: the datum code first, the datum name under
  // biom:CaptureLocation second; the trailing ';' shows more parts follow it.
  EXPECT_NE(geo->parts.find("biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemCode|"
                            "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/"
                            "biom:GeodeticDatumCoordinateSystemName;"),
            std::string_view::npos);
  // part_count counts the ';'-separated parts; GEO reads fifteen values, the same fifteen the
  // Type-10 reader fills as geo1 to geo15.
  EXPECT_EQ(part_count(*geo), 15);
  // write_scope decides when the row is written even with no value: for Type-10's GEO, a record
  // without an image element writes nothing, while an empty image element gives fifteen empty
  // parts.
  EXPECT_EQ(geo->write_scope, kImageScope);

  // The scopes the steps start from.
  struct Scope {
    // A record type and the position in its reader's scopes to check.
    int record_type;
    size_t index;  // scope index - 1
    // parent is kRecordScope, kImageScope or another scope's 1-based number; path may hold
    // alternatives joined by '|', as Type-10's face or SMT image, of which the Type-10 reader
    // reads the face image when both are present.
    ScopeDefinition definition;
  };
  // Type-2 scopes chain through their parents: index 2 (scope 3, MI) has parent 2 (MD), whose
  // parent is 1 (DD), whose parent is kRecordScope.
  const Scope scopes[] = {
      {2, 0, {kRecordScope, "itl:UserDefinedDescriptiveDetail/itl:DomainDefinedDescriptiveDetail"}},
      {2, 1, {1, "int-i:RecordMetadata"}},
      {2, 2, {2, "int-i:MiscellaneousIdentification"}},
      {2, 3, {1, "int-i:RecordActivity"}},
      {2, 4, {1, "int-i:RecordOffence"}},
      {2, 5, {1, "int-i:RecordSubject"}},
      {2, 6, {1, "int-i:TransactionResponseData"}},
      {3, 0, {kRecordScope, "biom:FingerprintImage"}},
      {5, 0, {kRecordScope, "biom:FingerprintImage"}},
      {5, 1, {kImageScope, "biom:ImageCaptureDetail"}},
      {7, 0, {kRecordScope, "biom:BiometricImage"}},
      {8, 0, {kRecordScope, "biom:SignatureImage"}},
      {8, 1, {kImageScope, "biom:ImageCaptureDetail"}},
      {9, 0, {kRecordScope, "biom:ExtendedFeatureSetMinutiae"}},
      {10, 0, {kRecordScope, "biom:FaceImage|biom:PhysicalFeatureImage"}},
      {10, 1, {kImageScope, "biom:ImageCaptureDetail"}},
      {11, 0, {kRecordScope, "biom:ForensicInvestigatoryVoiceDetail"}},
      {11, 1, {kRecordScope, "biom:SourceRepresentation"}},
      {11, 2, {1, "biom:VocalCollisionIdentifierList"}},
      {12, 0, {kRecordScope, "biom:ForensicDentalOralDetail"}},
      {12, 1, {kImageScope, "biom:DentalCaptureDetail"}},
      {13, 0, {kRecordScope, "biom:FingerImpressionImage|biom:PalmprintImage|biom:PlantarImage|biom:FrictionRidgeImage"}},
      {15, 0, {kRecordScope, "biom:PalmprintImage"}},
      {16, 0, {kRecordScope, "biom:TestImage"}},
      {17, 0, {kRecordScope, "biom:IrisImage"}},
      {17, 1, {kImageScope, "biom:ImageCaptureDetail"}},
      {18, 0, {kRecordScope, "biom:DNASample"}},
      {18, 1, {kImageScope, "biom:BiometricCaptureDetail"}},
      {19, 0, {kRecordScope, "biom:PlantarImage"}},
      {19, 1, {kImageScope, "biom:ImageCaptureDetail"}},
      {20, 0, {kRecordScope, "biom:SourceImage|biom:SourceAudio|biom:SourceVideo"}},
      {20, 1, {kImageScope, "biom:BiometricCaptureDetail|biom:ImageCaptureDetail"}},
      {21, 0, {kRecordScope, "biom:ContextImage|biom:ContextAudio|biom:ContextVideo"}},
      {21, 1, {kImageScope, "biom:BiometricCaptureDetail|biom:ImageCaptureDetail"}},
      {22, 0, {kRecordScope, "biom:NonPhotographicImageryDetail"}},
      {22, 1, {kImageScope, "biom:BiometricCaptureDetail"}},
      {22, 2, {kImageScope, "biom:DentalRadiographImageInformation"}},
      {99, 0, {kRecordScope, "biom:CBEFFImage"}},
      {99, 1, {kImageScope, "biom:ImageCaptureDetail"}},
  };
  for (const Scope& scope : scopes) {
    const RecordReader& reader = *record_reader(scope.record_type);
    // Checks the reader has more scopes than index before indexing, so a short scope table stops
    // the test instead of reading past its end.
    ASSERT_GT(reader.scopes.size(), scope.index) << scope.record_type;
    // Parent and path are compared apart so a failure names which half of the definition differs.
    EXPECT_EQ(reader.scopes[scope.index].parent, scope.definition.parent) << scope.record_type;
    EXPECT_EQ(reader.scopes[scope.index].path, scope.definition.path) << scope.record_type;
  }
  // The laboratory's accreditation scope codes: a list part.
  const ReadStep* laboratory = step_for_row(*record_reader(18), 3);
  // Type-18 row 3 reads the laboratory as thirteen parts.
  ASSERT_NE(laboratory, nullptr);
  EXPECT_EQ(part_count(*laboratory), 13);
  // The accreditation scope codes form a '*' list part bounded by ';' on both sides with the
  // organization name after it, so a list need not be the last part of a step.
  EXPECT_NE(laboratory->parts.find(
                ";biom:DNALaboratoryAccreditation/biom:DNALaboratoryAccreditationScopeCode*;nc:OrganizationName;"),
            std::string_view::npos);
}

// record_element_name gives the XML element that holds a package record of the given type.
TEST(ReaderTables, RecordElementNames) {
  EXPECT_EQ(record_element_name(1), "itl:PackageInformationRecord");
  EXPECT_EQ(record_element_name(14), "itl:PackageFingerprintImageRecord");
  EXPECT_EQ(record_element_name(99), "itl:PackageCBEFFBiometricDataRecord");
  // Type 23, which has no count in the tables above, gets an empty name.
  EXPECT_EQ(record_element_name(23), "");
}

}  // namespace
}  // namespace plavex
