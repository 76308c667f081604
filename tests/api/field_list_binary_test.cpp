// A record's whole field list as text, and its binary data with the
// one-entry cache, through the exported interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;
using test::Fields;
using test::GS;
using test::RS;
using test::US;

// The message a successful read leaves behind; load clears the message to empty instead, so
// comparing with "" or with this string tells whether a load or a read set it last.
const std::string kOk = "OK. No error";
const std::string kNotCreated =
    "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";
// Compared character for character, so the IDC of 5 is fixed into it; only the Type-9 cases that
// ask for IDC 5 can expect it.
const std::string kNoImageForType9 =
    "Error: Type-9 record with supplied IDC (Image Designation Character) = 5 number was not found in NIST "
    "file.\nUnable to Read Type-9 Record";

// A value holding unit separators inside it, used as field 12 so the field list can be checked to
// write separators unchanged.
const Bytes kMrc = Bytes("1") + US + "01230456090" + US + "60" + US + "A";

// Fields 8 and 9 are empty, so their exported lines end right after the comma, as the expected
// "CRP," line shows.
Bytes minutiae_record(int idc) {
  return test::tagged_record(9, {{2, std::to_string(idc)}, {3, "0"}, {4, "S"}, {5, "AFIS"}, {6, "01"}, {7, "T"},
                                 {8, ""}, {9, ""}, {10, "1"}, {11, "0"}, {12, kMrc}});
}

// The data goes in as the record's image bytes, which binary() must give back unchanged.
Bytes fingerprint_record(int idc, const Bytes& data) {
  const uint8_t fgp[6] = {2, 255, 255, 255, 255, 255};
  return test::fixed_header_record(idc, 0, fgp, 1, 500, 600, 1, data);
}

// Field 999 holds the data; the tests expect it to be what ReadRecordBinaryField returns for these
// tagged records.
Bytes image_record(int type, int idc, const Bytes& data) {
  return test::tagged_record(type, {{2, std::to_string(idc)}, {3, "0"}, {999, data}});
}

std::string last_error() { return ReadPlavexLastErrorMessage(); }

const uint8_t* transaction_start() { return ReadNISTByteArray(); }

class FieldListAndBinary : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }

  // The bytes are kept in the fixture so tests can compare sizes and offsets with them. The last
  // message is cleared first so that a message left by an earlier case in a loop cannot fail the
  // check that the load itself reports nothing.
  void load(const std::vector<test::Record>& records, const Fields& type1_extra = {{4, "TOT"}, {5, "20260101"}}) {
    bytes_ = test::transaction(records, type1_extra);
    state().last_error_message.clear();
    ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes_.data()), static_cast<int32_t>(bytes_.size())),
              1);
    ASSERT_EQ(last_error(), "") << "the fixture must load cleanly";
  }

  // The binary field as bytes, checked against its size twin.
  static Bytes binary(int type, int idc) {
    // Both requests go through; a null pointer is mapped to "<null>" only when the size agrees
    // with it, so a null pointer paired with a nonzero size shows up as its own string.
    const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
    const uint8_t* data = ReadRecordBinaryField(type, idc);
    if (!data) return size == 0 ? "<null>" : "<null with a size>";
    return Bytes(reinterpret_cast<const char*>(data), size);
  }

  // The size function must equal strlen of the text, so the size excludes the terminator and the
  // text holds no NUL.
  static std::string exported(int type, int idc) {
    const char* text = ReadRecordExportedTxtFields(type, idc);
    if (!text) return "<null>";
    EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(type, idc), static_cast<int32_t>(std::strlen(text)));
    return text;
  }

  Bytes bytes_;
};

TEST_F(FieldListAndBinary, Type1GivesOneLinePerRowForAnyIdc) {
  load({});
  // With no records beyond Type-1, CNT holds just "1" and "0" joined by a unit separator, written
  // raw.
  const std::string cnt = Bytes("1") + US + "0";
  const std::string expected = "LEN," + std::to_string(bytes_.size()) + "\nVER,0500\nCNT," + cnt +
                               "\nTOT,TOT\nDAT,20260101\nPRY,\nDAI,\nORI,\nTCN,\nTCR,\nNSR,\nNTR,\nDOM,\nGMT,\n"
                               "DCS,\nAPS,\nANM,\nGNS,\n";
  EXPECT_EQ(exported(1, -1), expected);
  EXPECT_EQ(exported(1, 7), expected);
  // Type-1 ignores the IDC, so asking for IDC 7 is not an error and both requests give the same
  // text.
  EXPECT_EQ(last_error(), kOk);
}

