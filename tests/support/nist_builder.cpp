/*
 * Builds traditional-encoding NIST transactions byte by byte, and provides file, temporary-folder
 * and test-data helpers for tests. transaction writes a Type-1 record whose CNT lists each
 * record's type and IDC, then appends the records' bytes. Those bytes come from tagged_record for
 * text records, or from binary_record and fixed_header_record for binary ones.
 */
#include "support/nist_builder.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <iterator>
#include <sstream>

namespace plavex::test {

namespace {
// Pads the field number to `digits`, so tag(2, 1, 3) is "2.001:".
std::string tag(int type, int field, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%0*d:", type, digits, field);
  return text;
}
}  // namespace

Bytes tagged_record(int type, const Fields& fields, int tag_digits) {
  Bytes body;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Field 999 always gets a three-digit tag, whatever tag_digits is. Every field ends in GS
    // except the last, which ends in FS.
    body += tag(type, fields[i].first, fields[i].first == 999 ? 3 : tag_digits) + fields[i].second;
    body += (i + 1 == fields.size()) ? FS : GS;
  }
  const std::string len_tag = tag(type, 1, tag_digits);
  // LEN counts its own digits: grow it until it is stable.
  size_t length = len_tag.size() + 1 + body.size() + 1;
  // Take the tag "2.001:" and a 20-byte body. The first guess is 28, whose two digits give 6 + 2 +
  // 1 + 20 = 29; 29 also has two digits and gives 29 again, so LEN is 29.
  for (;;) {
    const size_t total = len_tag.size() + std::to_string(length).size() + 1 + body.size();
    if (total == length) break;
    length = total;
  }
  // With no fields, FS alone closes LEN: "1.001:8" followed by FS is 8 bytes.
  if (fields.empty()) return len_tag + std::to_string(length) + FS;
  return len_tag + std::to_string(length) + GS + body;
}

Bytes be(uint32_t value, int count) {
  Bytes out;
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

Bytes binary_record(const Bytes& header_after_len, const Bytes& data) {
  // LEN counts its own 4 bytes plus the header and the data.
  return be(static_cast<uint32_t>(4 + header_after_len.size() + data.size()), 4) + header_after_len + data;
}

Bytes fixed_header_record(int idc, int imp, const uint8_t fgp[6], int isr, int hll, int vll, int gca,
                          const Bytes& data) {
  // The header after LEN is IDC, IMP, six FGP bytes, ISR, two-byte HLL and VLL, and GCA: 14 bytes,
  // or 18 with LEN. The single-byte fields keep only their low byte.
  Bytes header;
  header.push_back(static_cast<char>(idc));
  header.push_back(static_cast<char>(imp));
  for (int i = 0; i < 6; ++i) header.push_back(static_cast<char>(fgp[i]));
  header.push_back(static_cast<char>(isr));
  header += be(hll, 2) + be(vll, 2);
  header.push_back(static_cast<char>(gca));
  return binary_record(header, data);
}

Bytes transaction(const std::vector<Record>& records, const Fields& type1_extra) {
  // CNT begins with the subfield "1<US>n", where n is the number of records. Then comes one RS-led
  // subfield per record, its IDC padded to two digits, so type 4 with IDC 1 gives "4<US>01".
  Bytes cnt = "1" + std::string(1, US) + std::to_string(records.size());
  for (const auto& r : records) cnt += RS + std::to_string(r.type) + US + (r.idc < 10 ? "0" : "") + std::to_string(r.idc);
  // Field 2 (version "0500") and field 3 (CNT) come first; the extra fields follow in the order
  // given.
  Fields type1 = {{2, "0500"}, {3, cnt}};
  type1.insert(type1.end(), type1_extra.begin(), type1_extra.end());
  Bytes out = tagged_record(1, type1);
  for (const auto& r : records) out += r.bytes;
  return out;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path make_temp_dir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
  // mkdtemp fills in the X's in place, so `pattern` becomes the new folder's path; failure throws
  // runtime_error.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
  return pattern;
}

std::string testdata(const std::string& relative) { return std::string(PLAVEX_TESTDATA) + "/" + relative; }

std::vector<std::string> testdata_files(std::initializer_list<const char*> folders) {
  std::vector<std::string> files;
  for (const char* folder : folders) {
    std::error_code error;
    // A missing folder only sets `error` and adds nothing, instead of throwing; only regular files
    // are listed.
    for (const auto& entry : std::filesystem::directory_iterator(testdata(folder), error))
      if (entry.is_regular_file()) files.push_back(std::string(folder) + "/" + entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string test_name(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

}  // namespace plavex::test
