// Real transactions, checked against a small reader of the traditional
// encoding written here: every tagged field reads back exactly as the bytes
// between its tag's colon and its closing GS or FS, binary headers read as
// their layouts say, and binary data is the file's own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;

constexpr uint8_t kFS = 0x1C, kGS = 0x1D, kRS = 0x1E, kUS = 0x1F;

// ---- The test's own reader --------------------------------------------------

struct FileRecord {
  int type = 0;
  int64_t start = 0;
  int64_t length = 0;
  std::map<int, Bytes> fields;  // tagged records: the last value of each field number
  std::optional<Bytes> data;    // field 999, or the image after a binary header
  Bytes header;                 // binary records: the header bytes present
  bool foreign_tag = false;     // a tag names another record type than the first tag
};

struct FileTransaction {
  bool type1_readable = true;
  std::map<int, Bytes> type1;
  std::vector<std::pair<int, Bytes>> listed;  // CNT entries after the first: type, IDC text
  std::vector<FileRecord> records;            // the records the bytes hold, in CNT order
};

int header_size(int type) { return type == 7 ? 33 : type == 8 ? 12 : 18; }
bool binary_type(int type) { return type >= 3 && type <= 8; }

int64_t decimal(const Bytes& text) {
  if (text.empty() || text.size() > 12) return 0;
  int64_t value = 0;
  size_t i = text[0] == '-' ? 1 : 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

// Reads the tagged record at `start`; field 999 of Types 10 and up is taken by LEN.
FileRecord read_tagged(const Bytes& file, int64_t start) {
  FileRecord record;
  const int64_t size = static_cast<int64_t>(file.size());
  int64_t p = start;
  while (p < size) {
    const size_t colon = file.find(':', p);
    if (colon == Bytes::npos) break;
    const Bytes tag = file.substr(p, colon - p);
    const size_t dot = tag.find('.');
    if (dot == Bytes::npos) break;
    const int tag_type = static_cast<int>(decimal(tag.substr(0, dot)));
    if (p != start && tag_type != record.type) record.foreign_tag = true;
    record.type = tag_type;
    const int number = static_cast<int>(decimal(tag.substr(dot + 1)));
    const int64_t value_start = static_cast<int64_t>(colon) + 1;
    if (number == 999 && record.type >= 10) {
      const int64_t end = std::min(start + record.length, size);
      record.data = file.substr(value_start, std::max<int64_t>(end - 1 - value_start, 0));
      break;
    }
    int64_t e = value_start;
    while (e < size && file[e] != static_cast<char>(kGS) && file[e] != static_cast<char>(kFS)) ++e;
    record.fields[number] = file.substr(value_start, e - value_start);
    if (number == 1) record.length = decimal(record.fields[1]);
    if (e >= size || file[e] == static_cast<char>(kFS)) break;
    p = e + 1;
  }
  record.start = start;
  return record;
}

FileRecord read_binary(const Bytes& file, int64_t start, int type) {
  FileRecord record;
  record.type = type;
  record.start = start;
  const int64_t size = static_cast<int64_t>(file.size());
  record.header = file.substr(start, std::min<int64_t>(header_size(type), size - start));
  if (record.header.size() >= 4) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<uint8_t>(record.header[i]);
    record.length = static_cast<int32_t>(length);
  }
  if (record.length > header_size(type) && static_cast<int64_t>(record.header.size()) == header_size(type)) {
    const int64_t data_start = start + header_size(type);
    record.data = file.substr(data_start, std::min(start + record.length, size) - data_start);
  }
  return record;
}

