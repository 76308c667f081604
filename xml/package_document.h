// The XML package document of a transaction: how the library reads one from
// bytes and writes one out (for the byte-array export and for saving).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace plavex {

// Bytes that a document can take over and parse in place: a block
// allocated as pugixml allocates, so a load holds the text once.
class DocumentBytes {
 public:
  // An uninitialised block of `size` bytes; raises std::bad_alloc.
  explicit DocumentBytes(size_t size);
  // A copy of `size` bytes at `data`.
  static DocumentBytes copy_of(const uint8_t* data, size_t size);
  DocumentBytes(DocumentBytes&& other) noexcept;
  DocumentBytes& operator=(DocumentBytes&&) = delete;
  ~DocumentBytes();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // Keeps the first `size` bytes.
  void truncate(size_t size) { size_ = std::min(size, size_); }
  // Gives the block up (to a document that frees it).
  uint8_t* release();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Parses a package. Comments stay in the document; a document type
// declaration is refused, so no entity beyond the five predefined ones and
// no external file can ever be reached. The document must be well-formed:
// beyond what pugixml checks, it holds only characters XML allows, in valid
// UTF-8 (or UTF-16/32), one root element with nothing but blanks, comments
// and instructions around it, no "&" outside a predefined entity or a
// character reference, no "<" in an attribute value, no attribute twice in
// an element. A document in another encoding is held as UTF-8 and its
// declaration says so. Raises Failure with the report text (what went wrong
// and at which offset of the bytes given) when the bytes are not such a
// document.
std::unique_ptr<pugi::xml_document> parse_package_document(const uint8_t* data, size_t size);
// The same, parsing the bytes where they lie when they are UTF-8.
std::unique_ptr<pugi::xml_document> parse_package_document(DocumentBytes&& bytes);

// The serialised document (UTF-8, indented, with an XML declaration).
std::string serialize_package_document(const pugi::xml_document& document);

// The serialised xml_package_document, built once per version of the
// document (every walk empties the cache). Raises Failure when the text is
// too large to hand out. The document must exist.
std::string_view serialized_transaction_document();

// The offset of the first byte that is not part of valid UTF-8 (overlong
// forms, surrogates and values beyond U+10FFFF included), or `size`.
size_t first_invalid_utf8(const uint8_t* data, size_t size);

// The offset of the first byte of a character that an XML 1.0 document
// cannot hold (a control character other than tab, line feed and carriage
// return, U+FFFE, U+FFFF, or anything that is not valid UTF-8), or `size`.
size_t first_character_outside_xml(const uint8_t* data, size_t size);

}  // namespace plavex