TEST_F(FieldListAndBinary, Type9ListsItsOwnFieldsBesideItsImage) {
  load({{4, 5, fingerprint_record(5, "pixels")}, {9, 5, minutiae_record(5)}});
  const std::string text = exported(9, 5);
  const std::string len = std::to_string(minutiae_record(5).size());
  EXPECT_EQ(text.substr(0, text.find("DLT,")),
            "LEN," + len + "\nIDC,5\nIMP,0\nFMT,S\nOFR,AFIS\nFGP,01\nFPC,T\nCRP,\n");
  // Separators inside a value are written as they are; absent fields still get a line.
  EXPECT_NE(text.find("\nMRC," + kMrc + "\n"), std::string::npos);
  // A field with no mnemonic is listed by its number, here field 13 with an empty value.
  EXPECT_NE(text.find("\n13,\n"), std::string::npos);
  // The count stays at 998 whatever the record holds, since absent fields still get a line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 998);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(FieldListAndBinary, Type9TakesTheFirstImageAmongTypes4Then13Then14) {
  struct Case {
    const char* name;
    std::vector<test::Record> images;
    Bytes data;  // "" when no image record qualifies
  };
  const Case cases[] = {
      {"Type-4 wins over Type-14, wherever CNT lists it",
       {{14, 5, image_record(14, 5, "type14")}, {4, 5, fingerprint_record(5, "type4")}}, "type4"},
      {"Type-13 wins over Type-14", {{14, 5, image_record(14, 5, "type14")}, {13, 5, image_record(13, 5, "type13")}},
       "type13"},
      {"the first Type-14 of that IDC", {{14, 6, image_record(14, 6, "six")}, {14, 5, image_record(14, 5, "five")},
                                          {14, 5, image_record(14, 5, "later")}}, "five"},
      {"Type-15 is not searched", {{15, 5, image_record(15, 5, "palm")}}, ""},
      {"another IDC", {{4, 6, fingerprint_record(6, "type4")}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Type-9 goes last, so the image records come before it in CNT; the search order, not the
    // CNT order, must decide the winner.
    std::vector<test::Record> records = c.images;
    records.push_back({9, 5, minutiae_record(5)});
    load(records);
    if (c.data.empty()) {
      EXPECT_EQ(ReadRecordBinaryField(9, 5), nullptr);
      EXPECT_EQ(last_error(), kNoImageForType9);
      EXPECT_EQ(ReadSizeOfRecordBinaryField(9, 5), 0);
      // The field list of a Type-9 is refused too when no image qualifies, with the same message,
      // and the size request gives 0.
      EXPECT_EQ(exported(9, 5), "<null>");
      EXPECT_EQ(last_error(), kNoImageForType9);
      EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(9, 5), 0);
    } else {
      EXPECT_EQ(binary(9, 5), c.data);
      EXPECT_EQ(last_error(), kOk);
      EXPECT_NE(exported(9, 5), "<null>");
    }
  }
}

TEST_F(FieldListAndBinary, BinaryDataIsTheRecordsBytesInPlace) {
  const Bytes tagged_data = Bytes("ab") + GS + test::FS + '\0' + RS + "cd";
  load({{2, 0, test::tagged_record(2, {{2, "00"}})},
        {4, 1, fingerprint_record(1, "fingerprint")},
        {14, 2, image_record(14, 2, tagged_data)},
        {99, 3, image_record(99, 3, "cbeff")},
        {10, 4, test::tagged_record(10, {{2, "04"}, {3, "none"}})}});
  struct Case {
    int type;
    int idc;
    Bytes data;
  };
  for (const Case& c : {Case{4, 1, "fingerprint"}, Case{14, 2, tagged_data}, Case{99, 3, "cbeff"},
                        Case{10, 4, "<null>"}, Case{1, -1, "<null>"}, Case{2, 0, "<null>"}, Case{2, 77, "<null>"}}) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    EXPECT_EQ(binary(c.type, c.idc), c.data);
    // The message is read after binary() has made both of its requests, so it shows what the later
    // one reported.
    EXPECT_EQ(last_error(), kOk);
    const uint8_t* data = ReadRecordBinaryField(c.type, c.idc);
    if (data) {
      // Not a copy: the bytes lie where the record holds them in the transaction.
      EXPECT_GE(data, transaction_start());
      // The span from the pointer to pointer plus size must lie within the transaction's own byte
      // array.
      EXPECT_LE(data + ReadSizeOfRecordBinaryField(c.type, c.idc), transaction_start() + ReadSizeOfNISTByteArray());
    }
  }
}

