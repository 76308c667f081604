// The transaction's XML document as text: what ReadNISTByteArray hands out
// and what a save writes in the XML encoding.
#pragma once

#include <string_view>

namespace plavex {

// The serialised xml_package_document, built once per version of the
// document (every walk empties the cache). Raises Failure when the text is
// too large to hand out. The document must exist.
std::string_view serialized_transaction_document();

}  // namespace plavex
