// Any bytes as an XML transaction: the parse, the walk and every query on
// what it built must stay inside their data, finish quickly and never crash.
// Then a new record and a deletion, each of whose re-read of the records it
// touched is compared with a walk of the whole package.
// Seeds: the XML test fixtures (PLAVEX_XML_SEED_DIR=dir xml_load_test, and
// reader_every_row_test for a record of every type that fills each row, and
// the reader tests reader_type*_test).
#include <cstddef>
#include <cstdint>
#include <limits>

#include "api/load.h"
#include "core/errors.h"
#include "core/state.h"
#include "imaging/decoders.h"
#include "plavex.h"

namespace {

constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
// Types whose images no export hands out; their decoders serve the Type-9
// composition, so they are run directly.
constexpr int kDecodedOnlyTypes[] = {19, 20};
constexpr int kRecordsRead = 8;

volatile uint8_t sink;

void touch(const void* data, int32_t size) {
  if (!data || size <= 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint8_t x = 0;
  for (int32_t i = 0; i < size; ++i) x ^= bytes[i];
  sink = x;
}

void read_record(int type, int32_t idc) {
  const int last_row = type == 1 ? 19 : 999;
  for (int row = 1; row < last_row; ++row)
    touch(ReadRecordTxtField(type, idc, row, nullptr), ReadSizeOfRecordTxtField(type, idc, row, nullptr));
  for (const char* name : {"RCC", "IDC", "CNT", "HLL", "CGA", "GEO", "FGP1", "FMT"})
    touch(ReadRecordTxtField(type, idc, -1, name), ReadSizeOfRecordTxtField(type, idc, -1, name));
  touch(ReadRecordExportedTxtFields(type, idc), ReadSizeOfRecordExportedTxtFields(type, idc));
  touch(ReadRecordBinaryField(type, idc), ReadSizeOfRecordBinaryField(type, idc));
  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  if (CreateImageFromRecordBinaryField(type, idc, &width, &height, &pixels) == 1)
    touch(pixels, 3 * width * height);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetPlavexErrorReportMode(0);
  // Every reload after an XML edit is compared with a walk of the whole package.
  plavex::state().xml_verify_reloads = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  SetPlavexErrorReportMode(0);
  // Straight into the XML load, as a file named .xml goes, whatever the first bytes.
  const int32_t loaded = plavex::run_export<int32_t>(0, [&] { return plavex::load_xml_from_memory(data, static_cast<int32_t>(size)); });
  if (loaded != 1) return 0;
  touch(ReadNISTByteArray(), ReadSizeOfNISTByteArray());
  for (int type : kTypes) {
    if (CheckIfRecordTypeExists(type) != 1) continue;
    if (type == 1) {
      read_record(1, -1);
      continue;
    }
    const int32_t count = ReadNumberOfRecords(type);
    for (int32_t i = 1; i <= count && i <= kRecordsRead; ++i) read_record(type, ReadIDCofRecord(type, i));
  }
  for (int type : kDecodedOnlyTypes)
    if (CheckIfRecordTypeExists(type) == 1)
      plavex::run_export<int32_t>(0, [&] { return plavex::decode_images_of_type(type) ? 1 : 0; });
  InsertRecordTxtField(2, -1, 4, nullptr, "2026-12-14");
  for (int type : kTypes) {
    if (type == 1 || ReadNumberOfRecords(type) == 0) continue;
    DeleteRecord(type, ReadIDCofRecord(type, 1));
    break;
  }
  return 0;
}
