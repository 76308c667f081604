// Builds traditional-encoding transactions for tests, byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace plavex::test {

inline constexpr char FS = 0x1C, GS = 0x1D, RS = 0x1E, US = 0x1F;

using Bytes = std::string;  // raw bytes; may hold NUL and separators
using Fields = std::vector<std::pair<int, Bytes>>;

// A tagged record "T.001:LEN<GS>T.002:..." with LEN computed to cover the
// record exactly (LEN counts its own digits). Fields are written in the
// order given; a field 999 value is written last as raw bytes.
Bytes tagged_record(int type, const Fields& fields_after_len, int tag_digits = 3);

// A binary record of Types 3-8: a 4-byte big-endian LEN, the header bytes
// after LEN, then the data.
Bytes binary_record(const Bytes& header_after_len, const Bytes& data);

// An 18-byte-header record of Types 3 to 6.
Bytes fixed_header_record(int idc, int imp, const uint8_t fgp[6], int isr, int hll, int vll, int gca,
                          const Bytes& data);

struct Record {
  int type;
  int idc;
  Bytes bytes;
};

// A whole transaction: a Type-1 record whose CNT lists `records` (with
// extra Type-1 fields after CNT), followed by the records' bytes.
Bytes transaction(const std::vector<Record>& records, const Fields& type1_extra = {{4, "TOT"}, {5, "20260101"}});

// Big-endian integer of `count` bytes.
Bytes be(uint32_t value, int count);

// Reads a whole file; "" when it cannot be read.
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);

// A new empty folder "<temp>/<prefix>_XXXXXX"; the caller removes it.
std::filesystem::path make_temp_dir(const std::string& prefix = "plavex_test");

// Path of a file under the shared NIST test data.
std::string testdata(const std::string& relative);
// "folder/name" of every file in these folders of the shared test data, sorted.
std::vector<std::string> testdata_files(std::initializer_list<const char*> folders);
// A test name made of a text such as a file name: every character but
// letters and digits becomes "_".
std::string test_name(std::string text);

}  // namespace plavex::test
