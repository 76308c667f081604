// The transaction handed back as bytes: `buffer` itself in the traditional
// encoding, the serialised document (built once per version) in XML.
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "plavex.h"
#include "xml/package_document.h"

namespace plavex {

namespace {

// Pointer and size of the transaction's bytes; nullptr/0 after a report.
std::pair<const uint8_t*, int32_t> transaction_bytes() {
  auto& s = state();
  if (s.transaction_encoding == 1) {
    if (!s.xml_package_document) {
      ReportError(kNotCreatedMessage);
      return {nullptr, 0};
    }
    const std::string_view text = serialized_transaction_document();
    return {reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())};
  }
  if (!transaction_guard()) return {nullptr, 0};
  return {s.transaction.data(), s.transaction.buffer_length};
}

}  // namespace
}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API const uint8_t* ReadNISTByteArray(void) {
  return run_export<const uint8_t*>(nullptr, [] { return transaction_bytes().first; });
}

PLAVEX_API int32_t ReadSizeOfNISTByteArray(void) {
  return run_export<int32_t>(0, [] { return transaction_bytes().second; });
}

}  // extern "C"