FileTransaction read_transaction(const Bytes& file) {
  FileTransaction t;
  const FileRecord type1 = read_tagged(file, 0);
  t.type1 = type1.fields;
  t.type1_readable = !type1.foreign_tag && type1.type == 1;
  const Bytes cnt = t.type1.count(3) ? t.type1.at(3) : Bytes();
  size_t entry_start = 0;
  bool first = true;
  while (entry_start <= cnt.size()) {
    size_t entry_end = cnt.find(static_cast<char>(kRS), entry_start);
    if (entry_end == Bytes::npos) entry_end = cnt.size();
    const Bytes entry = cnt.substr(entry_start, entry_end - entry_start);
    const size_t us = entry.find(static_cast<char>(kUS));
    if (!first && us != Bytes::npos)
      t.listed.emplace_back(static_cast<int>(decimal(entry.substr(0, us))), entry.substr(us + 1));
    first = false;
    entry_start = entry_end + 1;
  }
  int64_t p = type1.length;
  for (const auto& [type, idc] : t.listed) {
    if (p >= static_cast<int64_t>(file.size())) break;
    FileRecord record = binary_type(type) ? read_binary(file, p, type) : read_tagged(file, p);
    record.type = type;
    if (record.length <= 0) break;
    p += record.length;
    t.records.push_back(std::move(record));
  }
  return t;
}

// What a binary header field reads as: the standard's layouts.
struct HeaderField {
  int row, offset, size;
  char form;  // 'b' byte, 'w' 16-bit word, 'j' bytes joined by commas, 'c' bytes concatenated
  const char* short_text;
};
const std::vector<HeaderField>& layout(int type) {
  static const std::vector<HeaderField> fingerprint = {{2, 4, 1, 'b', "-1"}, {3, 5, 1, 'b', "0"}, {4, 6, 6, 'j', "0"},
                                                       {5, 12, 1, 'b', "0"}, {6, 13, 2, 'w', "0"}, {7, 15, 2, 'w', "0"},
                                                       {8, 17, 1, 'b', "-1"}};
  static const std::vector<HeaderField> latent = {{2, 4, 1, 'b', "-1"},   {3, 5, 1, 'b', "0"},   {4, 6, 1, 'b', "0"},
                                                  {5, 7, 10, 'c', "0"},   {6, 17, 11, 'c', "0"}, {7, 28, 2, 'w', "0"},
                                                  {8, 30, 2, 'w', "0"},   {9, 32, 1, 'b', "-1"}};
  static const std::vector<HeaderField> signature = {{2, 4, 1, 'b', "-1"}, {3, 5, 1, 'b', "0"},  {4, 6, 1, 'b', "-1"},
                                                     {5, 7, 1, 'b', "0"},  {6, 8, 2, 'w', "0"},  {7, 10, 2, 'w', "0"}};
  return type == 7 ? latent : type == 8 ? signature : fingerprint;
}

std::string header_text(const FileRecord& record, const HeaderField& f) {
  if (!record.data) return f.short_text;
  const auto byte = [&](int i) { return static_cast<uint8_t>(record.header[f.offset + i]); };
  switch (f.form) {
    case 'b': return std::to_string(byte(0));
    case 'w': return std::to_string(byte(0) * 256 + byte(1));
    default: {
      std::string text;
      for (int i = 0; i < f.size; ++i) text += (f.form == 'j' && i ? "," : "") + std::to_string(byte(i));
      return text;
    }
  }
}

// ---- The library's side -----------------------------------------------------

std::string cell(const RecordObject& record, int row) { return std::string(record.field_table.cell(1, row)); }

int idc_number(std::string_view idc) {
  const std::string text(idc);
  if (text.empty()) return 1;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return *end == '\0' ? static_cast<int>(value) : 1;
}

// The record the exports find for this object's IDC is the object itself.
bool found_by_idc(int type, const RecordObject& record) {
  for (const auto& candidate : state().of_type(type).record_object_list)
    if (idc_number(candidate->IDC) == idc_number(record.IDC)) return candidate.get() == &record;
  return false;
}

std::string exported_field(int type, int idc, int number) {
  const char* text = ReadRecordTxtField(type, idc, number, nullptr);
  return text ? std::string(text, ReadSizeOfRecordTxtField(type, idc, number, nullptr)) : "<null>";
}

std::vector<std::string> transaction_files() { return test::testdata_files({"ansi", "biocts", "nbis"}); }

class Conformance : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

