/*
 * Parses a traditional-encoding transaction back into records so that tests can check the bytes.
 * read_nist reads the Type-1 record and splits its CNT field into type and IDC entries. It then
 * reads each listed record from where the previous one ended, as binary or tagged according to
 * NistRecord::binary(). Parsing stops at the first error, and the message names the record, plus a
 * byte offset where the tag-level parsers give one. Bytes left after the last listed record are
 * counted, not rejected.
 */
#include "support/nist_reader.h"

#include <cstdlib>

namespace plavex::test {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits at `pos` as a number; false when there are none (or too many).
bool read_number(const Bytes& bytes, size_t& pos, int64_t& value) {
  const size_t first = pos;
  value = 0;
  while (pos < bytes.size() && is_digit(bytes[pos]) && pos - first < 12) value = value * 10 + (bytes[pos++] - '0');
  return pos > first;
}

// A tag "T.N:" at `pos`; on success `pos` is the first byte of the value.
bool read_tag(const Bytes& bytes, size_t& pos, int& type, int& number) {
  int64_t t = 0, n = 0;
  // Both the '.' and the ':' are consumed here. On failure `pos` may have moved, so callers report
  // the tag's start instead.
  if (!read_number(bytes, pos, t) || pos >= bytes.size() || bytes[pos++] != '.') return false;
  if (!read_number(bytes, pos, n) || pos >= bytes.size() || bytes[pos++] != ':') return false;
  type = static_cast<int>(t);
  number = static_cast<int>(n);
  return true;
}

std::string at(size_t pos) { return " at byte " + std::to_string(pos); }

// A tagged record: fields up to the one closed by FS; field 999 of Types 10
// to 99 holds binary data and runs to the byte before the record's last one,
// which LEN places.
std::string read_tagged(const Bytes& bytes, size_t start, int expected_type, NistRecord& record) {
  size_t pos = start;
  for (;;) {
    const size_t tag_start = pos;
    int type = 0, number = 0;
    if (!read_tag(bytes, pos, type, number)) return "no field tag" + at(tag_start);
    if (type != expected_type) return "a tag of Type-" + std::to_string(type) + at(tag_start);
    // The field keeps the tag's own bytes next to its number.
    NistField field{number, bytes.substr(tag_start, pos - tag_start), {}};
    if (number == 999 && expected_type >= 10) {
      if (record.len <= 0) return "field 999 without a LEN before it";
      // LEN counts from the record's first byte, so start 100 with LEN 50 puts the closing FS at
      // byte 149; that byte must also lie at or after the value's first byte.
      const size_t last = start + static_cast<size_t>(record.len) - 1;
      if (last >= bytes.size() || last < pos || bytes[last] != FS) return "LEN does not end field 999 on FS";
      field.value = bytes.substr(pos, last - pos);
      record.fields.push_back(std::move(field));
      record.end = last + 1;
      break;
    }
    // Every other field runs to the next GS or FS, so its value can hold neither separator.
    const size_t stop = bytes.find_first_of(std::string{GS, FS}, pos);
    if (stop == std::string::npos) return "a field without GS or FS" + at(tag_start);
    field.value = bytes.substr(pos, stop - pos);
    if (number == 1) {
      size_t digits = 0;
      int64_t len = 0;
      // LEN must be made only of digits, and at most 12 of them.
      if (!read_number(field.value, digits, len) || digits != field.value.size()) return "LEN is not a number";
      record.len = len;
    }
    record.fields.push_back(std::move(field));
    pos = stop + 1;
    if (bytes[stop] == FS) {
      record.end = pos;
      break;
    }
  }
  record.bytes = bytes.substr(start, record.end - start);
  return {};
}

// Types 3 to 8: a 4-byte big-endian LEN, the header and the image data.
std::string read_binary(const Bytes& bytes, size_t start, NistRecord& record) {
  if (start + 4 > bytes.size()) return "no room for the 4-byte LEN";
  int64_t len = 0;
  // A 4-byte big-endian length; int64 holds any 32-bit value without trouble over the sign.
  for (int i = 0; i < 4; ++i) len = (len << 8) | static_cast<uint8_t>(bytes[start + i]);
  record.len = len;
  // A LEN below 5 cannot cover the LEN bytes themselves plus one header byte, and a LEN that runs
  // past the buffer is refused.
  if (len < 5 || start + static_cast<size_t>(len) > bytes.size()) return "LEN " + std::to_string(len) + " does not fit";
  record.end = start + static_cast<size_t>(len);
  record.bytes = bytes.substr(start, record.end - start);
  return {};
}

}  // namespace

