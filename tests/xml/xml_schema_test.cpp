// What the XML editor writes, checked against the published schemas: no
// element the schemas declare abstract, and documents made through the
// interface that xmllint validates against the int-i profile's schema, as
// made, and after a load and a save.
#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "codec/wsq/wsq.h"
#include "core/state.h"
#include "imaging/image_codecs.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/xml_package.h"
#include "xml/editor/field_paths.h"
#include "xml/names.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::last_error;

class XmlSchema : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    SetAnsiNistItlVersion(2011, 1);
    state().xml_verify_reloads = true;  // every edit is checked against a walk of the package
    folder_ = test::make_temp_dir("plavex_xml_schema");
    ASSERT_EQ(CreateNewNISTFile(), 1);
  }
  void TearDown() override {
    SetAnsiNistItlVersion(2011, 0);
    fs::remove_all(folder_);
  }
  // Saves the transaction into the test's folder.
  std::string save(const std::string& name) {
    const std::string file = (folder_ / name).string();
    EXPECT_EQ(WriteNISTToFile(file.c_str()), 1) << last_error();
    return file;
  }
  fs::path folder_;
};

void set_field(int32_t type, int32_t idc, int32_t field, const char* mnemonic, const char* value) {
  EXPECT_EQ(InsertRecordTxtField(type, idc, field, mnemonic, value), type == 1 ? 1 : idc)
      << type << "." << field << " " << mnemonic << ": " << last_error();
}

// The Type-1 fields a user sets on a new transaction.
void set_type1_fields() {
  set_field(1, -1, 4, "TOT", "CAR");
  set_field(1, -1, 7, "DAI", "WI013415Y");
  set_field(1, -1, 8, "ORI", "WI013415Y");
  set_field(1, -1, 9, "TCN", "TCN-2024-000123");
  set_field(1, -1, 6, "PRY", "4");
}

// A gray ridge-like pattern, WSQ-coded by the project's own encoder.
std::string wsq_image(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(128 + 100 * ((x + y) / 6 % 2 ? 1 : -1));
  std::vector<uint8_t> stream;
  EXPECT_EQ(wsq::wsq_encode_mem(stream, 0.75f, pixels, width, height, 8, 500, nullptr), 0);
  return {stream.begin(), stream.end()};
}

std::string jpeg_face(int width, int height) {
  test::RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 7 % 251);
  return test::encode_jpeg(image);
}

// A new record of the type holding `data`, its size read from the image.
int32_t insert_image(int32_t type, const std::string& data, const char* compression) {
  const int32_t idc = InsertRecordBinaryFieldFromMemory(type, -1, reinterpret_cast<const uint8_t*>(data.data()),
                                                        static_cast<int32_t>(data.size()), compression, -1, 0, 0);
  EXPECT_GE(idc, 1) << last_error();
  return idc;
}