TEST_P(Conformance, EveryFieldReadsBackAsStored) {
  const Bytes file = test::read_file(test::testdata(GetParam()));
  ASSERT_FALSE(file.empty());
  const FileTransaction expected = read_transaction(file);
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int32_t>(file.size())), 1);
  const std::string message = ReadPlavexLastErrorMessage();

  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(ReadNISTByteArray()), ReadSizeOfNISTByteArray()), file);
  if (!expected.type1_readable) {
    // A Type-1 record with a tag of another type is refused whole.
    EXPECT_EQ(message.rfind("Error: Type-1 invalid message type = ", 0), 0u) << message;
    EXPECT_EQ(CheckIfRecordTypeExists(1), 0);
    return;
  }
  const int type1_rows = state().type1_field_table.row_count();
  for (const auto& [number, text] : expected.type1)
    if (number > 0 && number < type1_rows) {
      EXPECT_EQ(exported_field(1, -1, number), text) << "1." << number;
    }

  std::map<int, size_t> next_of_type;
  for (const FileRecord& record : expected.records) {
    const int type = record.type;
    const auto& list = state().of_type(type).record_object_list;
    const size_t index = next_of_type[type]++;
    if (index >= list.size()) {
      // The parse stopped before this record: it must have said why.
      EXPECT_NE(message, "OK. No error") << "Type-" << type << " record " << index << " missing silently";
      continue;
    }
    const RecordObject& object = *list[index];
    SCOPED_TRACE("Type-" + std::to_string(type) + " record at " + std::to_string(record.start));
    const bool by_export = found_by_idc(type, object);
    const int idc = idc_number(object.IDC);
    const auto read = [&](int row) { return by_export ? exported_field(type, idc, row) : cell(object, row); };
    EXPECT_EQ(object.record_start, record.start);

    if (binary_type(type)) {
      EXPECT_EQ(read(1), std::to_string(record.header.size() >= 4 ? record.length : record.header.size()));
      for (const HeaderField& f : layout(type)) EXPECT_EQ(read(f.row), header_text(record, f)) << "row " << f.row;
    } else {
      const int rows = object.field_table.row_count();
      const bool vendor_fields = type == 9 && record.fields.upper_bound(12) != record.fields.end();
      for (const auto& [number, text] : record.fields) {
        if (number < 1 || number >= rows) continue;
        // A Type-9 record with vendor blocks names the vendor in its format row.
        if (vendor_fields && number == 4) continue;
        EXPECT_EQ(read(number), text) << "field " << number;
      }
      if (rows < 1000) {
        for (int n = 1; n < rows; ++n)
          if (!record.fields.count(n)) {
            EXPECT_EQ(cell(object, n), "") << "absent field " << n;
          }
      }
    }

    if (type == 2 || type == 9) continue;
    const Bytes data = record.data.value_or("<null>");
    if (by_export) {
      EXPECT_EQ(test::binary_field(type, idc), data);
    } else {
      ASSERT_EQ(object.binary_data != nullptr, record.data.has_value());
      if (object.binary_data) {
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(object.binary_data), object.binary_data_size), data);
      }
    }
    if (object.binary_data) {
      // In place, not a copy.
      EXPECT_GE(object.binary_data, state().transaction.data());
      EXPECT_LE(object.binary_data + object.binary_data_size, state().transaction.data() + state().transaction.buffer_length);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Conformance, ::testing::ValuesIn(transaction_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test::test_name(info.param); });

// The file lists a Type-3, a Type-5 and a Type-6 record whose five bytes are
// no image record: each is reported as too short and the load goes on.
TEST(ConformanceFailFiles, RecordsTooShortForTheirHeader) {
  SetPlavexErrorReportMode(0);
  const Bytes file = test::read_file(test::testdata("biocts/an2011-fail-deprecated-records.an2"));
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int32_t>(file.size())), 1);
  EXPECT_EQ(std::string(ReadPlavexLastErrorMessage()),
            "Error: Record Type-6 Image designation character (IDC) = -1\ndoes not match IDC specified in\n"
            "Type-1 record File content (CNT) field where IDC = 2");
  for (int type : {3, 5, 6}) {
    ASSERT_EQ(ReadNumberOfRecords(type), 1) << type;
    EXPECT_EQ(std::string(ReadRecordTxtField(type, -1, 1, nullptr)), "5") << type;
    EXPECT_EQ(ReadRecordBinaryField(type, -1), nullptr) << type;
  }
}

}  // namespace
}  // namespace plavex
