/*
 * Finds real image data by compression name. kSources ties each compression to a reference file
 * and the record type that holds it. The lookup loads that file, then scans that type's records
 * for the first whose CGA text equals the name.
 */
#include "support/reference_payloads.h"

#include "plavex.h"

namespace plavex::test {

namespace {

struct Source {
  const char* compression;
  const char* file;
  int record_type;
};

constexpr Source kSources[] = {
    {"WSQ20", "ansi/type-14-tip-eji-wsq.an2", 14},
    {"JPEGB", "ansi/type-10-sap10.an2", 10},
    {"JP2L", "ansi/type-15-palms.an2", 15},
    {"PNG", "ansi/type-17-iris.an2", 17},
};

std::string text_field(int record_type, int idc, const char* mnemonic) {
  const char* value = ReadRecordTxtField(record_type, idc, -1, mnemonic);
  // A null text reads as "", which never equals a compression name.
  return value ? value : "";
}

}  // namespace

ReferencePayload reference_payload(const std::string& compression) {
  for (const Source& source : kSources) {
    if (compression != source.compression) continue;
    // A file that cannot be read yields the compression with empty sizes and data.
    if (ReadNISTFromFile(testdata(source.file).c_str()) != 1) return {compression, "", "", ""};
    for (int index = 1; index <= ReadNumberOfRecords(source.record_type); ++index) {
      const int idc = ReadIDCofRecord(source.record_type, index);
      if (text_field(source.record_type, idc, "CGA") != compression) continue;
      const auto* data = reinterpret_cast<const char*>(ReadRecordBinaryField(source.record_type, idc));
      const int32_t size = ReadSizeOfRecordBinaryField(source.record_type, idc);
      // A match without binary data ends the search, so later records are not tried and the empty
      // payload is returned.
      if (data == nullptr || size <= 0) break;
      return {compression, text_field(source.record_type, idc, "HLL"), text_field(source.record_type, idc, "VLL"),
              Bytes(data, size)};
    }
  }
  return {compression, "", "", ""};
}

}  // namespace plavex::test
