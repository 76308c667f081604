// Image payloads of Types 19, 20 and 22 read from the XML encoding: real WSQ,
// JPEG, JPEG 2000 and PNG data decode to the same pixels as the traditional
// records they were made from. The image exports refuse these types; their
// decoders serve the Type-9 composition, so the bitmaps are checked directly.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "core/state.h"
#include "imaging/decoders.h"
#include "plavex.h"
#include "support/nist_builder.h"
#include "support/reference_payloads.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "platform/base64.h"

namespace plavex {
namespace {

using test::ReferencePayload;

// One record type whose image payload is tested: its type number, the record element that wraps it
// in the package, and the image element below which the payload and its dimensions sit.
struct ImageType {
  int record_type;
  const char* record_element;
  const char* image_element;
};

// Type 22 is left out because its payload is not decoded; its own test compares bytes instead.
constexpr ImageType kImageTypes[] = {
    {19, "itl:PackagePlantarImageRecord", "biom:PlantarImage"},
    {20, "itl:PackageSourceRepresentationRecord", "biom:SourceImage"},
};

// Turns the payload bytes into base64 text for an nc:BinaryBase64Object, passing 76 to
// encode_base64 as its line argument.
std::string base64_lines(const test::Bytes& data) {
  return encode_base64(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 76);
}

// Reads a traditional binary transaction held in memory; the tests expect 1 from it. The size is
// narrowed to the int32_t the call takes.
int32_t load_traditional(const test::Bytes& transaction) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(transaction.data()),
                            static_cast<int32_t>(transaction.size()));
}

// The decoded image of the type's first record.
Bitmap decoded_image(int record_type) {
  // EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(decode_images_of_type(record_type));
  return record_at(record_type, 0).bitmap();
}

int32_t load_xml_type22(const ReferencePayload& payload) {
  const std::string detail = "biom:NonPhotographicImageryDetail/";
  test::Leaves leaves = test::record_head(22, "1");
  // The base64 text is wrapped in newlines; the size check in the test then shows that they do not
  // reach the payload.
  leaves.emplace_back(detail + "nc:BinaryBase64Object", "\n" + base64_lines(payload.data) + "\n");
  return test::load_xml(test::package_of({{22, "1"}}, {test::record_element("itl:PackageNonPhotographicImageryRecord", leaves)}));
}

// Each parameter is the name of a reference compression from test::kReferenceCompressions; it
// selects a payload with its width, height and compression text.
class ImagePayloads : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    payload_ = test::reference_payload(GetParam());
    // An empty payload means the reference files were not found; the message names the directory
    // they are looked for in.
    ASSERT_FALSE(payload_.data.empty()) << "reference files under " << test::testdata("ansi");
  }
  ReferencePayload payload_;
};

TEST_P(ImagePayloads, DecodeToThePixelsOfTheTraditionalRecords) {
  const ReferencePayload& payload = payload_;
  for (const ImageType& type : kImageTypes) {
    SCOPED_TRACE("Type-" + std::to_string(type.record_type));
    // The traditional record comes first: field 2 is the IDC "1", fields 6 and 7 are the width and
    // height, 11 is the compression, and 999 is the payload. Its bitmap is what the XML form must
    // match.
    ASSERT_EQ(load_traditional(test::transaction(
                  {{type.record_type, 1,
                    test::tagged_record(type.record_type, {{2, "1"},
                                                           {6, payload.width},
                                                           {7, payload.height},
                                                           {11, payload.compression},
                                                           {999, payload.data}})}})),
              1);
    const Bitmap expected = decoded_image(type.record_type);
    ASSERT_FALSE(expected.empty());

    // Leaves are slash-separated paths below the record element, each paired with its text.
    const std::string image = std::string(type.image_element) + "/";
    test::Leaves leaves = test::record_head(type.record_type, "1");
    leaves.insert(leaves.end(), {{image + "nc:BinaryBase64Object", "\n" + base64_lines(payload.data) + "\n"},
                                 {image + "biom:ImageHorizontalLineLengthPixelQuantity", payload.width},
                                 {image + "biom:ImageVerticalLineLengthPixelQuantity", payload.height},
                                 {image + "biom:ImageCompressionAlgorithmText", payload.compression}});
    ASSERT_EQ(test::load_xml(test::package_of({{type.record_type, "1"}},
                                              {test::record_element(type.record_element, leaves)})),
              1);
    // The base64 text must decode to exactly as many bytes as the original payload.
    ASSERT_EQ(ReadSizeOfRecordBinaryField(type.record_type, 1), static_cast<int32_t>(payload.data.size()));
    const Bitmap decoded = decoded_image(type.record_type);
    EXPECT_EQ(decoded.width(), expected.width());
    EXPECT_EQ(decoded.height(), expected.height());
    // The whole pixel buffers are compared, not only the dimensions.
    EXPECT_TRUE(decoded.data() == expected.data());
    // The exports hand out no image of these types.
    int32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    EXPECT_EQ(CreateImageFromRecordBinaryField(type.record_type, 1, &width, &height, &pixels), 0);
  }
}

// Type-22 images are not decoded; the payload is the same bytes.
TEST_P(ImagePayloads, Type22PayloadsAreTheBytesOfTheTraditionalRecords) {
  const ReferencePayload& payload = payload_;
  // The XML form is loaded first, and its bytes are copied out before the traditional load.
  ASSERT_EQ(load_xml_type22(payload), 1);
  ASSERT_EQ(ReadSizeOfRecordBinaryField(22, 1), static_cast<int32_t>(payload.data.size()));
  // This copy keeps the comparison from relying on the pointer after the next load.
  const test::Bytes from_xml(reinterpret_cast<const char*>(ReadRecordBinaryField(22, 1)), payload.data.size());
  ASSERT_EQ(load_traditional(test::transaction({{22, 1, test::tagged_record(22, {{2, "1"}, {999, payload.data}})}})),
            1);
  ASSERT_EQ(ReadSizeOfRecordBinaryField(22, 1), static_cast<int32_t>(payload.data.size()));
  EXPECT_TRUE(test::Bytes(reinterpret_cast<const char*>(ReadRecordBinaryField(22, 1)), payload.data.size()) ==
              from_xml);
  EXPECT_FALSE(decode_images_of_type(22));
}

// Each test is named after its compression, so a failure shows which payload it was.
INSTANTIATE_TEST_SUITE_P(Payloads, ImagePayloads, ::testing::ValuesIn(test::kReferenceCompressions),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace plavex
