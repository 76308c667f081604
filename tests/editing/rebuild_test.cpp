// Real transactions rebuilt through the interface: every record of Types 3
// to 22, 98 and 99 of a reference file goes into a new transaction (its
// binary data with its compression, then its text or header fields), which
// is saved and loaded again. Each field and the binary data must read back byte for
// byte, and each image must decode to the same pixels as the original.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/binary_headers.h"
#include "core/code_names.h"
#include "edit_fixtures.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The types whose images the image export hands out.
bool has_image(int type) { return (type >= 3 && type <= 8) || type == 10 || (type >= 13 && type <= 17) || type == 99; }
bool rebuilt_type(int type) { return (type >= 3 && type <= 22) || type == 98 || type == 99; }
// Records that hold no binary data: the text insert makes them, with their first field.
bool made_by_text_insert(int type) { return type == 9 || type == 18 || type == 98; }
// The image records a Type-9 record takes its IDC from.
bool minutiae_image_type(int type) { return type == 4 || type == 13 || type == 14 || type == 15 || type == 19; }
int idc_of(const NistRecord& record) { return std::stoi("0" + record.cnt_idc); }

uint32_t big_endian(const Bytes& bytes, int offset, int size) {
  uint32_t value = 0;
  for (int k = 0; k < size; ++k) value = value << 8 | static_cast<uint8_t>(bytes[offset + k]);
  return value;
}

// A header field's value as its setter takes it.
std::string setter_value(const HeaderField& field, const Bytes& header) {
  std::string value;
  for (int k = 0; k < field.size; ++k) {
    const auto byte = static_cast<uint8_t>(header[field.offset + k]);
    switch (field.form) {
      case HeaderForm::finger_positions: value += (k ? "," : "") + std::to_string(byte); break;
      case HeaderForm::digits: value += static_cast<char>(byte + '0'); break;  // one character per byte
      default: return std::to_string(big_endian(header, field.offset, field.size));
    }
  }
  return value;
}

// Types 3 to 8: the data with the header's compression code and size, then
// every header field through its setter. Returns the new IDC.
int32_t rebuild_binary(const NistRecord& record) {
  const BinaryHeaderLayout& layout = *binary_header_layout(record.type);
  const Bytes header = record.bytes.substr(0, layout.header_size);
  const Bytes data = record.bytes.substr(layout.header_size);
  int32_t code = 0, width = 0, height = 0;
  for (const HeaderField& field : layout.fields) {
    const auto value = static_cast<int32_t>(big_endian(header, field.offset, field.size));
    if (field.built == BuiltValue::compression) code = value;
    if (field.built == BuiltValue::width) width = value;
    if (field.built == BuiltValue::height) height = value;
  }
  // Some records lay out another header (older Type-7 records): the byte
  // read as the compression code is image data, so the size is not probed.
  SetPlavexTryToDecodeBinaryField(0);
  const int32_t idc = insert_binary(record.type, -1, data, nullptr, code, width, height);
  EXPECT_EQ(last_error(), kOK);
  for (const HeaderField& field : layout.fields) {
    if (field.built == BuiltValue::idc) continue;
    const std::string value = setter_value(field, header);
    EXPECT_EQ(InsertRecordTxtField(record.type, idc, field.row, nullptr, value.c_str()), 1) << field.name << last_error();
  }
  return idc;
}

