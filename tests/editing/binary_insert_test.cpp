// InsertRecordBinaryFieldFromMemory / FromFile and the binary records of
// Types 3 to 8: the size probe, the compression named both ways, the header
// builders and setters, and refusals that leave every byte as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "support/lossless_jpeg.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Small sizes that differ per format, so the width and height a probe writes show which decoder
// produced them.
constexpr int kWsqWidth = 64, kWsqHeight = 48;
constexpr int kJpegWidth = 40, kJpegHeight = 30;
constexpr int kPngWidth = 33, kPngHeight = 21;
constexpr int kJp2Width = 25, kJp2Height = 17;
constexpr int kLosslessWidth = 29, kLosslessHeight = 13;

// garbage is bytes no decoder accepts; it tests what is written when the probe finds no size.
enum class Data { wsq, jpeg, png, jp2, lossless_jpeg, garbage };

// A uniform single-component image of grey level 100, run through the lossless JPEG encoder and
// copied into Bytes.
Bytes lossless_jpeg_image(int width, int height) {
  const std::vector<uint8_t> gray(static_cast<size_t>(width) * height, 100);
  const std::vector<uint8_t> stream = encode_lossless_jpeg(lossless_image_of(gray, width, height, 1));
  return Bytes(stream.begin(), stream.end());
}

// Each image is built once, on the first call, and returned by reference. Every later call
// therefore compares against the same bytes that were inserted. Data::garbage leaves the switch
// and takes the final return.
const Bytes& image_data(Data kind) {
  static const Bytes wsq = wsq_image(kWsqWidth, kWsqHeight);
  static const Bytes jpeg = jpeg_image(kJpegWidth, kJpegHeight);
  static const Bytes png = png_image(kPngWidth, kPngHeight);
  static const Bytes jp2 = jp2_image(kJp2Width, kJp2Height);
  static const Bytes lossless_jpeg = lossless_jpeg_image(kLosslessWidth, kLosslessHeight);
  static const Bytes garbage = "not an image at all";
  switch (kind) {
    case Data::wsq: return wsq;
    case Data::jpeg: return jpeg;
    case Data::png: return png;
    case Data::jp2: return jp2;
    case Data::lossless_jpeg: return lossless_jpeg;
    case Data::garbage: break;
  }
  return garbage;
}

// Defaults to IDC -1 and a size of 0 by 0; the tests compare its result with the IDC of the record
// it adds.
int32_t insert(int type, Data kind, const char* name, int32_t code, int32_t width = 0, int32_t height = 0,
               int32_t idc = -1) {
  return insert_binary(type, idc, image_data(kind), name, code, width, height);
}

// at() throws on an offset past the end instead of reading beyond it. The cast makes bytes above
// 127 compare as 128 to 255.
uint8_t byte_at(const Bytes& bytes, size_t offset) { return static_cast<uint8_t>(bytes.at(offset)); }

class BinaryInsert : public EditTest {};

