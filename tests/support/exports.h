// Short forms of the exports that tests call over and over.
#pragma once

#include <string>

#include "plavex.h"
#include "support/nist_builder.h"

namespace plavex::test {

inline int32_t load_bytes(const Bytes& bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

// The transaction as ReadNISTByteArray gives it; "<null>" when refused.
inline Bytes transaction_bytes() {
  const uint8_t* bytes = ReadNISTByteArray();
  return bytes ? Bytes(reinterpret_cast<const char*>(bytes), ReadSizeOfNISTByteArray()) : "<null>";
}

// A field's value as ReadRecordTxtField gives it; "<null>" when refused.
inline std::string field_text(int type, int idc, int number, const char* name = nullptr) {
  const char* value = ReadRecordTxtField(type, idc, number, name);
  return value ? std::string(value, ReadSizeOfRecordTxtField(type, idc, number, name)) : "<null>";
}

// The record's binary data as ReadRecordBinaryField gives it; "<null>" when refused.
inline Bytes binary_field(int type, int idc) {
  const uint8_t* data = ReadRecordBinaryField(type, idc);
  return data ? Bytes(reinterpret_cast<const char*>(data), ReadSizeOfRecordBinaryField(type, idc)) : "<null>";
}

inline std::string last_error() { return ReadPlavexLastErrorMessage(); }

}  // namespace plavex::test