TEST_F(FieldListAndBinary, AFailedRequestIsReportedOnceUntilTheNextLoad) {
  load({{14, 2, image_record(14, 2, "data")}});
  const std::string missing =
      "Error: Type-14 record with supplied IDC (Image Designation Character) = 9 was not found in NIST "
      "file.\nUnable to Read Type-14 Record";
  EXPECT_EQ(ReadRecordBinaryField(14, 9), nullptr);
  EXPECT_EQ(last_error(), missing);
  // The same failed target asked again is answered by the cache with kOk and no second report; the
  // size request for it is too.
  EXPECT_EQ(ReadRecordBinaryField(14, 9), nullptr);
  EXPECT_EQ(last_error(), kOk);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 9), 0);
  EXPECT_EQ(last_error(), kOk);

  // A record type the transaction lacks is refused before the cache, every time.
  const std::string no_type13 = "Error: Record Type-13 was not found in NIST file.\nUnable to Read Record";
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(ReadRecordBinaryField(13, 9), nullptr);
    EXPECT_EQ(last_error(), no_type13);
  }
  // The refused Type-13 request left the cache untouched: it still holds the Type-14 entry.
  EXPECT_EQ(state().binary_field_cache.record_type, 14);

  // The reload resets the cache, so the same missing IDC is reported again, even through the size
  // request.
  load({{14, 2, image_record(14, 2, "data")}});
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 9), 0);
  EXPECT_EQ(last_error(), missing);
}

TEST_F(FieldListAndBinary, TheCacheAnswersUntilAReloadMovesTheBytes) {
  load({{14, 2, image_record(14, 2, "payload")}});
  const int32_t size = ReadSizeOfRecordBinaryField(14, 2);
  const uint8_t* first = ReadRecordBinaryField(14, 2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(first), size), "payload");

  // The second request is the cache's answer: the record is not looked up again.
  state().of_type(14).record_object_list.front()->IDC = "3";
  EXPECT_EQ(ReadRecordBinaryField(14, 2), first);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 2), size);

  // A longer Type-1 record moves the data; the reload's reset empties the cache.
  load({{14, 2, image_record(14, 2, "payload")}}, {{4, "TOT"}, {5, "20260101"}, {8, "ORIGINATING AGENCY"}});
  // Field 8 lengthens the Type-1 record and shifts the Type-14 bytes; the new pointer's offset
  // must match where "payload" now lies in bytes_.
  const uint8_t* moved = ReadRecordBinaryField(14, 2);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved - transaction_start(), static_cast<std::ptrdiff_t>(bytes_.find("payload")));
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(moved), ReadSizeOfRecordBinaryField(14, 2)), "payload");
}

TEST_F(FieldListAndBinary, RefusalsGiveNullAndSizeZero) {
  load({{14, 2, image_record(14, 2, "data")}, {9, 5, minutiae_record(5)}});
  struct Case {
    int type;
    int idc;
    std::string message;
  };
  const Case cases[] = {
      {3, 1, "Error: Record Type-3 was not found in NIST file.\nUnable to Read Record"},
      {23, 1, "Error: Record Type-23 was not found in NIST file.\nUnable to Read Record"},
      {14, 7,
       "Error: Type-14 record with supplied IDC (Image Designation Character) = 7 was not found in NIST file.\n"
       "Unable to Read Type-14 Record"},
      {9, 2,
       "Error: Type-9 record with supplied IDC (Image Designation Character) = 2 was not found in NIST file.\n"
       "Unable to Read Type-9 Record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ReadRecordExportedTxtFields(c.type, c.idc), nullptr);
    EXPECT_EQ(last_error(), c.message);
    // A refusal leaves no earlier text behind in the exported-text buffer.
    EXPECT_TRUE(state().exported_txt_fields.text.empty());
    EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(c.type, c.idc), 0);
    // The binary request reports the same refusal again right after the text request, so one
    // reader's report does not silence the other.
    EXPECT_EQ(ReadRecordBinaryField(c.type, c.idc), nullptr);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(ReadSizeOfRecordBinaryField(c.type, c.idc), 0);
  }

  // Without a transaction every reader refuses.
  state().transaction.release();
  // With the transaction dropped, both readers refuse with kNotCreated and both size requests give
  // 0.
  EXPECT_EQ(ReadRecordExportedTxtFields(1, -1), nullptr);
  EXPECT_EQ(last_error(), kNotCreated);
  EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(1, -1), 0);
  EXPECT_EQ(ReadRecordBinaryField(14, 2), nullptr);
  EXPECT_EQ(last_error(), kNotCreated);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 2), 0);
}

}  // namespace
}  // namespace plavex
