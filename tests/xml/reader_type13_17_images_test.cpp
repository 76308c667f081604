// Images of Types 10, 13, 15, 16 and 17 read from the XML encoding decode to the
// same pixels as the traditional records their payloads were taken from:
// WSQ, JPEG, PNG and JPEG 2000 payloads of the NIST reference files, each
// placed in a record of every one of these types.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "plavex.h"
#include "support/nist_builder.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "platform/base64.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

struct Source {
  const char* name;
  const char* file;  // below the shared test data
  int record_type;
  int idc;
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

constexpr Source kSources[] = {
    {"Wsq", "ansi/type-13-tip-eji-wsq.an2", 13, 1},
    {"Jpeg", "ansi/rec01_rec02_rec16.nst.an2", 16, 1},
    {"Png", "ansi/type-17-iris.an2", 17, 1},
    {"Jpeg2000", "ansi/type-15-palms.an2", 15, 2},
};

// What a traditional record gives: its payload, the fields the decoder reads
// and its decoded planes.
struct Decoded {
  std::string payload;
  std::string width_text, height_text, compression;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> planes;
};

std::string field(int type, int idc, int number) {
  const char* value = ReadRecordTxtField(type, idc, number, nullptr);
  return value ? std::string(value) : std::string();
}

// Decodes the record's image, into `out`; false when there is none.
bool decode_image(int type, int idc, Decoded& out) {
  uint8_t* planes = nullptr;
  if (CreateImageFromRecordBinaryField(type, idc, &out.width, &out.height, &planes) != 1) return false;
  out.planes.assign(planes, planes + 3 * static_cast<size_t>(out.width) * out.height);
  return out.width > 0 && out.height > 0;
}

// The image element of each type, as the XML editor writes it.
std::string image_element(int type) {
  switch (type) {
    case 10:
      return "biom:FaceImage";
    case 13:
      return "biom:FrictionRidgeImage";
    case 15:
      return "biom:PalmprintImage";
    case 16:
      return "biom:TestImage";
    default:
      return "biom:IrisImage";
  }
}

std::string record_element(int type) {
  switch (type) {
    case 10:
      return "itl:PackageFacialAndSMTImageRecord";
    case 13:
      return "itl:PackageLatentImageRecord";
    case 15:
      return "itl:PackagePalmprintImageRecord";
    case 16:
      return "itl:PackageUserDefinedTestingImageRecord";
    default:
      return "itl:PackageIrisImageRecord";
  }
}

class XmlImages : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// The payload goes into one record of each type, all in one package.
TEST_P(XmlImages, DecodeAsTheTraditionalRecord) {
  const Source& source = GetParam();
  Decoded traditional;
  const std::string path = test::testdata(source.file);
  ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << path;
  const auto* data = ReadRecordBinaryField(source.record_type, source.idc);
  ASSERT_NE(data, nullptr);
  traditional.payload.assign(reinterpret_cast<const char*>(data), ReadSizeOfRecordBinaryField(source.record_type, source.idc));
  traditional.width_text = field(source.record_type, source.idc, 6);
  traditional.height_text = field(source.record_type, source.idc, 7);
  traditional.compression = field(source.record_type, source.idc, 11);
  ASSERT_TRUE(decode_image(source.record_type, source.idc, traditional));

  constexpr int kTypes[] = {10, 13, 15, 16, 17};
  const std::string base64 =
      encode_base64({reinterpret_cast<const uint8_t*>(traditional.payload.data()), traditional.payload.size()}, 76);
  std::vector<std::pair<int, std::string>> summary;
  std::vector<std::string> records;
  for (int type : kTypes) {
    const std::string image = image_element(type) + "/";
    test::Leaves leaves = test::record_head(type, std::to_string(type));
    leaves.push_back({image + "nc:BinaryBase64Object", "\n" + base64 + "\n"});
    leaves.push_back({image + "biom:ImageHorizontalLineLengthPixelQuantity", traditional.width_text});
    leaves.push_back({image + "biom:ImageVerticalLineLengthPixelQuantity", traditional.height_text});
    leaves.push_back({image + "biom:ImageCompressionAlgorithmText", traditional.compression});
    summary.emplace_back(type, std::to_string(type));
    records.push_back(test::record_element(record_element(type), leaves));
  }
  ASSERT_EQ(test::load_xml(test::package_of(summary, records)), 1);

  for (int type : kTypes) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    ASSERT_EQ(ReadSizeOfRecordBinaryField(type, type), static_cast<int32_t>(traditional.payload.size()));
    EXPECT_EQ(std::memcmp(ReadRecordBinaryField(type, type), traditional.payload.data(), traditional.payload.size()), 0);
    EXPECT_EQ(field(type, type, 11), traditional.compression);
    Decoded xml;
    ASSERT_TRUE(decode_image(type, type, xml));
    EXPECT_EQ(xml.width, traditional.width);
    EXPECT_EQ(xml.height, traditional.height);
    EXPECT_TRUE(xml.planes == traditional.planes);
  }
}

INSTANTIATE_TEST_SUITE_P(Payloads, XmlImages, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plavex
