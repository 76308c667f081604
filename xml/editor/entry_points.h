// The XML encoding's editor as the creation, saving and editing exports
// (editing/) call it: each export takes its XML branch when the transaction
// it works on is in the XML encoding (transaction_encoding 1);
// CreateNewNISTFile when the encoding chosen for new transactions is.
#pragma once

#include <cstdint>

namespace plavex {

// Makes the current transaction a new, empty XML package; raises when it
// cannot be built, and the caller puts the previous transaction back.
void CreateNewXMLPackage();
// Each takes the export's arguments unchanged; the export returns its result.
int32_t WriteXMLPackageToFile(const char* file_name);
int32_t InsertRecordTxtFieldXML(int32_t record_type, int32_t idc, int32_t record_field_number,
                                const char* record_field_name, const char* value);
int32_t InsertRecordBinaryFieldFromMemoryXML(int32_t record_type, int32_t idc, const uint8_t* data, int32_t size,
                                             const char* compression_name, int32_t compression_code, int32_t width,
                                             int32_t height);
int32_t InsertRecordBinaryFieldFromFileXML(int32_t record_type, int32_t idc, const char* file_name);
int32_t DeleteRecordXML(int32_t record_type, int32_t idc);

}  // namespace plavex