// Tagged records: the binary data with its compression label, then every
// text field the record holds, in file order. Type-9 records take the IDC
// of their rebuilt image record.
int32_t rebuild_tagged(const NistRecord& record, int32_t image_idc) {
  const NistField* data = record.field(999);
  int32_t idc = image_idc;
  if (!made_by_text_insert(record.type)) {
    // Field 11 of some types is no compression label (Type-99 has none):
    // such data goes in without its size probed.
    const NistField* field11 = record.field(11);
    const std::string label = field11 ? field11->value : "";
    if (!compression_code_of_text(label)) SetPlavexTryToDecodeBinaryField(0);
    idc = data ? insert_binary(record.type, -1, data->value, label.c_str(), -1)
               : InsertRecordBinaryFieldFromMemory(record.type, -1, nullptr, 0, nullptr, -1, 0, 0);
    EXPECT_EQ(last_error(), kOK);
  }
  for (const NistField& field : record.fields) {
    if (field.number < 3 || field.number > 998) continue;
    const int32_t result = InsertRecordTxtField(record.type, idc, field.number, nullptr, field.value.c_str());
    EXPECT_EQ(last_error(), kOK) << field.tag;
    if (idc == -1) idc = result;  // made by its first field
    EXPECT_EQ(result, data ? 1 : idc) << field.tag;
  }
  return idc;
}

void expect_same_record(const NistRecord& original, const NistRecord& rebuilt) {
  if (original.binary()) {
    // Everything but the IDC byte.
    EXPECT_EQ(rebuilt.bytes.size(), original.bytes.size());
    EXPECT_EQ(rebuilt.bytes.substr(0, 4), original.bytes.substr(0, 4));
    EXPECT_EQ(rebuilt.bytes.substr(5), original.bytes.substr(5));
    return;
  }
  for (const NistField& field : original.fields) {
    if (field.number < 3) continue;
    const NistField* copy = rebuilt.field(field.number);
    ASSERT_NE(copy, nullptr) << field.tag;
    EXPECT_EQ(copy->value, field.value) << field.tag;
  }
  // Fields the builder writes besides them are empty.
  for (const NistField& field : rebuilt.fields)
    if (field.number > 2 && !original.field(field.number)) {
      EXPECT_EQ(field.value, "") << field.tag;
    }
}

class Rebuild : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
  }
  void TearDown() override {
    if (!saved_.empty()) fs::remove(saved_);
  }
  std::string saved_;
};

TEST_P(Rebuild, EveryRecordReadsBackByteForByteWithTheSamePixels) {
  const Bytes original = read_file(testdata(GetParam()));
  const NistTransaction source = read_nist(original);
  ASSERT_TRUE(source.ok()) << source.error;
  ASSERT_EQ(load_bytes(original), 1);
  std::vector<const NistRecord*> records;
  std::vector<std::optional<Image>> images;  // of the records the library finds by their IDC
  for (const NistRecord& record : source.records) {
    if (!rebuilt_type(record.type)) continue;
    const bool first = std::none_of(records.begin(), records.end(), [&](const NistRecord* other) {
      return other->type == record.type && idc_of(*other) == idc_of(record);
    });
    records.push_back(&record);
    images.push_back(first && has_image(record.type) ? std::optional(decoded_image(record.type, idc_of(record)))
                                                     : std::nullopt);
  }
  ASSERT_FALSE(records.empty());

  ASSERT_EQ(CreateNewNISTFile(), 1);
  std::vector<int32_t> idcs(records.size(), -1);
  std::map<int, int32_t> image_idcs;  // the IDC of an image record of Types 4, 13, 14, 15, 19: original -> rebuilt
  for (size_t i = 0; i < records.size(); ++i) {
    const NistRecord& record = *records[i];
    if (record.type == 9) continue;
    SCOPED_TRACE("Type-" + std::to_string(record.type) + " IDC " + record.cnt_idc);
    idcs[i] = record.binary() ? rebuild_binary(record) : rebuild_tagged(record, -1);
    if (minutiae_image_type(record.type)) image_idcs.emplace(idc_of(record), idcs[i]);
  }
  std::vector<int32_t> minutiae_idcs;
  for (size_t i = 0; i < records.size(); ++i) {
    const NistRecord& record = *records[i];
    if (record.type != 9) continue;
    SCOPED_TRACE("Type-9 IDC " + record.cnt_idc);
    // Linked to its image record, unless another Type-9 record took that IDC.
    const auto image = image_idcs.find(idc_of(record));
    const bool linked = image != image_idcs.end() &&
                        std::find(minutiae_idcs.begin(), minutiae_idcs.end(), image->second) == minutiae_idcs.end();
    idcs[i] = rebuild_tagged(record, linked ? image->second : -1);
    minutiae_idcs.push_back(idcs[i]);
  }

  saved_ = (fs::temp_directory_path() / ("plavex_rebuild_" + std::to_string(::getpid()) + ".an2")).string();
  ASSERT_EQ(WriteNISTToFile(saved_.c_str()), 1);
  ASSERT_EQ(ReadNISTFromFile(saved_.c_str()), 1);
  const NistTransaction rebuilt = read_nist(read_file(saved_));
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error;
  ASSERT_EQ(rebuilt.records.size(), records.size() + 1);
  for (const NistRecord& record : rebuilt.records) EXPECT_TRUE(record.len_exact()) << "Type-" << record.type;
  for (size_t i = 0; i < records.size(); ++i) {
    const NistRecord& record = *records[i];
    SCOPED_TRACE("Type-" + std::to_string(record.type) + " IDC " + record.cnt_idc + " rebuilt as " +
                 std::to_string(idcs[i]));
    const NistRecord* copy = rebuilt.find(record.type, idcs[i]);
    ASSERT_NE(copy, nullptr);
    expect_same_record(record, *copy);
    if (record.binary()) {
      EXPECT_EQ(binary_field(record.type, idcs[i]), record.bytes.substr(binary_header_layout(record.type)->header_size));
    } else if (const NistField* data = record.field(999)) {
      EXPECT_EQ(binary_field(record.type, idcs[i]), data->value);
    }
    if (images[i]) {
      EXPECT_TRUE(decoded_image(record.type, idcs[i]) == *images[i]) << "the pixels differ";
    }
  }
}

