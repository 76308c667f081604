/*
 * A stand-in for libplavex that plavexdemo can load: every export of the
 * header, answering as PLAVEX_STUB_MODE says, so that the tests can see what
 * the client calls and how it prints answers the real library rarely gives.
 *   (unset)  ReadNISTFromMemory prints its length and bytes; no record type
 *            is present; any other call prints the export's name.
 *   "null"   Types 1 and 9 hold one record (IDC 7); every text query answers NULL.
 *   "long"   Type-1 is present; every value is 20,000 bytes long.
 * Built once as is and once without DeleteRecord.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plavex.h"

/* Reads PLAVEX_STUB_MODE afresh on every call, so each export answers for the mode set when the
   call happens. An unset variable counts as the empty string, so mode_is("") is true both when it
   is unset and when it is set to "". */
static int mode_is(const char *mode) {
  const char *value = getenv("PLAVEX_STUB_MODE");
  return strcmp(value != NULL ? value : "", mode) == 0;
}

/* Writes the export's name and a newline to stdout, so a call the client should not make shows up
   in the output the demo tests compare. */
static void unexpected(const char *name) { printf("%s\n", name); }

/* Has static storage, so it starts as all zero bytes. Only the first 20,000 bytes are ever filled,
   so the last byte stays 0 and the buffer reads as a NUL-terminated run of 20,000 'x'. */
static char long_value[20001];

/* Echoes the size and then exactly size bytes only when no mode is set. This lets the short-read
   test compare the reported length with what the file really held. It reports success in every
   mode. */
PLAVEX_API int32_t ReadNISTFromMemory(const uint8_t *data, int32_t size) {
  if (mode_is("")) {
    printf("ReadNISTFromMemory(%d): ", (int)size);
    fwrite(data, 1, (size_t)size, stdout);
    putchar('\n');
  }
  return 1;
}

/* "null" reports Types 1 and 9, "long" reports Type-1 only, and any other mode reports no type.
   The client therefore has nothing to walk when the mode is unset. */
PLAVEX_API int32_t CheckIfRecordTypeExists(int32_t record_type) {
  if (mode_is("null")) return record_type == 1 || record_type == 9;
  if (mode_is("long")) return record_type == 1;
  return 0;
}

/* Gives 1 for Type-1 in every mode and for any type in "null" mode, otherwise 0. The comparison
   yields 0 or 1, which is used directly as the count. */
PLAVEX_API int32_t ReadNumberOfRecords(int32_t record_type) { return record_type == 1 || mode_is("null"); }
/* Every record answers IDC 7, the value the "null" report prints as "Type-9 (7)". */
PLAVEX_API int32_t ReadIDCofRecord(int32_t record_type, int32_t record_index) { return 7; }

/* Serves every text query. "null" answers NULL, "long" refills and hands out the shared
   20,000-byte buffer, and any other mode gives short_text. */
static const char *text_answer(const char *short_text) {
  if (mode_is("null")) return NULL;
  if (mode_is("long")) {
    memset(long_value, 'x', sizeof long_value - 1);
    return long_value;
  }
  return short_text;
}

PLAVEX_API const char *ReadRecordTxtField(int32_t record_type, int32_t idc, int32_t record_field_number,
                                          const char *record_field_name) {
  return text_answer("value");
}
/* In "long" mode the name stays "N", so only the value is long; the report line starts "Type-1
   record D (N) = xxx". */
PLAVEX_API const char *ReadRecordTxtFieldName(int32_t record_type, int32_t idc, int32_t record_field_number) {
  return mode_is("long") ? "N" : text_answer("N");
}
/* In "long" mode the description stays "D" for the same reason as the name. */
PLAVEX_API const char *ReadRecordTxtFieldDescription(int32_t record_type, int32_t idc, int32_t record_field_number,
                                                     const char *record_field_name) {
  return mode_is("long") ? "D" : text_answer("D");
}
PLAVEX_API int32_t ReadSizeOfRecordBinaryField(int32_t record_type, int32_t idc) { return 0; }