TEST_F(BinaryInsert, TheImageGivesTheSizeAndTheCompressionIsNamedBothWays) {
  ASSERT_FALSE(image_data(Data::wsq).empty());
  ASSERT_FALSE(image_data(Data::jp2).empty());
  // gca is what Type-4 field 8 must read and cga what Type-10 field 11 must read. probe is handed
  // to SetPlavexTryToDecodeBinaryField before each insert.
  struct Case {
    std::string what;
    Data data;
    const char* name;
    int32_t code;
    int probe;
    int32_t width, height;        // given
    std::string gca, cga;         // written: Type-4 header code, Type-10 label
    int32_t hll, vll;             // written
  };
  // Example: the last case passes code 1 with label "JPEGB". The header gets GCA 1 and the size of
  // the WSQ image, while the Type-10 label stays "JPEGB". Garbage data under JP2 writes 0 by 0,
  // whereas garbage under JPEGB, PNG or NONE keeps 500 by 600.
  const Case cases[] = {
      {"WSQ by label", Data::wsq, "WSQ20", -1, 1, 0, 0, "1", "WSQ20", kWsqWidth, kWsqHeight},
      {"WSQ by code", Data::wsq, nullptr, 1, 1, 0, 0, "1", "WSQ20", kWsqWidth, kWsqHeight},
      {"WSQ by the older label", Data::wsq, "WSQ", -1, 1, 0, 0, "1", "WSQ", kWsqWidth, kWsqHeight},
      {"JPEG", Data::jpeg, "JPEGB", -1, 1, 0, 0, "2", "JPEGB", kJpegWidth, kJpegHeight},
      {"JPEG by code", Data::jpeg, nullptr, 2, 1, 0, 0, "2", "JPEGB", kJpegWidth, kJpegHeight},
      {"PNG", Data::png, "PNG", -1, 1, 0, 0, "6", "PNG", kPngWidth, kPngHeight},
      {"JPEG 2000", Data::jp2, "JP2", -1, 1, 0, 0, "4", "JP2", kJp2Width, kJp2Height},
      {"lossless JPEG 2000 by code", Data::jp2, "", 5, 1, 0, 0, "5", "JP2L", kJp2Width, kJp2Height},
      {"lossless JPEG", Data::lossless_jpeg, "JPEGL", -1, 1, 0, 0, "3", "JPEGL", kLosslessWidth, kLosslessHeight},
      {"lossless JPEG by code", Data::lossless_jpeg, nullptr, 3, 1, 0, 0, "3", "JPEGL", kLosslessWidth, kLosslessHeight},
      {"lossless JPEG named JPEGB", Data::lossless_jpeg, "JPEGB", -1, 1, 0, 0, "2", "JPEGB", kLosslessWidth, kLosslessHeight},
      {"JPEG that does not load keeps the caller's size", Data::garbage, "JPEGB", -1, 1, 500, 600, "2", "JPEGB", 500, 600},
      {"PNG that does not load keeps the caller's size", Data::garbage, "PNG", -1, 1, 500, 600, "6", "PNG", 500, 600},
      {"JPEG 2000 that does not decode gives 0", Data::garbage, "JP2", -1, 1, 500, 600, "4", "JP2", 0, 0},
      {"no compression keeps the caller's size", Data::garbage, "NONE", -1, 1, 500, 600, "0", "NONE", 500, 600},
      {"no compression by code", Data::garbage, nullptr, 0, 1, 500, 600, "0", "NONE", 500, 600},
      {"probe off: no size at all", Data::wsq, "WSQ20", -1, 0, 500, 600, "1", "WSQ20", 0, 0},
      {"the code steers the probe, the label is kept", Data::wsq, "JPEGB", 1, 1, 0, 0, "1", "JPEGB", kWsqWidth, kWsqHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new file for each case, so the Type-4 record gets IDC 0 and the Type-10 record gets IDC 1.
    ASSERT_EQ(CreateNewNISTFile(), 1);
    SetPlavexTryToDecodeBinaryField(c.probe);
    ASSERT_EQ(insert(4, c.data, c.name, c.code, c.width, c.height), 0) << last_error();
    EXPECT_EQ(last_error(), kOK);
    // Set again because a probe of 0 lasts for one edit only (see
    // TurningTheProbeOffLastsForOneEdit).
    SetPlavexTryToDecodeBinaryField(c.probe);
    ASSERT_EQ(insert(10, c.data, c.name, c.code, c.width, c.height), 1) << last_error();
    EXPECT_EQ(last_error(), kOK);
    EXPECT_EQ(field_text(4, 0, 8), c.gca);
    EXPECT_EQ(field_text(10, 1, 11), c.cga);
    // The fixed-header record and the tagged record must agree on size and carry the image bytes
    // unchanged.
    for (const auto& [type, idc] : {std::pair{4, 0}, std::pair{10, 1}}) {
      EXPECT_EQ(field_text(type, idc, 6), std::to_string(c.hll));
      EXPECT_EQ(field_text(type, idc, 7), std::to_string(c.vll));
      EXPECT_EQ(binary_field(type, idc), image_data(c.data));
    }
    read_back();
  }
}

// For Types 5, 6 and 8 the 500 by 600 given by the caller is written even with the probe on and
// decodable WSQ data.
TEST_F(BinaryInsert, BiLevelImagesAndSignaturesKeepTheCallersSize) {
  for (const int probe : {1, 0})
    for (const int type : {5, 6, 8}) {
      SCOPED_TRACE("Type-" + std::to_string(type) + " probe " + std::to_string(probe));
      SetPlavexTryToDecodeBinaryField(probe);
      const int32_t idc = insert(type, Data::wsq, "WSQ20", -1, 500, 600);
      EXPECT_EQ(last_error(), kOK);
      EXPECT_EQ(field_text(type, idc, 6), "500");
      EXPECT_EQ(field_text(type, idc, 7), "600");
    }
}

// The first insert, with the probe off, writes width 0. The second insert has the probe back on
// and writes the WSQ width.
TEST_F(BinaryInsert, TurningTheProbeOffLastsForOneEdit) {
  SetPlavexTryToDecodeBinaryField(0);
  const int32_t first = insert(4, Data::wsq, "WSQ20", -1);
  const int32_t second = insert(4, Data::wsq, "WSQ20", -1);
  EXPECT_EQ(field_text(4, first, 6), "0");
  EXPECT_EQ(field_text(4, second, 6), std::to_string(kWsqWidth));
}

TEST_F(BinaryInsert, RefusalsLeaveEveryByteAsItWas) {
  ASSERT_EQ(insert(4, Data::wsq, "WSQ20", -1), 0);
  ASSERT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "x"), 1);
  // Snapshot taken after one Type-4 and one Type-2 record. Each refusal below must leave these
  // bytes exactly as they are.
  const Bytes before = transaction_bytes();
  const Bytes& wsq = image_data(Data::wsq);
  const auto* bytes = reinterpret_cast<const uint8_t*>(wsq.data());
  const std::string unknown = "Error: grayscale compression algorithm is unknown";
  const std::string bad_size = " cannot be read: give a size of 0 or more.\nUnable to Insert Binary Field";
  struct Case {
    std::string what;
    int type;
    const uint8_t* data;
    int32_t size;
    const char* name;
    int32_t code;
    int32_t width, height;
    std::string message;
  };
  const int32_t size = static_cast<int32_t>(wsq.size());
  // The type check comes first: Type-1 with the unknown "wsq20" reports the type, not the
  // compression. Type-98 reports the type even with no data or an unknown label. A size below 0 is
  // refused before the compression is looked at. Width 70000 exceeds HLL's 16 bits. With no label
  // and code -1, Type-6 reaches the BCA byte check with -1. \x1D and \x1C are the GS and FS
  // separators.
  const Case cases[] = {
      {"Type-1", 1, bytes, size, "WSQ20", -1, 0, 0, "Error: Type-1 cannot contain binary data field"},
      {"Type-2", 2, bytes, size, "WSQ20", -1, 0, 0, "Error: Type-2 cannot contain binary data field"},
      {"Type-18", 18, bytes, size, "WSQ20", -1, 0, 0, "Error: Type-18 cannot contain binary data field"},
      {"Type-98", 98, nullptr, 0, nullptr, -1, 0, 0, "Error: Type-98 cannot contain binary data field"},
      {"Type-18 without data", 18, nullptr, 0, nullptr, -1, 0, 0, "Error: Type-18 cannot contain binary data field"},
      {"Type-98 without a known compression", 98, bytes, size, "wsq20", -1, 0, 0,
       "Error: Type-98 cannot contain binary data field"},
      {"Type-23", 23, bytes, size, "WSQ20", -1, 0, 0, "Error: Type-23 record is not supported"},
      {"Type-0", 0, bytes, size, "WSQ20", -1, 0, 0, "Error: Type-0 record is not supported"},
      {"Type-1 with an unknown compression: the refusal is the last error", 1, bytes, size, "wsq20", -1, 0, 0,
       "Error: Type-1 cannot contain binary data field"},
      {"data of negative size", 4, bytes, -5, "WSQ20", -1, 0, 0, "Error: binary data of size -5" + bad_size},
      {"Type-15 data of negative size", 15, bytes, -1, "WSQ20", -1, 0, 0, "Error: binary data of size -1" + bad_size},
      {"Type-99 data of a negative size beyond what it holds", 99, bytes, INT32_MIN, "NONE", -1, 0, 0,
       "Error: binary data of size " + std::to_string(INT32_MIN) + bad_size},
      {"a label in the wrong case is unknown", 4, bytes, size, "wsq20", -1, 0, 0, unknown},
      {"no compression at all", 10, bytes, size, nullptr, -1, 0, 0, unknown},
      {"an unknown code", 14, bytes, size, "WSQ20", 9, 0, 0, unknown},
      {"a width beyond 16 bits", 4, bytes, size, "NONE", -1, 70000, 10, 
       "Error: Type-4 record value 70000 does not fit its header field HLL (a number from 0 to 65535).\nUnable to Insert Type4 Record"},
      {"a negative height", 5, bytes, size, "NONE", -1, 10, -1,
       "Error: Type-5 record value -1 does not fit its header field VLL (a number from 0 to 65535).\nUnable to Insert Type5 Record"},
      {"a code beyond a byte", 5, bytes, size, nullptr, 300, 1, 1,
       "Error: Type-5 record value 300 does not fit its header field BCA (a number from 0 to 255).\nUnable to Insert Type5 Record"},
      {"bi-level data without any compression", 6, bytes, size, nullptr, -1, 1, 1,
       "Error: Type-6 record value -1 does not fit its header field BCA (a number from 0 to 255).\nUnable to Insert Type6 Record"},
      {"a label that would end its field", 10, bytes, size, "WSQ20\x1D", 1, 0, 0,
       "Error: the value holds a GS or FS separator, which would end its field or record early.\nUnable to Insert Field"},
      {"a label that would end its record", 19, bytes, size, "WSQ20\x1C", 1, 0, 0,
       "Error: the value holds a GS or FS separator, which would end its field or record early.\nUnable to Insert Field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(c.type, -1, c.data, c.size, c.name, c.code, c.width, c.height), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(transaction_bytes(), before);
  }
}

