// The parse driver of the traditional encoding and the per-type parsers.
#pragma once

namespace plavex {

// Resets the parsed state, then parses `buffer`: Type-1, then every record
// its CNT lists, in CNT order.
void ParseNISTBuffer();
// Clears the parsed state; frees the record objects of types in create mode.
void ResetParsedRecords();
// 1: the next parse or XML walk builds new record objects; 0: it rewrites them.
void SetCreateRecordObjects(int mode);

// What a record parser returns; anything but kRead stops the parse.
inline constexpr int kRead = 0;               // the record was read
inline constexpr int kForeignTag = 1;         // a tag of another record type ended it
inline constexpr int kNoBytesLeft = 2;        // nothing to read at the position
inline constexpr int kInvalidLength = 3;      // LEN cannot place the record
inline constexpr int kFieldNumberRefused = 4; // its last field had a number outside the table

// Each parses one record at position_in_buffer, leaves the position at the
// next record and last_parsed_idc at the record's IDC, and returns 0 when the
// record was read.
int ParseType1Record();
int ParseType2Record();
int ParseType3Record();
int ParseType4Record();
int ParseType5Record();
int ParseType6Record();
int ParseType7Record();
int ParseType8Record();
int ParseType9Record();
// Types 10 to 22, 98 and 99 share one tagged-record parser.
int ParseTaggedRecord(int record_type);

// The parser of a record type 2..99, run at the current position.
int ParseRecordOfType(int record_type);

}  // namespace plavex