/* Bound by the client and never called. */
PLAVEX_API int32_t CreateNewNISTFile(void) { unexpected("CreateNewNISTFile"); return 0; }
PLAVEX_API int32_t WriteNISTToFile(const char *file_name) { unexpected("WriteNISTToFile"); return 0; }
PLAVEX_API const uint8_t *ReadNISTByteArray(void) { unexpected("ReadNISTByteArray"); return NULL; }
PLAVEX_API int32_t ReadSizeOfNISTByteArray(void) { unexpected("ReadSizeOfNISTByteArray"); return 0; }
PLAVEX_API int32_t ReadNISTFromFile(const char *file_name) { unexpected("ReadNISTFromFile"); return 0; }
PLAVEX_API int32_t ReadSizeOfRecordTxtField(int32_t record_type, int32_t idc, int32_t record_field_number,
                                            const char *record_field_name) {
  unexpected("ReadSizeOfRecordTxtField");
  return 0;
}
PLAVEX_API int32_t ReadSizeOfRecordTxtFieldName(int32_t record_type, int32_t idc, int32_t record_field_number,
                                                const char *record_field_name) {
  unexpected("ReadSizeOfRecordTxtFieldName");
  return 0;
}
PLAVEX_API int32_t ReadSizeOfRecordTxtFieldDescription(int32_t record_type, int32_t idc, int32_t record_field_number,
                                                       const char *record_field_name) {
  unexpected("ReadSizeOfRecordTxtFieldDescription");
  return 0;
}
PLAVEX_API const char *ReadRecordExportedTxtFields(int32_t record_type, int32_t idc) {
  unexpected("ReadRecordExportedTxtFields");
  return NULL;
}
PLAVEX_API int32_t ReadSizeOfRecordExportedTxtFields(int32_t record_type, int32_t idc) {
  unexpected("ReadSizeOfRecordExportedTxtFields");
  return 0;
}
PLAVEX_API const uint8_t *ReadRecordBinaryField(int32_t record_type, int32_t idc) {
  unexpected("ReadRecordBinaryField");
  return NULL;
}
PLAVEX_API int32_t CreateImageFromRecordBinaryField(int32_t record_type, int32_t idc, int32_t *width, int32_t *height,
                                                    uint8_t **pixels) {
  unexpected("CreateImageFromRecordBinaryField");
  return 0;
}
PLAVEX_API int32_t InsertRecordBinaryFieldFromFile(int32_t record_type, int32_t idc, const char *file_name) {
  unexpected("InsertRecordBinaryFieldFromFile");
  return 0;
}
PLAVEX_API int32_t InsertRecordBinaryFieldFromMemory(int32_t record_type, int32_t idc, const uint8_t *data,
                                                     int32_t size, const char *compression_name,
                                                     int32_t compression_code, int32_t width, int32_t height) {
  unexpected("InsertRecordBinaryFieldFromMemory");
  return 0;
}
PLAVEX_API int32_t InsertRecordTxtField(int32_t record_type, int32_t idc, int32_t record_field_number,
                                        const char *record_field_name, const char *value) {
  unexpected("InsertRecordTxtField");
  return 0;
}
#ifndef STUB_WITHOUT_DELETE_RECORD
/* Left out when STUB_WITHOUT_DELETE_RECORD is defined. The client then fails to bind with
   "undefined symbol: DeleteRecord" before it touches its input. */
PLAVEX_API int32_t DeleteRecord(int32_t record_type, int32_t idc) { unexpected("DeleteRecord"); return 0; }
#endif
/* The only export listed as never called that reports 1 rather than 0 or NULL. */
PLAVEX_API int32_t SetPlavexErrorReportMode(int32_t mode) { unexpected("SetPlavexErrorReportMode"); return 1; }
PLAVEX_API const char *ReadPlavexLastErrorMessage(void) { unexpected("ReadPlavexLastErrorMessage"); return ""; }