TEST_F(BinaryInsert, AnIdcBeyondAByteIsRefusedForTheHeaderButNotForTaggedRecords) {
  // The Type-2 record with IDC 255 makes 256 the next IDC. The one-byte IDC of a Type-4 header
  // cannot hold 256, but a tagged Type-14 record can.
  ASSERT_EQ(load_bytes(transaction({{2, 255, tagged_record(2, {{2, "255"}})}})), 1);
  const Bytes before = transaction_bytes();
  EXPECT_EQ(insert(4, Data::wsq, "WSQ20", -1), 0);
  EXPECT_EQ(last_error(),
            "Error: Type-4 record value 256 does not fit its header field IDC (a number from 0 to 255).\nUnable to Insert "
            "Type4 Record");
  EXPECT_EQ(transaction_bytes(), before);
  EXPECT_EQ(insert(14, Data::wsq, "WSQ20", -1), 256);
  EXPECT_EQ(field_text(14, 256, 2), "256");
}

TEST_F(BinaryInsert, EveryFixedHeaderGetsItsLayout) {
  using B = std::vector<int>;
  // Bytes 4 onwards: the IDC, then every field. Width 300 (1, 44), height
  // 20, compression code 3 (Type-8 carries none).
  const B fingerprint = {29, 0, 255, 255, 255, 255, 255, 1, 1, 44, 0, 20, 3};
  // Type-7 has no IDC-adjacent finger fields: 23 zero bytes for IMT, IMD, PCN and IMR, then HLL
  // 300 as 1,44 (1*256+44), VLL as 0,20, then code 3.
  B latent(23, 0);  // IMT, IMD, PCN, IMR
  latent.insert(latent.end(), {1, 44, 0, 20, 3});
  // Type-8 carries three bytes before HLL and VLL and has no compression code.
  const B signature = {0, 0, 0, 1, 44, 0, 20};
  struct Case {
    int type;
    B header;
  };
  const Case cases[] = {{3, fingerprint}, {4, fingerprint}, {5, fingerprint}, {6, fingerprint}, {7, latent}, {8, signature}};
  const Bytes data = "image bytes";
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    // The loop inserts Types 3 to 8 in order into one transaction, so each gets the next IDC, 0 to
    // 5.
    const int32_t idc = c.type - 3;
    ASSERT_EQ(insert_binary(c.type, -1, data, nullptr, 3, 300, 20), idc);
    const Bytes record = record_bytes(c.type, idc);
    // Four LEN bytes plus the IDC byte, the header and the data. For Type-8 that is 5 + 7 + 11 =
    // 23.
    ASSERT_EQ(record.size(), 5 + c.header.size() + data.size());
    // The first four bytes hold the whole record length, big-endian.
    EXPECT_EQ(record.substr(0, 4), be(static_cast<uint32_t>(record.size()), 4));
    EXPECT_EQ(byte_at(record, 4), idc);
    for (size_t k = 0; k < c.header.size(); ++k) EXPECT_EQ(byte_at(record, 5 + k), c.header[k]) << "byte " << 5 + k;
    EXPECT_EQ(record.substr(5 + c.header.size()), data);
    EXPECT_EQ(binary_field(c.type, idc), data);
  }
  read_back();
}

