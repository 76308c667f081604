#include "xml/package_document.h"

#include <cstring>
#include <new>

#include "codec/utf.h"
#include "core/errors.h"

namespace plavex {

namespace {

// What the readers need of a document: element text as written (a text of
// blanks only included), comments (they are part of the document an editor
// saves again) and the declaration. The document type declaration is parsed
// only to be refused.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_declaration |
                                   pugi::parse_ws_pcdata_single | pugi::parse_doctype;

constexpr std::string_view kReadFailure = "Error: unable to read XML document:\n";

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

// Indentation repeats once per level on every line, so the indented text of
// a hostile document of deep nesting grows with the square of its depth. A
// package is a dozen levels deep; a deeper document is written unindented.
constexpr int kMaxIndentedDepth = 64;

bool deeper_than(const pugi::xml_document& document, int limit) {
  int depth = 0;
  pugi::xml_node node = document.first_child();
  while (node) {
    if (node.first_child()) {
      node = node.first_child();
      if (++depth > limit) return true;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node) node = node.next_sibling();
  }
  return false;
}

}  // namespace

size_t first_invalid_utf8(const uint8_t* data, size_t size) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  while (i < size) {
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (word & kHighBits) break;
      i += 8;
    }
    if (i >= size) break;
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    size_t last = i;
    const char32_t code_point = utf8_next_code_point(data, size, last);
    const bool written_replacement = size - i >= 3 && data[i] == 0xEF && data[i + 1] == 0xBF && data[i + 2] == 0xBD;
    if (code_point == replacement_character && !written_replacement) return i;
    i = last + 1;
  }
  return size;
}

size_t first_character_outside_xml(const uint8_t* data, size_t size) {
  const size_t end = first_invalid_utf8(data, size);
  for (size_t i = 0; i < end; ++i) {
    const uint8_t c = data[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return i;
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (c == 0xEF && end - i >= 3 && data[i + 1] == 0xBF && data[i + 2] >= 0xBE) return i;
  }
  return end;
}

std::unique_ptr<pugi::xml_document> parse_package_document(const uint8_t* data, size_t size) {
  auto document = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result = document->load_buffer(data, size, kParseOptions, pugi::encoding_auto);
  if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!result)
    throw Failure(std::string(kReadFailure) + result.description() + " at offset " + std::to_string(result.offset));
  for (pugi::xml_node node = document->first_child(); node; node = node.next_sibling())
    if (node.type() == pugi::node_doctype)
      throw Failure(std::string(kReadFailure) + "a document type declaration is not accepted");
  if (result.encoding == pugi::encoding_utf8) {
    const size_t invalid = first_invalid_utf8(data, size);
    if (invalid < size) throw Failure(std::string(kReadFailure) + "invalid UTF-8 at offset " + std::to_string(invalid));
  }
  return document;
}

std::string serialize_package_document(const pugi::xml_document& document) {
  std::string text;
  StringWriter writer(text);
  const unsigned format = deeper_than(document, kMaxIndentedDepth) ? pugi::format_raw : pugi::format_default;
  document.save(writer, "\t", format, pugi::encoding_utf8);
  return text;
}

}  // namespace plavex