// A transaction as a user builds one: Type-1, a Type-2 with the subject's
// name, birth date, sex and nationality, two fingerprints, a face and a
// latent with its minutiae.
void build_typical_transaction() {
  set_type1_fields();
  const int32_t type2 = InsertRecordTxtField(2, -1, 30, "NAM_NM4", "SMITH");
  ASSERT_GE(type2, 0) << last_error();
  set_field(2, type2, 30, "NAM_NM2", "JOHN");
  set_field(2, type2, 35, "DOB", "1980-05-17");
  set_field(2, type2, 39, "SEX", "M");
  set_field(2, type2, 38, "NAT", "FRA");

  const std::string fingerprint = wsq_image(200, 240);
  for (const char* position : {"2", "7"}) {
    const int32_t idc = insert_image(14, fingerprint, "WSQ20");
    set_field(14, idc, 3, "IMP", "0");
    set_field(14, idc, 4, "SRC", "WI013415Y");
    set_field(14, idc, 5, "FCD", "2024-03-01");
    set_field(14, idc, 8, "SLC", "1");
    set_field(14, idc, 9, "THPS", "500");
    set_field(14, idc, 10, "TVPS", "500");
    set_field(14, idc, 12, "BPX", "8");
    set_field(14, idc, 13, "FGP", position);
  }

  const int32_t face = insert_image(10, jpeg_face(120, 150), "JPEGB");
  set_field(10, face, 3, "IMT", "FACE");
  set_field(10, face, 4, "SRC", "WI013415Y");
  set_field(10, face, 5, "PHD", "2024-03-01");
  set_field(10, face, 8, "SLC", "1");
  set_field(10, face, 9, "THPS", "1");
  set_field(10, face, 10, "TVPS", "1");
  set_field(10, face, 12, "CSP", "YCC");
  set_field(10, face, 13, "SAP", "1");

  const int32_t latent = insert_image(13, wsq_image(256, 256), "WSQ20");
  set_field(13, latent, 3, "IMP", "4");
  set_field(13, latent, 4, "SRC", "WI013415Y");
  set_field(13, latent, 5, "LCD", "2024-03-01");
  set_field(13, latent, 8, "SLC", "1");
  set_field(13, latent, 9, "THPS", "1000");
  set_field(13, latent, 10, "TVPS", "1000");
  set_field(13, latent, 12, "BPX", "8");
  set_field(13, latent, 13, "FGP", "0");

  // The minutiae record of the latent: made for its image record's IDC.
  set_field(9, latent, 3, "IMP", "4");
  set_field(9, latent, 4, "FMT", "true");
  set_field(9, latent, 6, "FGP", "0");
  set_field(9, latent, 10, "MIN", "1");
  set_field(9, latent, 11, "RDG", "0");
  for (const auto& [mnemonic, value] : std::vector<std::pair<const char*, const char*>>{
           {"MRC_001", "1"}, {"MRC_002X", "120"}, {"MRC_002Y", "96"}, {"MRC_002T", "45"}, {"MRC_003", "40"},
           {"MRC_004", "A"}})
    set_field(9, latent, 12, mnemonic, value);
}

// The record types that hold no binary data.
bool holds_no_binary_data(int type) { return type == 1 || type == 2 || type == 9 || type == 18 || type == 98; }

// The names of the elements below `root` that the schemas declare abstract.
std::set<std::string> abstract_elements(pugi::xml_node root) {
  std::set<std::string> names;
  std::vector<pugi::xml_node> open{root};
  while (!open.empty()) {
    const pugi::xml_node node = open.back();
    open.pop_back();
    if (is_abstract_name(name_of(node))) names.insert(node.name());
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element) open.push_back(child);
  }
  return names;
}

// Every row of every type's table, each in a record made with binary data
// where the type holds any, and the package they make.
TEST_F(XmlSchema, NoElementWrittenIsAbstract) {
  state().xml_verify_reloads = false;  // thousands of edits; the package itself is what is checked
  const std::string data(64, '\x80');
  for (const FieldPathTable* table : field_path_tables()) {
    const int type = table->record_type;
    SCOPED_TRACE("Type-" + std::to_string(type));
    int32_t idc = -1;
    if (type != 1) {
      SetPlavexTryToDecodeBinaryField(0);
      idc = holds_no_binary_data(type)
                ? InsertRecordTxtField(type, -1, 0, "", "")
                : InsertRecordBinaryFieldFromMemory(type, -1, reinterpret_cast<const uint8_t*>(data.data()),
                                                    static_cast<int32_t>(data.size()), nullptr, 0, 8, 8);
      ASSERT_GE(idc, 0) << last_error();
    }
    for (const FieldPathRow& row : table->rows) {
      if (row.ignored()) continue;
      const std::string mnemonic(row.mnemonics.substr(0, row.mnemonics.find('|')));
      const int32_t number = row.match == FieldMatch::exact_mnemonic ? -1 : row.field_number;
      EXPECT_EQ(InsertRecordTxtField(type, idc, number, mnemonic.c_str(), "1"), type == 1 ? 1 : idc)
          << mnemonic << ": " << last_error();
    }
  }
  EXPECT_EQ(abstract_elements(state().xml_package_document->document_element()), std::set<std::string>());
}