TEST_F(BinaryInsert, NewRecordsTakeTheNextIdcAndAListedOneIsReplacedWhereItStands) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  // A Type-4 record with IDC 1 holding the 8 bytes "old data", followed by a Type-2 record with
  // IDC 2.
  ASSERT_EQ(load_bytes(transaction({{4, 1, fixed_header_record(1, 0, fgp, 1, 2, 2, 0, "old data")},
                                    {2, 2, tagged_record(2, {{2, "2"}, {3, "after"}})}})),
            1);
  const Bytes type2_before = record_bytes(2, 2);
  // -1 takes the next IDC after the highest, which is 3. IDC 7 is carried by no record, so it is
  // also treated as new and takes the next IDC, 4, rather than 7.
  for (const int32_t given : {-1, 7}) {
    const int32_t expected = given == -1 ? 3 : 4;
    EXPECT_EQ(insert_binary(4, given, "new", "NONE", -1, 1, 1), expected);
    EXPECT_EQ(byte_at(record_bytes(4, expected), 4), expected);
  }
  const size_t length = transaction_bytes().size();
  const Bytes type1_now = read_nist(transaction_bytes()).type1().bytes;

  const Bytes longer(100, 'L');
  EXPECT_EQ(insert_binary(4, 1, longer, "NONE", -1, 9, 9), 1);
  // Replacing IDC 1 swaps its 8 data bytes for 100, so the transaction grows by 92. The record
  // count is unchanged, so Type-1 stays byte for byte.
  EXPECT_EQ(transaction_bytes().size(), length + longer.size() - 8);
  EXPECT_EQ(read_nist(transaction_bytes()).type1().bytes, type1_now);  // CNT and LEN as they were
  EXPECT_EQ(binary_field(4, 1), longer);
  EXPECT_EQ(field_text(4, 1, 6), "9");
  EXPECT_EQ(record_bytes(2, 2), type2_before);
  const auto read = read_back();
  // The replaced record keeps its place right after Type-1, with CNT still showing IDC "01".
  EXPECT_EQ(read.records[1].type, 4);  // still first after Type-1
  EXPECT_EQ(read.records[1].cnt_idc, "01");
}