// The reference files with records of Types 3 to 14, but for the largest
// ones whose images repeat what the others hold (the ten-print cards, the
// slaps of Types 4 and 14 together, the large face): decoding their images
// twice would double the test's time under the sanitizers. Then every file
// with records of Types 15 to 22, 98 and 99 whose records can be told apart
// (not the one whose LEN is deliberately wrong).
INSTANTIATE_TEST_SUITE_P(Files, Rebuild,
                         ::testing::Values("ansi/type-10-14-17-piv-index-iris.an2", "ansi/type-10-branded-tattoo-mark.an2",
                                           "ansi/type-10-sap10.an2", "ansi/type-10-tattoo-zoom.an2",
                                           "ansi/type-13-14-latent-match.an2", "ansi/type-13-tip-eji-wsq.an2",
                                           "ansi/type-14-amp-nqm-utf8.an2", "ansi/type-14-tip-eji-wsq.an2", "ansi/type-3.an2",
                                           "ansi/type-4-slaps.an2", "ansi/type-5.an2", "ansi/type-6.an2",
                                           "ansi/type-7-latent.an2", "ansi/type-8-sig-fax.an2", "ansi/type-8-sig-raw.an2",
                                           "ansi/type-8-sig.an2", "ansi/type-9-10-14.an2", "ansi/type-9-13-9-14-m1.an2",
                                           "ansi/type-9-13-m1.an2", "ansi/type-9-13-std.an2", "ansi/type-9-14-m1.an2",
                                           "ansi/type-9-14-std.an2", "ansi/type-9-4-iafis.an2",
                                           "ansi/rec01_rec02_rec16.nst.an2", "ansi/type-15-palms.an2", "ansi/type-17-iris.an2",
                                           "biocts/an2011-pass-all-supported-types.an2",
                                           "biocts/an2011-pass-type-15-mandatory-only.an2",
                                           "biocts/an2011-pass-type-17-left-isf7-max.an2",
                                           "biocts/an2011-pass-type-18-FSA.an2",
                                           "biocts/an2013-pass-all-supported-types.an2", "nbis/valid1.11.an2",
                                           "nbis/valid1.13.an2"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test::test_name(info.param); });

}  // namespace
}  // namespace plavex
