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

TEST(ReaderTables, RowCountsOfEachType) {
  struct Count {
    int record_type;
    size_t rows;
  };
  // Type-1: rows 1 to 18. Type-14: 41 rows besides the user-defined ones.
  for (const Count& count : {Count{1, 18}, Count{14, 41}}) {
    const RecordReader* reader = record_reader(count.record_type);
    ASSERT_NE(reader, nullptr) << count.record_type;
    std::vector<int> rows = rows_read(*reader);
    EXPECT_EQ(rows.size(), count.rows) << count.record_type;
    EXPECT_EQ(std::set<int>(rows.begin(), rows.end()).size(), rows.size()) << "a row read twice";
  }
  std::vector<int> type1 = rows_read(*record_reader(1));
  std::sort(type1.begin(), type1.end());
  for (int row = 1; row <= 18; ++row) EXPECT_EQ(type1[row - 1], row);
}

TEST(ReaderTables, EveryRowNamesTheCataloguesMnemonic) {
  for (const RecordReader* reader : record_readers()) {
    auto catalogue = record_catalogue(reader->record_type, Encoding::xml);
    ASSERT_NE(catalogue, nullptr);
    for (int row : rows_read(*reader)) {
      const ReadStep* step = step_for_row(*reader, row);
      ASSERT_NE(step, nullptr);
      if (step->action == Action::user_defined) continue;
      EXPECT_EQ(step->code, catalogue->code.at(row)) << "Type-" << reader->record_type << " row " << row;
    }
  }
}

TEST(ReaderTables, SpotChecksAgainstTheFormat) {
  struct Spot {
    int record_type;
    int row;
    int scope;
    std::string_view anchor;
    std::string_view parts;
  };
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
      {14, 46, kRecordScope, "biom:SubjectExistentialDetails",
       "biom:SubjectExistentialStatusCode;biom:SubjectBodyStatusCode;biom:SubjectBodyClassCode"},
      {14, 47, kCaptureScope, "", "biom:CaptureOrganization/nc:OrganizationUnitName"},
      {14, 901, kImageScope, "", "biom:FrictionRidgeCaptureTechnology"},
  };
  for (const Spot& spot : spots) {
    const ReadStep* step = step_for_row(*record_reader(spot.record_type), spot.row);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->scope, spot.scope) << spot.row;
    EXPECT_EQ(step->anchor, spot.anchor) << spot.row;
    EXPECT_EQ(step->parts, spot.parts) << spot.row;
  }
  // GEO part 9: the datum code, or its name when the code is absent.
  const ReadStep* geo = step_for_row(*record_reader(14), 998);
  ASSERT_NE(geo, nullptr);
  EXPECT_NE(geo->parts.find("biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemCode|"
                            "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/"
                            "biom:GeodeticDatumCoordinateSystemName;"),
            std::string_view::npos);
  EXPECT_EQ(part_count(*geo), 15);
  EXPECT_EQ(geo->write_scope, kImageScope);
}

TEST(ReaderTables, RecordElementNames) {
  EXPECT_EQ(record_element_name(1), "itl:PackageInformationRecord");
  EXPECT_EQ(record_element_name(14), "itl:PackageFingerprintImageRecord");
  EXPECT_EQ(record_element_name(99), "itl:PackageCBEFFBiometricDataRecord");
  EXPECT_EQ(record_element_name(23), "");
}

}  // namespace
}  // namespace plavex
