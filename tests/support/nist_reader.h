// A small reader of the traditional encoding for tests, independent of the
// library's parser: it takes a transaction apart by the format's own rules
// (tags, GS/FS, the Type-1 CNT, a tagged record's LEN, the 4-byte LEN of the
// binary records of Types 3 to 8, field 999 running to the record's last
// byte) so that what an edit or a save wrote can be checked byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/nist_builder.h"

namespace plavex::test {

struct NistField {
  int number = -1;  // the tag's field number
  std::string tag;  // the tag as written ("1.03:", "2.005:")
  Bytes value;      // the bytes between the tag and the closing GS/FS (field 999: the binary data)
};

struct NistRecord {
  int type = 0;
  std::string cnt_idc;  // the IDC text CNT lists for the record ("" for Type-1)
  size_t start = 0;     // the record's bytes in the transaction: [start, end)
  size_t end = 0;
  int64_t len = -1;           // the LEN the record states
  std::vector<NistField> fields;  // tagged records, in file order
  Bytes bytes;                // the whole record, as in the transaction

  bool binary() const { return type >= 3 && type <= 8; }
  // LEN states the record's exact length.
  bool len_exact() const { return len == static_cast<int64_t>(end - start); }
  // The first field with the number, or nullptr.
  const NistField* field(int number) const;
  // The IDC field (2.002, 10.002 ...) of a tagged record, or the IDC byte of a binary one.
  std::string idc() const;
};

struct NistTransaction {
  std::vector<NistRecord> records;  // Type-1 first, then every record CNT lists, in CNT order
  std::string error;                // why the reading stopped; empty when every record was read
  size_t trailing_bytes = 0;        // bytes after the last record

  bool ok() const { return error.empty() && trailing_bytes == 0; }
  const NistRecord& type1() const { return records.front(); }
  // The first record of the type with the CNT IDC text read as a number, or nullptr.
  const NistRecord* find(int type, int idc) const;
  // Every record of the type, in file order.
  std::vector<const NistRecord*> of_type(int type) const;
};

NistTransaction read_nist(const Bytes& transaction);

// "1" US "3" RS "2" US "0" ... as (type, IDC text) pairs.
std::vector<std::pair<std::string, std::string>> cnt_entries(const Bytes& cnt);

}  // namespace plavex::test