TEST_F(BinaryInsert, ABinaryRecordNeedsData) {
  // A header alone would read back without its values, its IDC among them.
  ASSERT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "x"), 0);
  const Bytes before = transaction_bytes();
  // The process id in the name keeps concurrent runs from sharing the file.
  const std::string empty_file = (fs::temp_directory_path() / ("plavex_empty_" + std::to_string(::getpid()))).string();
  write_file(empty_file, "");
  // No pointer is no data whatever its size; a pointer with size 0 is data
  // of no bytes, never read.
  const std::vector<uint8_t> one_byte(1);
  const uint8_t* past_the_end = one_byte.data() + 1;
  struct Case { int type; size_t header; bool from_file; const uint8_t* data; int32_t size; };
  // Types 3 to 6 report a header of 18 bytes, Type-7 33 and Type-8 12. A null pointer with size
  // 640 is still no data. Size -2 with a null pointer gets this header message, not the
  // negative-size one seen when a pointer is given. From a file, Types above 6 get a null name and
  // the others the empty file.
  for (const Case c : {Case{4, 18, false, nullptr, 0}, Case{7, 33, false, nullptr, 0}, Case{8, 12, true},
                       Case{3, 18, true}, Case{5, 18, false, past_the_end, 0}, Case{6, 18, false, nullptr, 640},
                       Case{7, 33, false, nullptr, -2}}) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " size " + std::to_string(c.size));
    const std::string type = std::to_string(c.type);
    EXPECT_EQ(c.from_file ? InsertRecordBinaryFieldFromFile(c.type, -1, c.type > 6 ? nullptr : empty_file.c_str())
                          : InsertRecordBinaryFieldFromMemory(c.type, -1, c.data, c.size, "WSQ20", 1, 640, 480),
              0);
    EXPECT_EQ(last_error(), "Error: Type-" + type + " record header size <= " + std::to_string(c.header) +
                                " bytes\nUnable to Insert Type" + type + " Record");
    EXPECT_EQ(transaction_bytes(), before);
  }
  fs::remove(empty_file);
}

TEST_F(BinaryInsert, DataHandedOutByTheTransactionItselfIsInsertedIntact) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  const Bytes data(5000, 'd');
  ASSERT_EQ(load_bytes(transaction({{4, 1, fixed_header_record(1, 0, fgp, 1, 2, 2, 0, data)}})), 1);
  // A new record from it, then the record it points into replaced by it.
  const uint8_t* own = ReadRecordBinaryField(4, 1);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(4, -1, own, ReadSizeOfRecordBinaryField(4, 1), "NONE", -1, 1, 1), 2);
  // Fetched again after the first insert, so the second call gets the pointer the transaction
  // hands out at that moment.
  own = ReadRecordBinaryField(4, 1);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(4, 1, own, ReadSizeOfRecordBinaryField(4, 1), "NONE", -1, 1, 1), 1);
  EXPECT_EQ(binary_field(4, 1), data);
  EXPECT_EQ(binary_field(4, 2), data);
  read_back();
}

// ---- Header setters -------------------------------------------------------

