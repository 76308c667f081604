// Any bytes handed to ReadNISTFromMemory: the load and every read that
// follows, the decoded image of each record read among them, must stay
// inside the data, within the limits of decoded images, and never crash.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "plavex.h"

namespace {

constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
constexpr int kFieldsRead[] = {1, 2, 3, 4, 6, 7, 8, 11, 998, 999};
constexpr const char* kNamesRead[] = {"LEN", "IDC", "FGP1", "HLL", "CGA", "HPS"};
// A few records of each type reach every reader; reading all of thousands
// of records would only repeat them, input after input.
constexpr int32_t kRecordsReadPerType = 16;

volatile uint8_t sink;

// Set when an image request ran out of memory: every later request would
// decode the same images again. (Records over the transaction's image budget
// answer with their own message and are not decoded again.)
bool images_failed = false;

void touch(const uint8_t* data, int32_t size) {
  // Reading every byte lets the sanitizers see a span that runs out of its block.
  if (!data || size <= 0) return;
  uint8_t x = 0;
  for (int32_t i = 0; i < size; ++i) x ^= data[i];
  sink = x;
}

void touch(const char* text, int32_t size) { touch(reinterpret_cast<const uint8_t*>(text), size); }

void read_record(int type, int32_t idc) {
  for (int number : kFieldsRead) {
    touch(ReadRecordTxtField(type, idc, number, nullptr), ReadSizeOfRecordTxtField(type, idc, number, nullptr));
    touch(ReadRecordTxtFieldName(type, idc, number), ReadSizeOfRecordTxtFieldName(type, idc, number, nullptr));
    touch(ReadRecordTxtFieldDescription(type, idc, number, nullptr),
          ReadSizeOfRecordTxtFieldDescription(type, idc, number, nullptr));
  }
  for (const char* name : kNamesRead) touch(ReadRecordTxtField(type, idc, -1, name), ReadSizeOfRecordTxtField(type, idc, -1, name));
  touch(ReadRecordExportedTxtFields(type, idc), ReadSizeOfRecordExportedTxtFields(type, idc));
  const uint8_t* data = ReadRecordBinaryField(type, idc);
  touch(data, ReadSizeOfRecordBinaryField(type, idc));

  if (images_failed) return;
  int32_t width = -1, height = -1;
  uint8_t* pixels = nullptr;
  if (CreateImageFromRecordBinaryField(type, idc, &width, &height, &pixels) == 1) {
    if (width < 0 || height < 0 || pixels == nullptr) __builtin_trap();
    touch(pixels, static_cast<int32_t>(3 * int64_t{width} * height + 1));
  } else if (std::string_view(ReadPlavexLastErrorMessage()) == "Error: out of memory") {
    images_failed = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetPlavexErrorReportMode(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  SetPlavexErrorReportMode(0);
  if (ReadNISTFromMemory(data, static_cast<int32_t>(size)) != 1) return 0;
  images_failed = false;
  touch(ReadNISTByteArray(), ReadSizeOfNISTByteArray());
  for (int type : kTypes) {
    if (CheckIfRecordTypeExists(type) != 1) continue;
    const int32_t count = ReadNumberOfRecords(type);
    if (type == 1) {
      read_record(1, -1);
      continue;
    }
    // The type's first records by their IDC, then an IDC that is seldom there.
    for (int32_t i = 1; i <= count && i <= kRecordsReadPerType; ++i) read_record(type, ReadIDCofRecord(type, i));
    read_record(type, -1);
  }
  return 0;
}
