#include "xml/editor/package_edit.h"

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "xml/package_document.h"
#include "xml/reader/package_walker.h"
#include "xml/xml_memory.h"

namespace plavex {

bool package_document_ready() {
  const auto& document = state().xml_package_document;
  if (document && document->document_element()) return true;
  ReportError(kNotCreatedMessage);
  return false;
}

int32_t edit_package(const std::function<PackageEditOutcome(pugi::xml_document& document)>& edit) {
  int32_t result = 0;
  replace_transaction([&](TransactionState& previous) {
    auto& s = state();
    const XmlAllocationWatch watch;
    auto document = std::make_unique<pugi::xml_document>();
    document->reset(*previous.xml_package_document);
    s.highest_idc = previous.highest_idc;
    const PackageEditOutcome outcome = edit(*document);
    // A copy or a change that lost a part of the document is no edit.
    watch.raise_if_failed();
    result = outcome.result;
    if (!outcome.changed) return false;
    s.transaction_encoding = previous.transaction_encoding;
    s.xml_package_document = std::move(document);
    SetCreateRecordObjects(1);
    LoadRecordsFromXML();
    // The traditional bytes only show that a transaction exists.
    s.transaction = std::move(previous.transaction);
    return true;
  });
  return result;
}

bool accept_xml_value(std::string_view value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
  size_t offset = first_character_outside_xml(bytes, value.size());
  if (offset == value.size()) return true;
  ReportError("Error: the value holds a character that an XML document cannot hold, at byte " +
              std::to_string(offset) + ".\nUnable to Insert Field");
  return false;
}

}  // namespace plavex