// Returns the first field with this number, or nullptr if there is none.
const NistField* NistRecord::field(int number) const {
  for (const auto& f : fields)
    if (f.number == number) return &f;
  return nullptr;
}

std::string NistRecord::idc() const {
  // Binary records take the IDC from the byte right after the 4-byte LEN, written as a decimal
  // number. Tagged records take the text of field 2, or "" when it is absent.
  if (binary()) return bytes.size() > 4 ? std::to_string(static_cast<uint8_t>(bytes[4])) : "";
  const NistField* f = field(2);
  return f ? f->value : "";
}

const NistRecord* NistTransaction::find(int type, int idc) const {
  for (const auto& record : records)
    if (record.type == type && type != 1 && std::atoi(record.cnt_idc.c_str()) == idc) return &record;
  return nullptr;
}

std::vector<const NistRecord*> NistTransaction::of_type(int type) const {
  std::vector<const NistRecord*> found;
  for (const auto& record : records)
    if (record.type == type) found.push_back(&record);
  return found;
}

std::vector<std::pair<std::string, std::string>> cnt_entries(const Bytes& cnt) {
  std::vector<std::pair<std::string, std::string>> entries;
  size_t pos = 0;
  // Using <= yields one entry even for empty text, and an empty entry after a trailing RS.
  // "1<US>2<RS>4<US>01" gives (1,2) and (4,01); an entry without US gets "" as its IDC.
  while (pos <= cnt.size()) {
    size_t stop = cnt.find(RS, pos);
    if (stop == std::string::npos) stop = cnt.size();
    const std::string entry = cnt.substr(pos, stop - pos);
    const size_t us = entry.find(US);
    entries.emplace_back(entry.substr(0, us), us == std::string::npos ? "" : entry.substr(us + 1));
    pos = stop + 1;
  }
  return entries;
}

NistTransaction read_nist(const Bytes& bytes) {
  NistTransaction transaction;
  NistRecord type1;
  type1.type = 1;
  if (std::string error = read_tagged(bytes, 0, 1, type1); !error.empty()) {
    transaction.error = "Type-1: " + error;
    return transaction;
  }
  transaction.records.push_back(type1);
  const NistField* cnt = type1.field(3);
  if (!cnt) {
    transaction.error = "Type-1 holds no CNT";
    return transaction;
  }
  size_t pos = type1.end;
  for (const auto& [type_text, idc_text] : cnt_entries(cnt->value)) {
    const int type = std::atoi(type_text.c_str());
    // CNT's own entry of type 1 describes the Type-1 record, which has already been read.
    if (type == 1) continue;
    NistRecord record;
    record.type = type;
    record.cnt_idc = idc_text;
    record.start = pos;
    // Records lie back to back: each one starts where the previous one ended.
    const std::string error = record.binary() ? read_binary(bytes, pos, record) : read_tagged(bytes, pos, type, record);
    if (!error.empty()) {
      transaction.error = "Type-" + type_text + " IDC " + idc_text + ": " + error;
      return transaction;
    }
    pos = record.end;
    transaction.records.push_back(std::move(record));
  }
  // Bytes after the last listed record are reported to the caller, not treated as an error.
  transaction.trailing_bytes = bytes.size() - pos;
  return transaction;
}

}  // namespace plavex::test