// The content summary must list a record: the Type-1 alone lacks only that,
// and validates once the transaction holds a record.
TEST_F(XmlSchema, ANewTransactionWithItsType1FieldsValidates) {
  set_type1_fields();
  const std::string file = save("alone.xml");
  const std::vector<test::SchemaError> alone = test::schema_errors(file);
  ASSERT_EQ(alone.size(), 1u) << test::schema_complaints(file);
  EXPECT_EQ(alone[0].element, "biom:TransactionContentSummary");
  EXPECT_NE(alone[0].message.find("ContentRecordSummary"), std::string::npos) << alone[0].message;
  ASSERT_GE(InsertRecordTxtField(2, -1, 0, "", ""), 0) << last_error();
  EXPECT_EQ(test::schema_complaints(save("new.xml")), "");
}

TEST_F(XmlSchema, ATypicalTransactionValidatesAsMadeAndAfterALoadAndASave) {
  build_typical_transaction();
  const std::string made = save("made.xml");
  EXPECT_EQ(test::schema_complaints(made), "");
  ASSERT_EQ(ReadNISTFromFile(made.c_str()), 1) << last_error();
  EXPECT_EQ(test::schema_complaints(save("saved.xml")), "");
}

// The fields of a tattoo, each in the element the schemas give it.
void set_tattoo_fields(int32_t idc) {
  set_field(10, idc, 4, "SRC", "WI013415Y");
  set_field(10, idc, 5, "PHD", "2024-03-01");
  set_field(10, idc, 8, "SLC", "1");
  set_field(10, idc, 9, "THPS", "1");
  set_field(10, idc, 10, "TVPS", "1");
  set_field(10, idc, 12, "CSP", "YCC");
  set_field(10, idc, 30, "DMM", "CONTROLLED");
  set_field(10, idc, 39, "T10", "3");
  set_field(10, idc, 40, "SMT", "TAT R ARM");
  set_field(10, idc, 41, "SMS_HGT", "12");
  set_field(10, idc, 41, "SMS_WID", "7");
  set_field(10, idc, 42, "SMD_SMI", "TATTOO");
  set_field(10, idc, 42, "SMD_TAC", "HUMAN");
  set_field(10, idc, 42, "SMD_TSC", "MFACE");
  set_field(10, idc, 42, "SMD_TDS", "A face with a beard");
  set_field(10, idc, 43, "COL_TC1", "BLACK");
  set_field(10, idc, 994, "EFR", "tattoo.jpg");
}

// A tattoo's image goes below biom:PhysicalFeatureImage, whether its image
// category is set before its image and fields or after them, and the
// package validates as made and after a load and a save.
TEST_F(XmlSchema, ATattooRecordValidatesWhetherItsCategoryIsSetFirstOrLast) {
  set_type1_fields();
  const std::string image = jpeg_face(48, 64);
  const int32_t first = InsertRecordTxtField(10, -1, 3, "IMT", "TATTOO");
  ASSERT_GE(first, 0) << last_error();
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(10, first, reinterpret_cast<const uint8_t*>(image.data()),
                                              static_cast<int32_t>(image.size()), "JPEGB", -1, 0, 0),
            first)
      << last_error();
  set_tattoo_fields(first);
  const int32_t last = insert_image(10, image, "JPEGB");
  set_tattoo_fields(last);
  set_field(10, last, 3, "IMT", "TATTOO");

  const std::string made = save("tattoo.xml");
  EXPECT_EQ(test::schema_complaints(made), "");
  ASSERT_EQ(ReadNISTFromFile(made.c_str()), 1) << last_error();
  for (const int32_t idc : {first, last}) {
    EXPECT_EQ(test::field_text(10, idc, 3), "TATTOO");
    EXPECT_EQ(test::field_text(10, idc, 40), "TAT R ARM");
    EXPECT_EQ(test::field_text(10, idc, 42), "TATTOO, HUMAN, MFACE, A face with a beard");
    EXPECT_EQ(test::field_text(10, idc, 994), "tattoo.jpg");
    EXPECT_EQ(test::binary_field(10, idc), image);
  }
  EXPECT_EQ(test::schema_complaints(save("saved.xml")), "");
}

}  // namespace
}  // namespace plavex
