// The field catalogue: row counts, the exact texts of notable and sampled
// rows, the rows that follow the encoding, and how a catalogue is attached to
// a table (headers, Value column, too-small tables, Type-2 profiles).
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plavex {
namespace {

// Every record type with a catalogue. Other numbers, such as 0, 23 or 97, have none;
// RowCountOfEveryType shows this.
constexpr int kAllTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

// One expected row of a filled table: the code in column 0 and the description in column 2. Column
// 1 is the Value column, which the catalogue leaves to callers.
struct ExpectedRow {
  int record_type;
  // Row index in the table. Because row 0 holds the headers, field n sits in row n.
  int field;
  std::string_view code;
  std::string_view description;
};

StringTable filled_table(int record_type, Encoding encoding) {
  // The table is sized by catalogue_row_count, so filling never runs past its end; an unknown type
  // would give a table with no rows.
  StringTable table(catalogue_row_count(record_type));
  FillRecordFieldCatalogue(record_type, table, encoding);
  return table;
}

// Builds a fresh table for each expected row, so each check stands alone and the trace names the
// type and field that failed.
void expect_rows(std::span<const ExpectedRow> rows, Encoding encoding) {
  for (const ExpectedRow& row : rows) {
    SCOPED_TRACE("Type-" + std::to_string(row.record_type) + " field " + std::to_string(row.field));
    const StringTable table = filled_table(row.record_type, encoding);
    EXPECT_EQ(table.cell(0, row.field), row.code);
    EXPECT_EQ(table.cell(2, row.field), row.description);
  }
}

TEST(Catalogue, RowCountOfEveryType) {
  struct Case {
    int record_type;
    int rows;
  };
  // Counts include header row 0. So 19 rows for Type-1 cover fields 1 to 18, 16384 for Type-2
  // cover 1 to 16383, and 999 cover fields up to 998, leaving field 999 without a row.
  constexpr Case kCases[] = {
      {1, 19},   {2, 16384}, {3, 9},    {4, 9},    {5, 9},    {6, 9},    {7, 10},   {8, 8},
      {9, 999},  {10, 999},  {11, 999}, {12, 999}, {13, 999}, {14, 999}, {15, 999}, {16, 999},
      {17, 999}, {18, 999},  {19, 999}, {20, 999}, {21, 999}, {22, 999}, {98, 999}, {99, 999},
      {0, 0},    {-1, 0},    {23, 0},   {97, 0},   {100, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("Type-" + std::to_string(c.record_type));
    EXPECT_EQ(catalogue_row_count(c.record_type), c.rows);
    // The count must agree with the catalogue's column sizes under both encodings, not just the
    // traditional one.
    for (Encoding encoding : {Encoding::traditional, Encoding::xml}) {
      const auto columns = record_catalogue(c.record_type, encoding);
      // A type without rows has no catalogue under either encoding, and the rest of the loop body
      // is skipped.
      if (c.rows == 0) {
        EXPECT_EQ(columns, nullptr);
        continue;
      }
      ASSERT_NE(columns, nullptr);
      // The code and description columns each hold one entry per row, the header included.
      EXPECT_EQ(columns->code.size(), static_cast<std::size_t>(c.rows));
      EXPECT_EQ(columns->description.size(), static_cast<std::size_t>(c.rows));
    }
  }
}

// Rows whose text is easy to get wrong: irregular capitals, doubled blanks,
// UTF-8 quotes and dashes, mnemonics shared or reused across types.
constexpr ExpectedRow kNotableRows[] = {
    {1, 2, "VER", "Version number"},
    {1, 3, "CNT", "File content"},
    {1, 15, "DCS", "Directory of character sets"},
    {1, 18, "GNS", "Geographic name set"},
    {2, 2, "IDC", "Information designation character"},
    {2, 31, "MNA", "Maiden name  (deprecated)"},
    {2, 60, "60", "User-defined field"},
    {2, 75, "FFN", "Father\xE2\x80\x99s name"},
    {2, 76, "MMN", "Mother\xE2\x80\x99s family name"},
    {2, 84, "84", "User-defined field (deprecated)"},
    {2, 96, "COT", "Civil description text"},
    {2, 16383, "16383", "User-defined field"},
    {3, 8, "GCA", "Grayscale compression algorithm"},
    {4, 8, "GCA", "Grayscale compression algorithm"},
    {5, 8, "BCA", "Binary compression algorithm"},
    {6, 8, "BCA", "Binary compression algorithm"},
    {7, 9, "GCA", "Gray-scale compression algorithm"},
    {8, 7, "VLL", "Vertical line length"},
    {9, 3, "IMP", "Impression type"},
    {9, 4, "FMT", "Minutiae format"},
    {9, 10, "MIN", "Number of minutiae"},
    {9, 12, "MRC", "Minutiae and ridge count data"},
    {9, 13, "13", "Reserved for FBI / IAFIS feature set"},
    {9, 125, "125", "Reserved for NEC feature set"},
    {9, 131, "THPS", "M1 transmitted horizontal pixel scale"},
    {9, 134, "M1_FGP", "M1 friction ridge generalized position"},
    {9, 151, "151", "Reserved for L1-Identix feature set"},
    {9, 178, "SOD", "Other feature sets - system or device"},
    {9, 179, "DTX", "Other feature sets \xE2\x80\x93 contact information"},
    {9, 200, "200", "Other feature sets \xE2\x80\x93 user-defined fields"},
    {9, 331, "MIN", "EFS minutiae"},
    {9, 333, "MRC", "EFS minutiae ridge counts"},
    {9, 335, "RCC", "EFS minutiae ridge count confidence"},
    {9, 349, "NREF", "EFS no ridge edge features present"},
    {9, 350, "MFD", "EFS method of feature detection"},
    {9, 998, "998", "Reserved for future definition"},
    {10, 6, "HLL", "Horizontal line length"},
    {10, 7, "VLL", "Vertical line length"},
    {10, 11, "CGA", "Compression algorithm"},
    {10, 19, "LAF", "Lighting Artifacts"},
    {10, 32, "3DF", "3d facial feature points"},
    {10, 35, "35", "Reserved for future definition"},
    {10, 40, "SMT", "NCIC SMT Code"},
    {10, 994, "EFR", "External file reference"},
    {11, 6, "VRC", "Voice recording content descriptor"},
    {11, 7, "AREC", "Audio recording device"},
    {11, 11, "TRD", "Total recording duration"},
    {11, 51, "COM", "COM"},
    {11, 994, "EFR", "External file reference"},
    {11, 998, "998", "Reserved for future definition"},
    {12, 2, "IDC", "Image designation character (IDC)"},
    {12, 6, "DSI", "Dental subject information"},
    {12, 7, "ODES", "Original dental encoding system information"},
    {12, 11, "MDD", "Mouth data detail"},
    {12, 994, "EFR", "External file reference"},
    {13, 6, "HLL", "Horizontal line length"},
    {13, 7, "VLL", "Vertical line length"},
    {13, 11, "CGA", "Compression algorithm"},
    {13, 300, "300", "User-defined field"},
    {13, 950, "950", "User-defined field"},
    {13, 994, "EFR", "External file reference"},
    {14, 5, "TCD", "Tenprint capture date"},
    {14, 6, "HLL", "Horizontal line length"},
    {14, 7, "VLL", "Vertical line length"},
    {14, 11, "CGA", "Compression algorithm"},
    {14, 28, "28", "User-defined field"},
    {14, 31, "FAP", "Subject acquisition profile \xE2\x80\x93 fingerprint"},
    {14, 994, "EFR", "External file reference"},
    {15, 13, "PLP", "Friction ridge generalized position"},
    {15, 31, "PAP", "Subject acquisition profile \xE2\x80\x93 palm print"},
    {15, 46, "SUB", "Subject condition"},
    {15, 950, "950", "Reserved for future definition"},
    {16, 24, "UQS", "User-defined image quality metric"},
    {17, 3, "ELR", "Eye Label"},
    {17, 6, "HLL", "Horizontal Line Length"},
    {17, 17, "DUI", "Device unique identifier"},
    {17, 19, "MMS", "Make/Model/Serial number"},
    {17, 31, "IAP", "Subject acquisition profile \xE2\x80\x93 iris"},
    {17, 903, "903", "Reserved for future definition"},
    {18, 992, "T2C", "Type-2 Record cross reference"},
    {18, 994, "994", "User-defined field"},
    {18, 995, "ASC", "Associated context"},
    {18, 996, "996", "Reserved for future definition"},
    {19, 19, "FSP", "Friction ridge - toe segment position(s)"},
    {19, 24, "FQM", "Friction ridge - plantar print quality metric"},
    {19, 31, "TAP", "Subject acquisition profile \xE2\x80\x93 toe and plantar print"},
    {19, 901, "FCT", "FCT"},
    {19, 995, "ASC", "ASC"},
    {19, 998, "GEO", "GEO"},
    {20, 2, "IDC", "Information designation character"},
    {20, 100, "100", "User-defined field"},
    {21, 100, "100", "User-defined field"},
    {21, 995, "995", "Reserved for future definition"},
    {22, 2, "IDC", "Information Designation Character"},
    {22, 100, "100", "Reserved for future definition"},
    {22, 992, "T2C", "Type-2 Record cross reference"},
    {98, 2, "IDC", "Information designation character"},
    {98, 899, "899", "User-defined field"},
    {98, 900, "ALF", "Audit log"},
    {98, 994, "994", "Reserved for future definition"},
    {99, 3, "3", "Reserved for future definition"},
    {99, 994, "994", "Reserved for future definition"},
    {99, 998, "GEO", "Geographic sample acquisition location"},
};

// Checked under the traditional encoding only. The XML texts of Type-1 rows 3 and 15 are checked
// in EncodingChangesOnlyTheRecordHeaderRows.
TEST(Catalogue, NotableRows) { expect_rows(kNotableRows, Encoding::traditional); }

// Rows 9 and 10 must carry the same code and text in each of these eight image types.
TEST(Catalogue, PixelScaleRowsOfImageTypes) {
  for (int record_type : {10, 13, 14, 15, 16, 17, 19, 20}) {
    SCOPED_TRACE("Type-" + std::to_string(record_type));
    const StringTable table = filled_table(record_type, Encoding::traditional);
    EXPECT_EQ(table.cell(0, 9), "THPS");
    EXPECT_EQ(table.cell(2, 9), "Transmitted horizontal pixel scale");
    EXPECT_EQ(table.cell(0, 10), "TVPS");
    EXPECT_EQ(table.cell(2, 10), "Transmitted vertical pixel scale");
  }
}

// Rows spread over every type: range ends, named fields and reserved rows.
constexpr ExpectedRow kSampledRows[] = {
    {1, 4, "TOT", "Type of transaction"},
    {1, 5, "DAT", "Date"},
    {1, 7, "DAI", "Destination agency identifier"},
    {1, 15, "DCS", "Directory of character sets"},
    {1, 18, "GNS", "Geographic name set"},
    {3, 3, "IMP", "Impression type"},
    {3, 5, "ISR", "Image scanning resolution"},
    {3, 6, "HLL", "Horizontal line length"},
    {3, 7, "VLL", "Vertical line length"},
    {3, 8, "GCA", "Grayscale compression algorithm"},
    {4, 2, "IDC", "Image designation character"},
    {4, 3, "IMP", "Impression type"},
    {4, 6, "HLL", "Horizontal line length"},
    {4, 7, "VLL", "Vertical line length"},
    {4, 8, "GCA", "Grayscale compression algorithm"},
    {5, 3, "IMP", "Impression type"},
    {5, 4, "FGP", "Finger position"},
    {5, 6, "HLL", "Horizontal line length"},
    {5, 7, "VLL", "Vertical line length"},
    {5, 8, "BCA", "Binary compression algorithm"},
    {6, 2, "IDC", "Image designation character"},
    {6, 3, "IMP", "Impression type"},
    {6, 4, "FGP", "Finger position"},
    {6, 5, "ISR", "Image scanning resolution"},
    {6, 8, "BCA", "Binary compression algorithm"},
    {7, 2, "IDC", "Image designation character"},
    {7, 3, "IMT", "Image type"},
    {7, 4, "IMD", "Image description"},
    {7, 5, "PCN", "Pattern classification"},
    {7, 9, "GCA", "Gray-scale compression algorithm"},
    {8, 3, "SIG", "Signature type"},
    {8, 4, "SRT", "Signature representation type"},
    {8, 5, "ISR", "Image scanning resolution"},
    {8, 6, "HLL", "Horizontal line length"},
    {8, 7, "VLL", "Vertical line length"},
    {9, 2, "IDC", "Image designation character"},
    {9, 5, "OFR", "Originating fingerprint reading system"},
    {9, 8, "CRP", "Core position"},
    {9, 12, "MRC", "Minutiae and ridge count data"},
    {9, 31, "31", "Reserved for 3M (Cogent) feature set"},
    {9, 55, "55", "Reserved for 3M (Cogent) feature set"},
    {9, 138, "RCI", "M1 ridge count information"},
    {9, 151, "151", "Reserved for L1-Identix feature set"},
    {9, 175, "175", "Reserved for L1-Identix feature set"},
    {9, 302, "FPP", "EFS finger - palm - plantar position"},
    {9, 304, "304", "Reserved for future definition"},
    {9, 306, "306", "Reserved for future definition"},
    {9, 327, "NDIS", "EFS no distinctive features present"},
    {9, 328, "328", "Reserved for future definition"},
    {9, 330, "330", "Reserved for future definition"},
    {9, 334, "NMIN", "EFS no minutiae present"},
    {9, 998, "998", "Reserved for future definition"},
    {10, 2, "IDC", "Image designation character"},
    {10, 4, "SRC", "Source agency"},
    {10, 8, "SLC", "Scale units"},
    {10, 21, "POA", "Pose offset angle"},
    {10, 32, "3DF", "3d facial feature points"},
    {10, 35, "35", "Reserved for future definition"},
    {10, 37, "37", "Reserved for future definition"},
    {10, 38, "COM", "Comment"},
    {10, 51, "RSP", "Ruler or scale presence"},
    {10, 52, "52", "Reserved for future definition"},
    {10, 199, "199", "Reserved for future definition"},
    {10, 200, "200", "User-defined field"},
    {10, 900, "900", "User-defined field"},
    {10, 905, "905", "Reserved for future definition"},
    {10, 991, "991", "Reserved for future definition"},
    {10, 995, "ASC", "Associated context"},
    {10, 998, "GEO", "Geographic sample acquisition location"},
    {11, 2, "IDC", "Image designation character"},
    {11, 8, "AQS", "Acquisition source"},
    {11, 14, "CDC", "Codec"},
    {11, 25, "VOC", "Vocal content"},
    {11, 27, "OCON", "Other content"},
    {11, 29, "29", "Reserved for future definition"},
    {11, 31, "31", "Reserved for future definition"},
    {11, 34, "VCI", "Vocal segment collision identifier"},
    {11, 52, "52", "Reserved for future definition"},
    {11, 99, "99", "Reserved for future definition"},
    {11, 100, "100", "User-defined field"},
    {11, 900, "900", "User-defined field"},
    {11, 903, "903", "Reserved for future definition"},
    {11, 992, "992", "Reserved for future definition"},
    {11, 993, "SAN", "Source agency name"},
    {11, 994, "EFR", "External file reference"},
    {11, 998, "998", "Reserved for future definition"},
    {12, 2, "IDC", "Image designation character (IDC)"},
    {12, 7, "ODES", "Original dental encoding system information"},
    {12, 10, "TDD", "Tooth data detail"},
    {12, 12, "DSTI", "Dental study and tooth imprints"},
    {12, 13, "13", "Reserved for future definition"},
    {12, 19, "19", "Reserved for future definition"},
    {12, 20, "COM", "Comment"},
    {12, 47, "CON", "Capture organization name"},
    {12, 48, "48", "Reserved for future definition"},
    {12, 199, "199", "Reserved for future definition"},
    {12, 200, "200", "User-defined field"},
    {12, 900, "900", "User-defined field"},
    {12, 903, "903", "Reserved for future definition"},
    {12, 989, "989", "Reserved for future definition"},
    {12, 994, "EFR", "External file reference"},
    {12, 997, "997", "Reserved for future definition"},
    {12, 998, "GEO", "Geographic sample acquisition location"},
    {13, 2, "IDC", "Image designation character"},
    {13, 10, "TVPS", "Transmitted vertical pixel scale"},
    {13, 20, "COM", "Comment"},
    {13, 21, "21", "Reserved for future definition"},
    {13, 23, "23", "Reserved for future definition"},
    {13, 24, "LQM", "Latent quality metric"},
    {13, 25, "25", "Reserved for future definition"},
    {13, 45, "45", "Reserved for future definition"},
    {13, 48, "48", "Reserved for future definition"},
    {13, 199, "199", "Reserved for future definition"},
    {13, 200, "200", "User-defined field"},
    {13, 900, "900", "User-defined field"},
    {13, 902, "ANN", "Annotation information"},
    {13, 994, "EFR", "External file reference"},
    {13, 996, "HAS", "Hash"},
    {13, 997, "SOR", "Source representation"},
    {13, 998, "GEO", "Geographic sample acquisition location"},
    {14, 2, "IDC", "Image designation character"},
    {14, 4, "SRC", "Source agency"},
    {14, 14, "PPD", "Print position descriptors"},
    {14, 17, "SVPS", "Scanned vertical pixel scale"},
    {14, 21, "SEG", "Finger segment position"},
    {14, 26, "SCF", "Simultaneous capture"},
    {14, 28, "28", "User-defined field"},
    {14, 29, "29", "User-defined field"},
    {14, 48, "48", "Reserved for future definition"},
    {14, 199, "199", "Reserved for future definition"},
    {14, 200, "200", "User-defined field"},
    {14, 900, "900", "User-defined field"},
    {14, 905, "905", "User-defined field"},
    {14, 992, "992", "User-defined field"},
    {14, 997, "SOR", "Source representation"},
    {14, 998, "GEO", "Geographic sample acquisition location"},
    {15, 2, "IDC", "Image designation character"},
    {15, 5, "PCD", "Palmprint capture date"},
    {15, 6, "HLL", "Horizontal line length"},
    {15, 7, "VLL", "Vertical line length"},
    {15, 12, "BPX", "Bits per pixel"},
    {15, 13, "PLP", "Friction ridge generalized position"},
    {15, 14, "14", "Reserved for future definition"},
    {15, 15, "15", "Reserved for future definition"},
    {15, 32, "32", "Reserved for future definition"},
    {15, 45, "45", "Reserved for future definition"},
    {15, 48, "48", "Reserved for future definition"},
    {15, 199, "199", "Reserved for future definition"},
    {15, 200, "200", "User-defined field"},
    {15, 900, "900", "User-defined field"},
    {15, 904, "MMS", "Make/model/serial number"},
    {15, 997, "SOR", "Source representation"},
    {15, 998, "GEO", "Geographic sample acquisition location"},
    {16, 2, "IDC", "Image designation character"},
    {16, 3, "UDI", "User-defined image type"},
    {16, 4, "SRC", "Source agency"},
    {16, 5, "UTD", "User-defined image test capture date"},
    {16, 8, "SLC", "Scale units"},
    {16, 10, "TVPS", "Transmitted vertical pixel scale"},
    {16, 13, "CSP", "Color space"},
    {16, 14, "14", "Reserved for future definition"},
    {16, 15, "15", "Reserved for future definition"},
    {16, 18, "18", "Reserved for future definition"},
    {16, 19, "19", "Reserved for future definition"},
    {16, 31, "31", "Reserved for future definition"},
    {16, 199, "199", "Reserved for future definition"},
    {16, 905, "905", "User-defined field"},
    {16, 992, "992", "User-defined field"},
    {16, 998, "GEO", "Geographic sample acquisition location"},
    {17, 2, "IDC", "Image designation character"},
    {17, 8, "SLC", "Scale units"},
    {17, 10, "TVPS", "Transmitted vertical pixel scale"},
    {17, 11, "CGA", "Compression algorithm"},
    {17, 19, "MMS", "Make/Model/Serial number"},
    {17, 22, "SHPS", "Scanned horizontal pixel scale"},
    {17, 35, "UEB", "Upper eyelid boundary"},
    {17, 38, "38", "Reserved for future definition"},
    {17, 39, "39", "Reserved for future definition"},
    {17, 42, "42", "Reserved for future definition"},
    {17, 199, "199", "Reserved for future definition"},
    {17, 200, "200", "User-defined field"},
    {17, 900, "900", "User-defined field"},
    {17, 903, "903", "Reserved for future definition"},
    {17, 992, "992", "Reserved for future definition"},
    {17, 994, "EFR", "External file reference"},
    {17, 998, "GEO", "Geographic sample acquisition location"},
    {18, 2, "IDC", "Image designation character"},
    {18, 5, "NAL", "Number of analyses flag"},
    {18, 6, "SDI", "Sample donor information"},
    {18, 11, "STI", "Sample typing information"},
    {18, 15, "DPD", "DNA profile data"},
    {18, 16, "STR", "Autosomal STR, X-STR and Y-STR"},
    {18, 23, "EPL", "Electropherogram ladder"},
    {18, 24, "24", "Reserved for future definition"},
    {18, 199, "199", "Reserved for future definition"},
    {18, 200, "200", "User-defined field"},
    {18, 900, "900", "User-defined field"},
    {18, 903, "903", "Reserved for future definition"},
    {18, 991, "991", "Reserved for future definition"},
    {18, 992, "T2C", "Type-2 Record cross reference"},
    {18, 996, "996", "Reserved for future definition"},
    {18, 997, "997", "Reserved for future definition"},
    {18, 998, "GEO", "Geographic sample acquisition location"},
    {19, 2, "IDC", "Image designation character"},
    {19, 10, "TVPS", "Transmitted vertical pixel scale"},
    {19, 12, "BPX", "Bits per pixel"},
    {19, 13, "FGP", "Friction ridge (plantar) generalized position"},
    {19, 14, "14", "Reserved for future definition"},
    {19, 15, "15", "Reserved for future definition"},
    {19, 17, "SVPS", "Scanned vertical pixel scale"},
    {19, 20, "COM", "Comment"},
    {19, 21, "SEG", "Plantar segment position"},
    {19, 22, "22", "Reserved for future definition"},
    {19, 23, "23", "Reserved for future definition"},
    {19, 200, "200", "User-defined field"},
    {19, 900, "900", "User-defined field"},
    {19, 904, "MMS", "MMS"},
    {19, 905, "905", "Reserved for future definition"},
    {19, 992, "992", "Reserved for future definition"},
    {19, 998, "GEO", "GEO"},
    {20, 2, "IDC", "Information designation character"},
    {20, 14, "AQS", "Acquisition source"},
    {20, 15, "SFT", "Source representation format"},
    {20, 18, "SVPS", "Scanned vertical pixel scale"},
    {20, 20, "COM", "Comment"},
    {20, 23, "23", "Reserved for future definition"},
    {20, 99, "99", "Reserved for future definition"},
    {20, 100, "100", "User-defined field"},
    {20, 900, "900", "User-defined field"},
    {20, 902, "ANN", "Annotation information"},
    {20, 905, "905", "Reserved for future definition"},
    {20, 992, "992", "Reserved for future definition"},
    {20, 995, "ASC", "Associated context"},
    {20, 997, "997", "Reserved for future definition"},
    {20, 998, "GEO", "Geographic sample acquisition location"},
    {21, 2, "IDC", "Image designation character"},
    {21, 4, "SRC", "Source agency"},
    {21, 5, "ACD", "Associated context date"},
    {21, 6, "MDI", "Medical device information"},
    {21, 17, "17", "Reserved for future definition"},
    {21, 18, "18", "Reserved for future definition"},
    {21, 20, "COM", "Comment"},
    {21, 21, "ACN", "Associated context number"},
    {21, 23, "23", "Reserved for future definition"},
    {21, 45, "45", "Reserved for future definition"},
    {21, 48, "48", "Reserved for future definition"},
    {21, 99, "99", "Reserved for future definition"},
    {21, 100, "100", "User-defined field"},
    {21, 900, "900", "User-defined field"},
    {21, 902, "ANN", "Annotation information"},
    {21, 994, "EFR", "External file reference"},
    {21, 998, "GEO", "Geographic sample acquisition location"},
    {22, 2, "IDC", "Information Designation Character"},
    {22, 6, "BIC", "Body image code"},
    {22, 21, "21", "Reserved for future definition"},
    {22, 45, "45", "Reserved for future definition"},
    {22, 48, "48", "Reserved for future definition"},
    {22, 100, "100", "Reserved for future definition"},
    {22, 200, "200", "User-defined field"},
    {22, 900, "900", "User-defined field"},
    {22, 902, "ANN", "Annotation information"},
    {22, 905, "905", "Reserved for future definition"},
    {22, 991, "991", "Reserved for future definition"},
    {22, 992, "T2C", "Type-2 Record cross reference"},
    {22, 993, "SAN", "Source agency name"},
    {22, 994, "EFR", "External file reference"},
    {22, 996, "HAS", "Hash"},
    {22, 998, "GEO", "Geographic sample acquisition location"},
    {98, 2, "IDC", "Information designation character"},
    {98, 3, "DFO", "IA data format owner"},
    {98, 4, "SRC", "Source agency"},
    {98, 5, "DFT", "IA data format type"},
    {98, 6, "DCD", "IA data creation date"},
    {98, 7, "7", "Reserved for future definition"},
    {98, 199, "199", "Reserved for future definition"},
    {98, 200, "200", "User-defined field"},
    {98, 899, "899", "User-defined field"},
    {98, 900, "ALF", "Audit log"},
    {98, 901, "ARN", "Audit revision number"},
    {98, 902, "902", "Reserved for future definition"},
    {98, 992, "992", "Reserved for future definition"},
    {98, 993, "SAN", "Source agency name"},
    {98, 994, "994", "Reserved for future definition"},
    {98, 998, "998", "Reserved for future definition"},
    {99, 2, "IDC", "Image designation character"},
    {99, 4, "SRC", "Source agency"},
    {99, 6, "6", "Reserved for future definition"},
    {99, 99, "99", "Reserved for future definition"},
    {99, 102, "BDQ", "Biometric data quality"},
    {99, 103, "BFO", "BDB format owner"},
    {99, 104, "BFT", "BDB format type"},
    {99, 105, "105", "Reserved for future definition"},
    {99, 199, "199", "Reserved for future definition"},
    {99, 200, "200", "User-defined field"},
    {99, 900, "900", "User-defined field"},
    {99, 902, "ANN", "Annotation information"},
    {99, 905, "905", "Reserved for future definition"},
    {99, 992, "992", "Reserved for future definition"},
    {99, 997, "SOR", "Source representation"},
    {99, 998, "GEO", "Geographic sample acquisition location"},
};

// Run under the traditional encoding, like the notable rows, one fresh table per expected row.
TEST(Catalogue, SampledRowsOfEveryType) { expect_rows(kSampledRows, Encoding::traditional); }

TEST(Catalogue, EveryCataloguedRowHasCodeAndDescription) {
  for (int record_type : kAllTypes) {
    for (Encoding encoding : {Encoding::traditional, Encoding::xml}) {
      SCOPED_TRACE("Type-" + std::to_string(record_type));
      const auto columns = record_catalogue(record_type, encoding);
      ASSERT_NE(columns, nullptr);
      // Row 0 of the catalogue itself holds the column headers that fill writes into row 0 of a
      // table.
      EXPECT_EQ(columns->code[0], "Code");
      EXPECT_EQ(columns->description[0], "Description");
      // ASSERT inside the loop ends the whole test at the first empty cell. The streamed field
      // number names the row, and the trace names the type.
      for (std::size_t n = 1; n < columns->code.size(); ++n) {
        ASSERT_FALSE(columns->code[n].empty()) << "field " << n;
        ASSERT_FALSE(columns->description[n].empty()) << "field " << n;
      }
    }
  }
}

// Only row 1 (and Type-1 rows 3 and 15) depend on the encoding.
TEST(Catalogue, EncodingChangesOnlyTheRecordHeaderRows) {
  for (int record_type : kAllTypes) {
    SCOPED_TRACE("Type-" + std::to_string(record_type));
    const StringTable traditional = filled_table(record_type, Encoding::traditional);
    const StringTable xml = filled_table(record_type, Encoding::xml);
    // Row 1 is the record header row. Its code and text switch between the traditional and XML
    // encodings in every type.
    EXPECT_EQ(traditional.cell(0, 1), "LEN");
    EXPECT_EQ(traditional.cell(2, 1), "Logical record length");
    EXPECT_EQ(xml.cell(0, 1), "RCC");
    EXPECT_EQ(xml.cell(2, 1), "Record header");
    // Both tables have the same row count, because filled_table sizes each one by
    // catalogue_row_count for the type.
    for (int row = 2; row < traditional.row_count(); ++row) {
      EXPECT_EQ(traditional.cell(0, row), xml.cell(0, row)) << "row " << row;
      // Descriptions match from row 2 on, except Type-1 rows 3 and 15; their codes are still
      // compared on the line above.
      if (record_type == 1 && (row == 3 || row == 15)) continue;
      ASSERT_EQ(traditional.cell(2, row), xml.cell(2, row)) << "row " << row;
    }
  }
  // The XML texts of the two Type-1 rows that differ from their traditional ones.
  const StringTable type1 = filled_table(1, Encoding::xml);
  EXPECT_EQ(type1.cell(2, 3), "Transaction content");
  EXPECT_EQ(type1.cell(2, 15), "Character encoding");
}

// find_code returns the lowest row whose code matches exactly, or -1. Type-9 MIN exists at rows 10
// and 331, and 10 is expected.
TEST(Catalogue, LookupByMnemonicReachesTheLowerRow) {
  struct Case {
    int record_type;
    Encoding encoding;
    std::string_view code;
    int row;
  };
  // Matching is case-sensitive: "fap" misses FAP at Type-14 row 31. "Code" finds the header in row
  // 0. Under XML, Type-9 "RCC" finds row 1 before row 335. Type-12 "999" fails because its rows
  // end at 998.
  constexpr Case kCases[] = {
      {9, Encoding::traditional, "MIN", 10},   {9, Encoding::traditional, "MRC", 12},
      {9, Encoding::traditional, "MFD", 350},  {9, Encoding::traditional, "RCC", 335},
      {9, Encoding::xml, "RCC", 1},            {9, Encoding::xml, "LEN", -1},
      {10, Encoding::traditional, "35", 35},   {10, Encoding::traditional, "3DF", 32},
      {2, Encoding::traditional, "60", 60},    {2, Encoding::traditional, "COT", 96},
      {14, Encoding::traditional, "Code", 0},  {14, Encoding::traditional, "fap", -1},
      {19, Encoding::traditional, "GEO", 998}, {12, Encoding::traditional, "999", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("Type-" + std::to_string(c.record_type) + " " + std::string(c.code));
    EXPECT_EQ(filled_table(c.record_type, c.encoding).find_code(c.code), c.row);
  }
}

TEST(Catalogue, FillWritesHeadersAndKeepsValues) {
  // 999 rows, the Type-10 row count. The value in column 1 is set before the fill.
  StringTable table(999);
  table.set_cell(1, 5, "20240101");
  FillRecordFieldCatalogue(10, table, Encoding::traditional);
  EXPECT_EQ(table.cell(0, 0), "Code");
  EXPECT_EQ(table.cell(1, 0), "Value");
  EXPECT_EQ(table.cell(2, 0), "Description");
  // Filling writes only the code and description columns below the header, so a value already in
  // column 1 survives.
  EXPECT_EQ(table.cell(1, 5), "20240101");
  // Row 5 now carries the Type-10 code beside the value that was kept.
  EXPECT_EQ(table.cell(0, 5), "PHD");
  // Field 999, the binary data, has no row.
  EXPECT_THROW(table.cell(0, 999), IndexOutOfRange);
}

// shared_columns is compared by pointer. Equal pointers for two tables of the same type and
// encoding show one shared catalogue object, and XML gets a different one.
TEST(Catalogue, TablesOfOneTypeShareOneCatalogue) {
  const StringTable first = filled_table(14, Encoding::traditional);
  const StringTable second = filled_table(14, Encoding::traditional);
  const StringTable xml = filled_table(14, Encoding::xml);
  EXPECT_EQ(first.shared_columns(), second.shared_columns());
  EXPECT_NE(first.shared_columns(), xml.shared_columns());
}

TEST(Catalogue, UnknownTypeGetsHeadersOnly) {
  // Five rows for a type with no catalogue. The fill still writes the header row and leaves row 1
  // empty.
  StringTable table(5);
  FillRecordFieldCatalogue(23, table, Encoding::traditional);
  EXPECT_EQ(table.cell(0, 0), "Code");
  EXPECT_EQ(table.cell(1, 0), "Value");
  EXPECT_EQ(table.cell(2, 0), "Description");
  EXPECT_EQ(table.cell(0, 1), "");
}

TEST(Catalogue, Type1RowsBeyondTheCatalogueAreEmpty) {
  // 25 rows, more than the 19 the Type-1 catalogue has. Row 18 is the last one filled, and rows 19
  // to 24 keep empty code and description.
  StringTable table(25);
  FillRecordFieldCatalogue(1, table, Encoding::traditional);
  EXPECT_EQ(table.cell(0, 18), "GNS");
  for (int row = 19; row < 25; ++row) {
    EXPECT_EQ(table.cell(0, row), "") << row;
    EXPECT_EQ(table.cell(2, row), "") << row;
  }
}

TEST(Catalogue, Type1TableTooSmallRaisesAtItsFirstMissingRow) {
  struct Case {
    int rows;
    std::string_view last_code;  // Code of the last row that fits
  };
  // Sizes below 19. Zero rows has room for nothing; one row takes only the header; 10 rows end at
  // TCN in row 9; 18 rows end at ANM in row 17.
  constexpr Case kCases[] = {{0, ""}, {1, "Code"}, {10, "TCN"}, {18, "ANM"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rows);
    StringTable table(c.rows);
    // The fill raises the same message as IndexOutOfRange(0, rows), so the reported row index
    // equals the table's row count, the first row that does not exist.
    try {
      FillRecordFieldCatalogue(1, table, Encoding::traditional);
      ADD_FAILURE() << "no error";
    } catch (const IndexOutOfRange& error) {
      EXPECT_STREQ(error.what(), IndexOutOfRange(0, c.rows).what());
    }
    // A table with no rows has no cell to read back.
    if (c.rows == 0) continue;
    // Rows that fit are written before the fill throws: the header row and every code through the
    // last row.
    EXPECT_EQ(table.cell(1, 0), "Value");
    EXPECT_EQ(table.cell(0, c.rows - 1), c.last_code);
  }
  // Exactly 19 rows fit the whole Type-1 catalogue, under XML as well.
  StringTable exact(19);
  EXPECT_NO_THROW(FillRecordFieldCatalogue(1, exact, Encoding::xml));
}

// Size of a Type-2 template, equal to the Type-2 row count, so rows 0 to 16383 exist.
constexpr int kTemplateRows = 16384;

// Profile 0 leaves every row at its default, with the field number as the code. Only the
// descriptions of rows 1 and 2 are set.
TEST(Catalogue, Type2ProfileZeroDescribesTheRecordFieldsOnly) {
  StringTable traditional(kTemplateRows);
  FillType2FieldTemplate(traditional, 0, Encoding::traditional);
  EXPECT_EQ(traditional.cell(0, 1), "1");
  EXPECT_EQ(traditional.cell(2, 1), "Logical record length");
  EXPECT_EQ(traditional.cell(0, 2), "2");
  EXPECT_EQ(traditional.cell(2, 2), "Image designation character");
  EXPECT_EQ(traditional.cell(0, 31), "31");
  // Row 31 keeps the default text, where profile 1 has MNA.
  EXPECT_EQ(traditional.cell(2, 31), "User-defined field");
  StringTable xml(kTemplateRows);
  FillType2FieldTemplate(xml, 0, Encoding::xml);
  EXPECT_EQ(xml.cell(0, 1), "1");
  // Under XML, only the description of row 1 changes. The code stays "1" rather than becoming RCC
  // as it does for profiles 1 and 2.
  EXPECT_EQ(xml.cell(2, 1), "Record header");
}

// Expected rows of the two Type-2 profiles. Profile 2 reuses the "*tbd" code for several fields
// and has named fields above 2000.
constexpr struct {
  int profile;
  int field;
  std::string_view code;
  std::string_view description;
} kProfileRows[] = {
    {1, 1, "LEN", "Logical record length"},
    {1, 2, "IDC", "Information designation character"},
    {1, 31, "MNA", "Maiden name  (deprecated)"},
    {1, 75, "FFN", "Father\xE2\x80\x99s name"},
    {1, 84, "84", "User-defined field (deprecated)"},
    {2, 1, "LEN", "Logical record length"},
    {2, 2, "IDC", "Image designation character"},
    {2, 34, "PAT", "Pattern level classifications set"},
    {2, 52, "*tbd", "Request for rap back service"},
    {2, 79, "NCR", "Number of candidates' images returned"},
    {2, 2011, "*tbd", "Rap back verification status (future capability)"},
    {2, 2014, "*tbd", "Rap back eligibility (future capability)"},
    {2, 2015, "*tbd", "Rap back expiration date (future capability)"},
    {2, 2020, "*tbd", "Rap back recipient (future capability)"},
    {2, 2025, "GEO_TIME", "Geographic coordinate date time stamp (future capability)"},
    {2, 2027, "DATUM_ID", "Geographic coordinate datum (future capability)"},
    // Sampled rows.
    {1, 6, "SCT", "Send copy to (deprecated)"},
    {1, 14, "MN3", "Miscellaneous identification number 3"},
    {1, 18, "FIB", "Fingerprint identification byte (deprecated)"},
    {1, 27, "CCP", "Coarse classification of patterns (deprecated)"},
    {1, 32, "ADD", "Address (deprecated)"},
    {1, 38, "NAT", "Nationality"},
    {1, 42, "BLD", "Build (deprecated)"},
    {1, 43, "HAI", "Hair (deprecated)"},
    {1, 44, "FAC", "Face (deprecated)"},
    {1, 46, "PHO", "Photograph number (deprecated)"},
    {1, 49, "OCC", "Occupation (deprecated)"},
    {1, 50, "WNG", "Warning (deprecated)"},
    {1, 57, "DSR", "Date of offence search range (deprecated)"},
    {1, 58, "58", "User-defined field"},
    {1, 62, "62", "User-defined field"},
    {1, 77, "LMP", "Latent matching position"},
    {1, 78, "78", "User-defined field"},
    {1, 79, "79", "User-defined field"},
    {1, 81, "81", "User-defined field"},
    {1, 82, "82", "User-defined field"},
    {1, 97, "97", "User-defined field"},
    {1, 16383, "16383", "User-defined field"},
    {2, 5, "RET", "Retention code"},
    {2, 7, "SCO", "Send copy to"},
    {2, 23, "AGR", "Age range"},
    {2, 33, "FPC", "NCIC fingerprint classification"},
    {2, 40, "OCP", "Occupation"},
    {2, 49, "EID", "Employee identification number"},
    {2, 53, "OFC", "Offense category"},
    {2, 54, "SSD", "Custody or supervisory status - start date"},
    {2, 57, "FNR", "Finger number(s) requested"},
    {2, 76, "PRI", "Priority"},
    {2, 78, "PEN", "Penetration query response"},
    {2, 94, "CCN", "Court case number (future capability)"},
    {2, 100, "100", "User-defined field"},
    {2, 2000, "2000", "User-defined field"},
    {2, 2001, "NAM1", "Name-one (future capability)"},
    {2, 2003, "NAM3", "Name-three (future capability)"},
    {2, 2028, "2028", "User-defined field"},
    {2, 16383, "16383", "User-defined field"},
};

TEST(Catalogue, Type2ProfilesOneAndTwo) {
  StringTable profile1(kTemplateRows);
  StringTable profile2(kTemplateRows);
  FillType2FieldTemplate(profile1, 1, Encoding::traditional);
  FillType2FieldTemplate(profile2, 2, Encoding::traditional);
  for (const auto& row : kProfileRows) {
    SCOPED_TRACE("profile " + std::to_string(row.profile) + " field " + std::to_string(row.field));
    const StringTable& table = row.profile == 1 ? profile1 : profile2;
    EXPECT_EQ(table.cell(0, row.field), row.code);
    EXPECT_EQ(table.cell(2, row.field), row.description);
  }
  // Several profile-2 rows share "*tbd", and find_code reports the lowest one, row 52.
  EXPECT_EQ(profile2.find_code("*tbd"), 52);
  // Profile 1 uses the Type-2 catalogue object itself, so its rows are those listed for Type-2 in
  // the notable rows.
  EXPECT_EQ(profile1.shared_columns(), record_catalogue(2, Encoding::traditional));
}

TEST(Catalogue, Type2RowOneFollowsTheEncoding) {
  struct Case {
    int profile;
    Encoding encoding;
    std::string_view code;
    std::string_view description;
  };
  // Profile 1 traditional sets LEN, and XML sets RCC for both profiles. A bad encoding value or an
  // unknown profile leaves row 1 at its default code "1".
  const Case kCases[] = {
      {1, Encoding::traditional, "LEN", "Logical record length"},
      {1, Encoding::xml, "RCC", "Record header"},
      {2, Encoding::xml, "RCC", "Record header"},
      // An encoding setting outside 0 and 1 leaves row 1 at its default.
      {1, static_cast<Encoding>(2), "1", "User-defined field"},
      {2, static_cast<Encoding>(-1), "1", "User-defined field"},
      // A profile that does not exist gives only the defaults.
      {3, Encoding::traditional, "1", "User-defined field"},
      {-1, Encoding::xml, "1", "User-defined field"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("profile " + std::to_string(c.profile));
    StringTable table(kTemplateRows);
    FillType2FieldTemplate(table, c.profile, c.encoding);
    EXPECT_EQ(table.cell(0, 1), c.code);
    EXPECT_EQ(table.cell(2, 1), c.description);
    // Only profile 1 is checked further. Row 2 must still be IDC when a bad encoding left row 1 at
    // its default, so the encoding affects row 1 alone.
    if (c.profile != 1) continue;
    EXPECT_EQ(table.cell(0, 2), "IDC");
  }
  StringTable unknown(kTemplateRows);
  // Profile 7 gives defaults throughout. Row 2 keeps its number as code, and row 75 keeps the
  // default text where profile 1 has FFN.
  FillType2FieldTemplate(unknown, 7, Encoding::traditional);
  EXPECT_EQ(unknown.cell(0, 2), "2");
  EXPECT_EQ(unknown.cell(2, 75), "User-defined field");
}

// A record table keeps the catalogue it was created with when the template
// is refilled for another encoding.
TEST(Catalogue, Type2RecordKeepsItsCopyAfterARefill) {
  StringTable type2_field_template(kTemplateRows);
  FillType2FieldTemplate(type2_field_template, 1, Encoding::traditional);
  // The record is built from the template's row count and the catalogue it holds at this point,
  // the traditional profile 1.
  const StringTable record(type2_field_template.row_count(), type2_field_template.shared_columns());
  // Refilling for XML gives the template a different catalogue. The record keeps the one it was
  // built with, so its row 1 still reads LEN.
  FillType2FieldTemplate(type2_field_template, 1, Encoding::xml);
  EXPECT_EQ(record.cell(0, 1), "LEN");
  EXPECT_EQ(type2_field_template.cell(0, 1), "RCC");
}

TEST(Catalogue, FieldNumberTexts) {
  struct Case {
    int number;
    std::string_view text;
  };
  // Numbers from 0 through 16384 give their decimal text. -1 and 16385 fall outside that range and
  // give an empty text.
  constexpr Case kCases[] = {{0, "0"},         {9, "9"},         {10, "10"}, {999, "999"}, {1000, "1000"},
                             {16383, "16383"}, {16384, "16384"}, {-1, ""},   {16385, ""}};
  for (const Case& c : kCases) EXPECT_EQ(field_number_text(c.number), c.text) << c.number;
  // Two calls for the same number return views with the same data pointer, so the text is kept in
  // lasting storage and not built per call.
  EXPECT_EQ(field_number_text(4242).data(), field_number_text(4242).data());
}

}  // namespace
}  // namespace plavex
