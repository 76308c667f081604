// Loading traditional transactions, the Type-1 record, the transaction bytes
// and the error channel, through the exported interface.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/child_process.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;
using test::FS;
using test::GS;
using test::RS;
using test::US;

const std::string kNotCreated =
    "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";
const std::string kNotNist = "Error: file does not contain valid NIST data.";

int32_t load(const Bytes& bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

std::string last_error() { return ReadPlavexLastErrorMessage(); }

std::string field(int type, int idc, int number, const char* name = nullptr) {
  const char* value = ReadRecordTxtField(type, idc, number, name);
  return value ? std::string(value, ReadSizeOfRecordTxtField(type, idc, number, name)) : "<null>";
}

Bytes transaction_bytes() {
  const uint8_t* bytes = ReadNISTByteArray();
  return bytes ? Bytes(reinterpret_cast<const char*>(bytes), ReadSizeOfNISTByteArray()) : "<null>";
}

const Bytes kMinimalType1 = Bytes("1.001:30") + GS + "1.002:0300" + GS + "1.003:1" + US + "0" + FS;

class Load : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

TEST(FreshLibrary, ErrorTextIsEmptyAndTheByteArrayIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const char* before = ReadPlavexLastErrorMessage();
        const bool empty_text = before != nullptr && *before == '\0';
        const bool refused = ReadSizeOfNISTByteArray() == 0 && ReadNISTByteArray() == nullptr;
        std::exit(empty_text && refused && last_error() == kNotCreated ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Load, MinimalType1Record) {
  ASSERT_EQ(load(kMinimalType1), 1);
  EXPECT_EQ(last_error(), "OK. No error");
  EXPECT_EQ(field(1, -1, 1), "30");
  EXPECT_EQ(field(1, 77, 2), "0300");
  EXPECT_EQ(field(1, -1, 3), "1\x1F" "0");
  EXPECT_EQ(field(1, -1, -1, "CNT"), "1\x1F" "0");
  EXPECT_EQ(field(1, -1, 5), "");
  EXPECT_EQ(field(1, -1, -1, "Code"), "Value");
  EXPECT_EQ(ReadNumberOfRecords(1), 1);
  EXPECT_EQ(ReadIDCofRecord(1, 1), -1);
  const auto& record = state().type1_record;
  EXPECT_EQ(record.record_end, 30);
  EXPECT_EQ(record.record_length, 30);
  EXPECT_EQ(record.cnt_start, 26);
  EXPECT_EQ(record.cnt_end, 30);
  for (int n = 4; n <= 18; ++n) {
    EXPECT_EQ(record.field_start[n], 30) << n;
    EXPECT_EQ(record.field_end[n], 30) << n;
  }
  EXPECT_EQ(transaction_bytes(), kMinimalType1);
}

TEST_F(Load, TwoDigitTagsAndUnorderedFields) {
  const Bytes bytes = Bytes("1.01:27") + GS + "1.03:1" + US + "0" + GS + "1.02:0200" + FS;
  ASSERT_EQ(load(bytes), 1);
  EXPECT_EQ(field(1, -1, 2), "0200");
  EXPECT_EQ(field(1, -1, 3), "1\x1F" "0");
}

TEST_F(Load, RefusedDataLeavesThePreviousTransaction) {
  ASSERT_EQ(load(kMinimalType1), 1);
  struct Case { Bytes data; std::string message; };
  for (const Case& c : {Case{"", kNotNist}, Case{"1.", kNotNist}, Case{"2.001:1", kNotNist},
                        Case{"\xEF\xBB\xBF" + kMinimalType1, kNotNist}, Case{" \t\r\n", kNotNist},
                        Case{"\xEF\xBB\xBF", kNotNist}}) {
    EXPECT_EQ(load(c.data), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(field(1, -1, 2), "0300");
    EXPECT_EQ(transaction_bytes(), kMinimalType1);
  }
  EXPECT_EQ(ReadNISTFromMemory(nullptr, 10), 0);
  EXPECT_EQ(ReadNISTFromFile("/nonexistent/x.xml"), 0);
  EXPECT_EQ(last_error(), "Error: file not found. Unable to read file:\n/nonexistent/x.xml");
  EXPECT_EQ(ReadNISTFromFile(nullptr), 0);
  EXPECT_EQ(last_error(), "Error: file not found. Unable to read file:\n");
  EXPECT_EQ(transaction_bytes(), kMinimalType1);
}

TEST_F(Load, Type1FieldNumbersOutsideTheTable) {
  // 1.020 in the middle is reported and the record goes on; last, it stops the parse.
  const Bytes middle = test::tagged_record(1, {{2, "0300"}, {3, "1" + Bytes(1, US) + "0"}, {20, "x"}, {18, "G"}});
  ASSERT_EQ(load(middle), 1);
  EXPECT_EQ(last_error(), "Error: Type-1 record invalid tag_tf = 20");
  EXPECT_EQ(field(1, -1, 18), "G");

  const Bytes last = test::tagged_record(1, {{2, "0300"}, {3, "1" + Bytes(1, US) + "1" + RS + "24" + US + "00"}, {20, "x"}});
  ASSERT_EQ(load(last), 1);
  EXPECT_EQ(last_error(), "Error: Type-1 record invalid tag_tf = 20");
  EXPECT_EQ(CheckIfRecordTypeExists(1), 0);  // the parse stopped before the presence flag
}

TEST_F(Load, UnknownRecordTypeAndIdcMismatchAreReported) {
  const Bytes bytes = test::tagged_record(1, {{2, "0300"}, {3, "1" + Bytes(1, US) + "1" + RS + "24" + US + "05"}});
  ASSERT_EQ(load(bytes), 1);
  EXPECT_EQ(last_error(),
            "Error: Record Type-24 Image designation character (IDC) = \ndoes not match IDC specified in\n"
            "Type-1 record File content (CNT) field where IDC = 05");
  EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(24), 0);
  EXPECT_EQ(last_error(), "OK. No error");
}

TEST_F(Load, CntEntryWithoutRecordTypeFailsTheLoad) {
  const Bytes bytes = test::tagged_record(1, {{2, "0300"}, {3, "1" + Bytes(1, US) + "1" + RS + "x" + US + "1"}});
  EXPECT_EQ(load(bytes), 0);
  EXPECT_EQ(last_error(), "\"\" is an invalid integer");
}

TEST_F(Load, FailedParseKeepsThePreviousTransaction) {
  const Bytes previous = test::transaction({{2, 0, test::tagged_record(2, {{2, "00"}, {3, "kept"}})}});
  ASSERT_EQ(load(previous), 1);
  ASSERT_EQ(load(Bytes("1.001:27") + GS + "1.002:0400" + GS + "1.003:" + RS + RS + FS), 0);
  EXPECT_EQ(transaction_bytes(), previous);
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(field(2, 0, 3), "kept");
  EXPECT_EQ(field(1, -1, 2), "0500");
}

TEST_F(Load, HostileType1RecordsNeverReadOutsideTheData) {
  const Bytes cnt = "1" + Bytes(1, US) + "0";
  struct Case { Bytes data; std::string message; };
  const Case cases[] = {
      // LEN bounds every later value: a LEN that is no length cuts them to nothing.
      {Bytes("1.001:-5") + GS + "1.003:" + cnt + FS, "Error: Type-1 invalid message type = -1"},
      {Bytes("1.001:99999999999") + GS + "1.003:" + cnt + FS, "Error: Type-1 invalid message type = -1"},
      {Bytes("1.001:0") + GS + "1.003:" + cnt + FS, "Error: Type-1 invalid message type = -1"},
      {Bytes("1.001:40") + GS + "1.003:" + cnt, "Error: Type-1 invalid message type = -1"},
      {Bytes("1.001:40") + GS + "1.003" + cnt + FS, "Error: Type-1 invalid message type = -1"},
      {Bytes("1.001:40") + GS + "1.0000000000003:" + cnt + FS, "Error: Type-1 record invalid tag_tf = 0"},
      {Bytes("1.001:40") + GS + "1.4294967299:" + cnt + FS, "Error: Type-1 record invalid tag_tf = -1"},
      {Bytes("1.0"), "Error: Type-1 invalid message type = -1"},
      {Bytes("1.001:"), "Error: Type-1 invalid message type = -1"},
      {Bytes("1.001:12") + GS + "2.001:5" + FS, "Error: Type-1 invalid message type = 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(load(c.data), 1);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_LE(state().type1_record.record_end, state().transaction.buffer_length);
    for (int n = 0; n < 19; ++n) EXPECT_LE(state().type1_record.field_end[n], state().transaction.buffer_length);
  }
}

TEST_F(Load, ByteArrayIsTheTransactionAndErrorsResetAtTheGuard) {
  ASSERT_EQ(load(kMinimalType1), 1);
  ReadRecordTxtField(1, -1, 0, nullptr);
  EXPECT_EQ(last_error(), "Error: Type-1 record field number 0 is invalid.\nUnable to Read Type-1 Record");
  EXPECT_EQ(ReadSizeOfNISTByteArray(), 30);
  EXPECT_EQ(last_error(), "OK. No error");
}

TEST_F(Load, FilesLoadThroughTheFileExport) {
  const std::string path = std::filesystem::temp_directory_path() / "plavex_load_test.NIST";
  test::write_file(path, kMinimalType1);
  EXPECT_EQ(ReadNISTFromFile(path.c_str()), 1);
  EXPECT_EQ(transaction_bytes(), kMinimalType1);
  test::write_file(path, "");
  EXPECT_EQ(ReadNISTFromFile(path.c_str()), 0);
  EXPECT_EQ(last_error(), kNotNist);
  std::filesystem::remove(path);
}

// Every kind of failed file load, after a good load: the return value, the
// message, and the previous transaction exactly as it was.
TEST_F(Load, FailedFileLoadsKeepThePreviousTransaction) {
  const Bytes previous = test::transaction({{2, 0, test::tagged_record(2, {{2, "00"}, {3, "kept"}})}});
  ASSERT_EQ(load(previous), 1);
  const std::filesystem::path dir = test::make_temp_dir();
  const std::string fifo = dir / "pipe.nist", xml_fifo = dir / "pipe.xml";
  const std::string empty = dir / "empty.nist", foreign = dir / "foreign.nist";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(xml_fifo.c_str(), 0600), 0);
  test::write_file(empty, "");
  test::write_file(foreign, "2.001:17");
  const std::string not_accessible = "Error: file not accessible. Unable to read file:\n";
  struct Case { std::string path; std::string message; };
  const Case cases[] = {
      {dir / "missing.nist", "Error: file not found. Unable to read file:\n" + (dir / "missing.nist").string()},
      {foreign + "/x.nist", "Error: file not found. Unable to read file:\n" + foreign + "/x.nist"},
      // A named pipe would block the read until a writer came: refused at once.
      {fifo, not_accessible + fifo},
      {xml_fifo, not_accessible + xml_fifo},
      {"/dev/null", not_accessible + "/dev/null"},
      {dir, not_accessible + dir.string()},
      {empty, kNotNist},
      {foreign, kNotNist},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // In a child with an alarm, so that a load that blocks fails the test.
    const std::string outcome = test::run_in_child([&] {
      alarm(30);
      const int32_t result = ReadNISTFromFile(c.path.c_str());
      const std::string message = last_error();
      const Bytes bytes = transaction_bytes();
      return std::to_string(result) + "|" + message + "|" + bytes + "|" + field(2, 0, 3);
    });
    EXPECT_EQ(outcome, "0|" + c.message + "|" + previous + "|kept");
  }
  std::filesystem::remove_all(dir);
}

TEST_F(Load, ReferenceFileReadsBackAsStored) {
  const std::string path = test::testdata("ansi/type-4-slaps.an2");
  ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1);
  EXPECT_EQ(field(1, -1, 5), "20090921");
  EXPECT_EQ(field(1, -1, 3).rfind("1\x1F" "5\x1E" "2\x1F" "00", 0), 0u);
  EXPECT_EQ(transaction_bytes(), test::read_file(path));
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(Load, ManyTinyRecordsCostLittleMemoryEach) {
  // 30,000 Type-2 records of ~20 bytes: each parsed record must cost far less
  // than a full-size span array (128 KiB for Type-2).
  constexpr int kRecords = 30000;
  std::vector<test::Record> records;
  records.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i)
    records.push_back({2, i % 100, test::tagged_record(2, {{2, std::to_string(i % 100)}})});
  const Bytes bytes = test::transaction(records);
  const long before = peak_rss_kb();
  ASSERT_EQ(load(bytes), 1);
  EXPECT_EQ(ReadNumberOfRecords(2), kRecords);
  EXPECT_LT(peak_rss_kb() - before, 512 * 1024) << "KiB grown for " << bytes.size() << " bytes of input";
}

// Records that each hold one field of a high number: what a record costs
// follows the bytes it holds, not its highest field number (a full-size
// table of values and spans per record took gigabytes for a few hundred
// kilobytes). Measured alone in a child, with room for the sanitizers'
// overhead; a table per record would take ten times the bound.
TEST_F(Load, MemoryFollowsTheBytesOfTheRecordsNotTheirFieldNumbers) {
  struct Case { int type; int field; int records; };
  for (const Case& c : {Case{2, 16383, 1000}, Case{14, 998, 4000}}) {
    SCOPED_TRACE("field " + std::to_string(c.type) + "." + std::to_string(c.field));
    std::vector<test::Record> records;
    for (int i = 0; i < c.records; ++i)
      records.push_back({c.type, 1, test::tagged_record(c.type, {{2, "01"}, {c.field, "x"}})});
    const Bytes bytes = test::transaction(records);
    const long kib = test::peak_memory_growth_kib([&] {
      if (load(bytes) != 1 || ReadNumberOfRecords(c.type) != c.records) std::abort();
    });
    ASSERT_GE(kib, 0) << "peak memory cannot be measured";
    EXPECT_LT(kib, 64 * 1024) << "KiB for " << bytes.size() << " bytes of input";
  }
}

// What a loaded transaction keeps per record beyond its bytes: the record
// object, and per field a value and a place. The smallest records the format
// allows (LEN and IDC, 23 bytes) are the worst case; records of twenty short
// fields are a common one. A record object carrying room for an image, named
// texts and a full std::string per value kept 22 and 6.6 times the bytes.
TEST_F(Load, RecordsKeepASmallMultipleOfTheirBytes) {
  struct Case { int records; int extra_fields; double bound; };
  for (const Case& c : {Case{100000, 0, 15.0}, Case{30000, 20, 4.0}}) {
    SCOPED_TRACE(std::to_string(c.extra_fields + 2) + " fields");
    std::vector<test::Record> records;
    for (int i = 0; i < c.records; ++i) {
      std::vector<std::pair<int, std::string>> fields{{2, std::to_string(i % 100)}};
      for (int k = 0; k < c.extra_fields; ++k) fields.push_back({10 + k, "ABCDEFGHIJ"});
      records.push_back({2, i % 100, test::tagged_record(2, fields)});
    }
    const Bytes bytes = test::transaction(records);
    const long kept = test::heap_bytes_kept([&] {
      if (load(bytes) != 1 || ReadNumberOfRecords(2) != c.records) std::abort();
    });
    ASSERT_GE(kept, 0) << "the child failed";
    EXPECT_LT(static_cast<double>(kept) / bytes.size(), c.bound) << bytes.size() / c.records << " bytes a record";
  }
}

// The peak a load of many of the smallest records reaches: at most ten times
// the transaction's bytes and 100 bytes a record (100 MB for a million
// records). The transaction's own copy counts in it, so what each record
// keeps beside its bytes (its object, its values and their places) must stay
// a small multiple of them: a record object with a value cell and a place
// per field, and a text per header field, took 360 and 1,100 bytes a record.
TEST_F(Load, ManySmallRecordsPeakAtTenTimesTheirBytes) {
  constexpr int kRecords = 100000;
  constexpr long kAllowancePerRecord = 100;
  static constexpr uint8_t kFingers[6] = {1, 255, 255, 255, 255, 255};
  struct Case {
    int type;
    Bytes (*record)(int idc);
  };
  const Case cases[] = {
      {4, [](int idc) { return test::fixed_header_record(idc, 0, kFingers, 1, 1, 1, 0, "\x55"); }},
      {2, [](int idc) { return test::tagged_record(2, {{2, std::to_string(idc)}}); }},
      {14, [](int idc) { return test::tagged_record(14, {{2, std::to_string(idc)}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    std::vector<test::Record> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) records.push_back({c.type, i % 100, c.record(i % 100)});
    const Bytes bytes = test::transaction(records);
    records.clear();
    const long peak = test::peak_heap_growth_bytes([&] {
      if (load(bytes) != 1 || ReadNumberOfRecords(c.type) != kRecords) std::abort();
    });
    ASSERT_GE(peak, 0) << "the child failed";
    const long bound = 10 * static_cast<long>(bytes.size()) + kAllowancePerRecord * kRecords;
    EXPECT_LT(peak, bound) << peak / kRecords << " bytes a record for " << bytes.size() / kRecords
                           << " bytes of input a record";
  }
}

}  // namespace
}  // namespace plavex
