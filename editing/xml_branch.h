// Where the creation, saving and text-insert exports hand over to the XML
// encoding's editor: each export takes its XML branch when
// transaction_encoding is 1 and xml_editor_available() (CreateNewNISTFile:
// when the encoding it found was 1). Until that editor exists the stand-ins
// in not_yet_available.cpp make xml_editor_available() false, so every
// transaction, even one asked for in the XML encoding through
// SetAnsiNistItlVersion, is created, edited and saved in the traditional
// encoding.
#pragma once

#include <cstdint>

namespace plavex {

bool xml_editor_available();

void CreateNewXMLPackage();
void WriteXMLPackageToFile(const char* file_name);
int32_t InsertRecordTxtFieldXML(int32_t record_type, int32_t idc, int32_t record_field_number,
                                const char* record_field_name, const char* value);

}  // namespace plavex
