// Loading a transaction in the XML encoding: the document is parsed first,
// then walked into a new transaction while the previous one is set aside,
// so a document that cannot be read leaves the previous transaction as it was.
#include <new>
#include <optional>
#include <pugixml.hpp>

#include "api/load.h"
#include "core/file_reader.h"
#include "core/parse.h"
#include "core/state.h"
#include "plavex.h"
#include "xml/package_document.h"
#include "xml/reader/package_walker.h"

namespace plavex {

namespace {

int32_t load_xml_document(DocumentBytes&& bytes) {
  std::unique_ptr<pugi::xml_document> document = parse_package_document(std::move(bytes));
  const bool loaded = replace_transaction([&](TransactionState& previous) {
    auto& s = state();
    // The query exports see a transaction by its traditional bytes: a library
    // that held none gets a new transaction's default Type-1 record, one that
    // held some keeps them. They are not read while the encoding is XML.
    const bool keep_bytes = previous.transaction.buffer_length >= 1;
    if (!keep_bytes && CreateNewNISTFile() != 1) return false;
    s.transaction_encoding = 1;
    s.xml_package_document = std::move(document);
    SetCreateRecordObjects(1);
    LoadRecordsFromXML();
    if (keep_bytes) s.transaction = std::move(previous.transaction);
    return true;
  });
  if (!loaded) return 0;
  // The next new transaction is made in the encoding just loaded.
  state().new_transaction_encoding = 1;
  return 1;
}

}  // namespace

int32_t load_xml_from_memory(const uint8_t* data, int32_t size) {
  return load_xml_document(DocumentBytes::copy_of(data, size > 0 && data != nullptr ? static_cast<size_t>(size) : 0));
}

int32_t load_xml_from_file(const std::string& path) {
  // Read into the block the document is parsed in, so the text is held once.
  std::optional<DocumentBytes> bytes;
  const std::optional<size_t> filled = read_whole_file_into(path, [&](size_t size) -> uint8_t* {
    try {
      return bytes.emplace(size).data();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  });
  if (!filled) return 0;
  bytes->truncate(*filled);
  return load_xml_document(std::move(*bytes));
}

}  // namespace plavex
