// The record builders behind the binary inserts. Each writes a whole record
// around the request's data (or without data), as a new record or in place
// of the record whose type and IDC CNT lists, and returns the IDC written,
// or 0 after reporting a refusal; a failure it raises is reported by the
// export. The export has run the guard and settled every value first.
#pragma once

#include <cstdint>

#include "imaging/binary_request.h"

namespace plavex {

using BinaryRecordBuilder = int32_t (*)(int record_type, BinaryRecordRequest request);

// Types 3 to 8: the fixed header, then the data (fixed_header_records.cpp).
int32_t InsertFixedHeaderRecord(int record_type, BinaryRecordRequest request);
// Tagged types, by the tagged editor's table (tagged_records.cpp). Type-9
// holds no binary data: asked for a new record without data it creates an
// empty one, otherwise it writes nothing and returns 1. Returns -1 (reported)
// for Types 15 to 99 when CNT lists the IDC but no record carries it.
int32_t InsertTaggedBinaryRecord(int record_type, BinaryRecordRequest request);

}  // namespace plavex
