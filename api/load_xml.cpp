// Loading a transaction in the XML encoding: the document is parsed first,
// then walked into a new transaction while the previous one is set aside,
// so a document that cannot be read leaves the previous transaction as it was.
#include <pugixml.hpp>

#include "api/load.h"
#include "core/default_type1.h"
#include "core/parse.h"
#include "core/state.h"
#include "xml/package_document.h"
#include "xml/reader/package_walker.h"

namespace plavex {

namespace {

int32_t load_xml_document(const uint8_t* data, size_t size) {
  std::unique_ptr<pugi::xml_document> document = parse_package_document(data, size);
  replace_transaction([&](TransactionState& previous) {
    auto& s = state();
    s.transaction_encoding = 1;
    s.xml_package_document = std::move(document);
    SetCreateRecordObjects(1);
    LoadRecordsFromXML();
    // The query exports see a transaction by its traditional bytes: keep
    // the previous ones, or give a library that held none the default
    // Type-1 record. They are not read while the encoding is XML.
    if (previous.transaction.buffer_length >= 1) {
      s.transaction = std::move(previous.transaction);
    } else {
      const std::string type1 = default_type1_record();
      s.transaction.assign(reinterpret_cast<const uint8_t*>(type1.data()), static_cast<int32_t>(type1.size()));
    }
    return true;
  });
  return 1;
}

}  // namespace

int32_t load_xml_from_memory(const uint8_t* data, int32_t size) {
  return load_xml_document(data, size > 0 && data != nullptr ? static_cast<size_t>(size) : 0);
}

int32_t load_xml_from_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes)) return 0;
  return load_xml_document(bytes.data(), bytes.size());
}

}  // namespace plavex