TEST_F(BinaryInsert, HeaderSettersPatchOneFieldAndShowWhatTheBytesHold) {
  const uint8_t fgp[6] = {0, 255, 255, 255, 255, 255};
  // Type-7 header after LEN: byte 0 is IDC 2 and the other 28 bytes are zero.
  Bytes type7_header(29, '\0');  // after LEN: IDC, IMT, IMD, PCN, IMR, HLL, VLL, GCA
  type7_header[0] = 2;
  const Bytes base = transaction({{3, 1, fixed_header_record(1, 29, fgp, 1, 10, 10, 0, "three")},
                                  {7, 2, binary_record(type7_header, "seven")},
                                  {8, 3, binary_record(Bytes("\x03\0\0\0\0\x0A\0\x0A", 8), "eight")}});
  const std::string invalid = " record supplied record_field_name or record_field_number is invalid";
  auto fits = [](int type, const std::string& value, const std::string& field, const std::string& rule) {
    const std::string t = std::to_string(type);
    return "Error: Type-" + t + " record value " + value + " does not fit its header field " + field + " (" + rule +
           ").\nUnable to Insert Type" + t + " Record";
  };
  struct Case {
    std::string what;
    int type, idc, number;
    const char* name;
    std::string value;
    int32_t result;
    int row;                      // the row that shows the change
    std::string shown;            // what it shows
    std::string message;
  };
  const std::string byte_rule = "a number from 0 to 255", line_rule = "a number from 0 to 65535";
  // Rows of a Type-3 record: 1 LEN, 2 IDC, 3 IMP, 4 FGP, 5 ISR, 6 HLL, 7 VLL, 8 GCA. Given number
  // 3 and name "HLL", the change lands on row 3. LEN shows 23: 18 header bytes plus the 5 bytes of
  // "three". Refusals show the unchanged base value in the same row.
  const Case cases[] = {
      {"by name", 3, 1, -1, "HLL", "500", 1, 6, "500", kOK},
      {"by number", 3, 1, 7, nullptr, "65535", 1, 7, "65535", kOK},
      {"the first field in header order wins", 3, 1, 3, "HLL", "4", 1, 3, "4", kOK},
      {"one finger position by its name", 3, 1, -1, "FGP3", "7", 1, 4, "0,255,7,255,255,255", kOK},
      {"every finger position at once", 3, 1, 4, nullptr, "1,2", 1, 4, "1,2,255,255,255,255", kOK},
      {"leading zeros", 3, 1, 5, nullptr, "007", 1, 5, "7", kOK},
      {"the compression code", 3, 1, -1, "GCA", "1", 1, 8, "1", kOK},
      {"Type-7 PCN, one byte per digit", 7, 2, -1, "PCN", "0123456789", 1, 5, "0123456789", kOK},
      {"Type-7 PCN, the first ten characters", 7, 2, 5, nullptr, "98765432101234", 1, 5, "9876543210", kOK},
      {"Type-7 IMR, a short value ends in zero bytes", 7, 2, 6, nullptr, "12", 1, 6, "12000000000", kOK},
      {"Type-8 SRT by number", 8, 3, 4, nullptr, "1", 1, 4, "1", kOK},
      {"case counts", 3, 1, -1, "hll", "5", 0, 6, "10", "Error: Type-3" + invalid},
      {"finger positions by name only", 3, 1, 9, nullptr, "5", 0, 4, "0,255,255,255,255,255", "Error: Type-3" + invalid},
      {"LEN", 3, 1, -1, "LEN", "5", 0, 1, "23", "Error: Type-3" + invalid},
      {"IDC by name", 3, 1, -1, "IDC", "5", 0, 2, "1", "Error: Type-3" + invalid},
      {"IDC by number", 8, 3, 2, nullptr, "5", 0, 2, "3", "Error: Type-8" + invalid},
      {"Type-8 has no GCA", 8, 3, -1, "GCA", "1", 0, 2, "3", "Error: Type-8" + invalid},
      {"not a number", 3, 1, -1, "HLL", "abc", 0, 6, "10", fits(3, "abc", "HLL", line_rule)},
      {"an empty value", 3, 1, -1, "GCA", "", 0, 8, "0", fits(3, "", "GCA", byte_rule)},
      {"a sign", 3, 1, -1, "ISR", "-1", 0, 5, "1", fits(3, "-1", "ISR", byte_rule)},
      {"beyond a byte", 3, 1, -1, "IMP", "300", 0, 3, "29", fits(3, "300", "IMP", byte_rule)},
      {"beyond 16 bits", 3, 1, 6, nullptr, "65536", 0, 6, "10", fits(3, "65536", "HLL", line_rule)},
      {"a finger position beyond a byte", 3, 1, -1, "FGP2", "256", 0, 4, "0,255,255,255,255,255",
       fits(3, "256", "FGP2", byte_rule)},
      {"seven finger positions", 3, 1, -1, "FGP", "1,2,3,4,5,6,7", 0, 4, "0,255,255,255,255,255",
       fits(3, "1,2,3,4,5,6,7", "FGP", "up to 6 numbers from 0 to 255, separated by commas")},
      {"an IDC no record carries", 3, 5, -1, "HLL", "5", 0, 6, "10",
       "Error: Type-3 record with supplied IDC (Image Designation Character) = 5 was not found in NIST file.\nUnable to "
       "Read Type-3 Record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reloaded for each case, so every case starts from the same three records.
    ASSERT_EQ(load_bytes(base), 1);
    const Bytes before = transaction_bytes();
    EXPECT_EQ(InsertRecordTxtField(c.type, c.idc, c.number, c.name, c.value.c_str()), c.result);
    EXPECT_EQ(last_error(), c.message);
    // When the IDC is carried by no record, the rows are read from the Type-3 record with IDC 1.
    const int idc = c.message.find("IDC (Image") != std::string::npos ? 1 : c.idc;
    EXPECT_EQ(field_text(c.type, idc, c.row), c.shown);
    // Setters patch bytes in place, so the length never changes, whether the setter succeeds or
    // refuses.
    EXPECT_EQ(transaction_bytes().size(), before.size());
    if (c.result == 0) {
      EXPECT_EQ(transaction_bytes(), before);
    }
    // What the object shows is what a new parse of the bytes shows.
    std::vector<std::string> shown;
    // Type-7 shows rows 1 to 9, Type-8 rows 1 to 7, and the others rows 1 to 8.
    const int rows = c.type == 7 ? 10 : c.type == 8 ? 8 : 9;
    for (int row = 1; row < rows; ++row) shown.push_back(field_text(c.type, idc, row));
    ASSERT_EQ(load_bytes(transaction_bytes()), 1);
    for (int row = 1; row < rows; ++row) EXPECT_EQ(field_text(c.type, idc, row), shown[row - 1]) << "row " << row;
  }
}

TEST_F(BinaryInsert, ASetterKeepsEveryOtherRecordAndTheDecodedImage) {
  ASSERT_EQ(insert(4, Data::wsq, "WSQ20", -1), 0);
  ASSERT_EQ(insert(4, Data::wsq, "WSQ20", -1), 1);
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  // Decoding before the edit creates the image that the last check expects to outlive the setter.
  ASSERT_EQ(CreateImageFromRecordBinaryField(4, 1, &width, &height, &pixels), 1);
  const Bytes before = transaction_bytes();
  const uint8_t* data = ReadRecordBinaryField(4, 1);
  EXPECT_EQ(InsertRecordTxtField(4, 1, -1, "HLL", "7"), 1);
  // Only bytes 13 and 14 of the second record change; nothing moves.
  const Bytes after = transaction_bytes();
  // Index 2 is the second Type-4 record, after Type-1 and the first Type-4. Its HLL sits at bytes
  // 13 and 14: 4 LEN, 1 IDC, 1 IMP, 6 FGP and 1 ISR come first.
  const size_t start = read_nist(after).records[2].start;
  for (size_t i = 0; i < after.size(); ++i)
    if (i != start + 13 && i != start + 14) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  EXPECT_EQ(byte_at(after, start + 14), 7);
  // The data pointer handed out before the setter stays the same.
  EXPECT_EQ(ReadRecordBinaryField(4, 1), data);
  ASSERT_EQ(CreateImageFromRecordBinaryField(4, 1, &width, &height, &pixels), 1);
  EXPECT_EQ(width, kWsqWidth);  // the image decoded before the change stays until the records are rebuilt
}

// ---- From a file ----------------------------------------------------------

class BinaryInsertFromFile : public BinaryInsert {
 protected:
  void SetUp() override {
    BinaryInsert::SetUp();
    // A folder per process, so parallel runs do not collide. TearDown removes it before the base
    // fixture tears down.
    folder_ = fs::temp_directory_path() / ("plavex_binary_insert_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    BinaryInsert::TearDown();
  }
  std::string file(const std::string& name, const Bytes& bytes) {
    const std::string path = (folder_ / name).string();
    write_file(path, bytes);
    return path;
  }
  fs::path folder_;
};

TEST_F(BinaryInsertFromFile, TheExtensionNamesTheCompression) {
  struct Case {
    std::string name;
    Data data;
    std::string gca, cga;
    int32_t width, height;  // with the probe on; off: 0 and 0
  };
  // Extensions match in any case. lossless.jpg is labelled JPEGB from its extension. ".j2k", no
  // extension, or ".wsq" only in a directory name give NONE and 0 by 0, whatever the probe.
  const Case cases[] = {
      {"a.wsq", Data::wsq, "1", "WSQ20", kWsqWidth, kWsqHeight},
      {"b.WSQ", Data::wsq, "1", "WSQ20", kWsqWidth, kWsqHeight},
      {"c.jpg", Data::jpeg, "2", "JPEGB", kJpegWidth, kJpegHeight},
      {"d.JPEG", Data::jpeg, "2", "JPEGB", kJpegWidth, kJpegHeight},
      {"e.Jp2", Data::jp2, "4", "JP2", kJp2Width, kJp2Height},
      {"f.png", Data::png, "6", "PNG", kPngWidth, kPngHeight},
      {"lossless.jpg", Data::lossless_jpeg, "2", "JPEGB", kLosslessWidth, kLosslessHeight},
      {"g.j2k", Data::jp2, "0", "NONE", 0, 0},
      {"h", Data::wsq, "0", "NONE", 0, 0},
      {"dir.wsq.d/i.bin", Data::wsq, "0", "NONE", 0, 0},
  };
  // Created first so that "dir.wsq.d/i.bin" can be written into it.
  fs::create_directories(folder_ / "dir.wsq.d");
  for (const Case& c : cases)
    for (const int probe : {1, 0}) {
      SCOPED_TRACE(c.name + " probe " + std::to_string(probe));
      ASSERT_EQ(CreateNewNISTFile(), 1);
      // Rewritten on each pass, after the new file, with the image for this case.
      const std::string path = file(c.name, image_data(c.data));
      SetPlavexTryToDecodeBinaryField(probe);
      EXPECT_EQ(InsertRecordBinaryFieldFromFile(4, -1, path.c_str()), 0);
      EXPECT_EQ(last_error(), kOK);
      SetPlavexTryToDecodeBinaryField(probe);
      EXPECT_EQ(InsertRecordBinaryFieldFromFile(14, -1, path.c_str()), 1);
      EXPECT_EQ(field_text(4, 0, 8), c.gca);
      EXPECT_EQ(field_text(14, 1, 11), c.cga);
      for (const auto& [type, idc] : {std::pair{4, 0}, std::pair{14, 1}}) {
        EXPECT_EQ(field_text(type, idc, 6), std::to_string(probe ? c.width : 0));
        EXPECT_EQ(field_text(type, idc, 7), std::to_string(probe ? c.height : 0));
        EXPECT_EQ(binary_field(type, idc), image_data(c.data));
      }
    }
}

TEST_F(BinaryInsertFromFile, WhatCannotBeReadIsRefused) {
  ASSERT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "x"), 0);
  const Bytes before = transaction_bytes();
  const std::string missing = (folder_ / "missing.wsq").string();
  struct Case {
    int type;
    const char* name;
    std::string message;
  };
  // A null or empty name is reported as not found with an empty path. A directory exists but is
  // reported as not accessible.
  const Case cases[] = {
      {4, nullptr, "Error: file not found. Unable to read file:\n"},
      {6, "", "Error: file not found. Unable to read file:\n"},
      {10, missing.c_str(), "Error: file not found. Unable to read file:\n" + missing},
      {10, folder_.c_str(), "Error: file not accessible. Unable to read file:\n" + folder_.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(InsertRecordBinaryFieldFromFile(c.type, -1, c.name), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(transaction_bytes(), before);
  }
}

TEST_F(BinaryInsertFromFile, WithoutAFileTaggedTypesGetARecordWithoutData) {
  struct Case { int type; Bytes record; };
  // LEN 27 is 9 bytes for "10.001:27", 8 for "10.002:0", 7 for the empty data field, plus two GS
  // and one FS. Type-99 puts its empty data in field 3, not 994.
  for (const Case& c : {Case{10, "10.001:27" + kGS + "10.002:0" + kGS + "10.994:" + kFS},
                        Case{99, "99.001:27" + kGS + "99.002:0" + kGS + "99.003:" + kFS}})
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
      SCOPED_TRACE("Type-" + std::to_string(c.type));
      ASSERT_EQ(CreateNewNISTFile(), 1);
      EXPECT_EQ(InsertRecordBinaryFieldFromFile(c.type, -1, name), 0);
      EXPECT_EQ(last_error(), kOK);
      const auto read = read_back();
      ASSERT_EQ(read.records.size(), 2u);
      EXPECT_EQ(read.records[1].bytes, c.record);
    }
  // Type-18 holds no binary data, not even an empty record from here.
  const Bytes before = transaction_bytes();
  // Type-18 is refused with the transaction unchanged, even though Types 10 and 99 accept no file
  // at all.
  EXPECT_EQ(InsertRecordBinaryFieldFromFile(18, -1, nullptr), 0);
  EXPECT_EQ(last_error(), "Error: Type-18 cannot contain binary data field");
  EXPECT_EQ(transaction_bytes(), before);
}

}  // namespace
}  // namespace plavex
