#include "xml/package_document.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/utf.h"
#include "core/errors.h"
#include "core/state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plavex {

namespace {

// What the readers need of a document: element text as written (a text of
// blanks only included), comments (they are part of the document an editor
// saves again) and the declaration. The document type declaration is parsed
// only to be refused.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_declaration |
                                   pugi::parse_ws_pcdata_single | pugi::parse_doctype;

constexpr std::string_view kReadFailure = "Error: unable to read XML document:\n";

// The faults of a document that pugixml lets pass.
constexpr std::string_view kInvalidUtf8 = "invalid UTF-8";
constexpr std::string_view kCharacterOutsideXml = "a character XML does not allow";
constexpr std::string_view kSecondRoot = "a second root element";
constexpr std::string_view kTextOutsideRoot = "text outside the root element";
constexpr std::string_view kUndeclaredEntity = "a reference to an undeclared entity";
constexpr std::string_view kBareAmpersand = "a \"&\" that begins no reference";
constexpr std::string_view kReferenceOutsideXml = "a reference to a character XML does not allow";
constexpr std::string_view kDuplicateAttribute = "a duplicate attribute";
constexpr std::string_view kLessThanInValue = "a \"<\" in an attribute value";
constexpr std::string_view kLateDeclaration = "an XML declaration after the start of the document";
constexpr std::string_view kCdataEndInText = "a \"]]>\" in text";
constexpr std::string_view kDashesInComment = "a \"--\" inside a comment";
// No entity beyond the predefined ones and no external file is ever reached.
constexpr std::string_view kDocumentType = "a document type declaration is not accepted";

// A fault and the offset of its first byte in the text that was parsed.
struct Fault {
  std::string_view what;
  size_t offset;
};

[[noreturn]] void refuse(std::string_view what, size_t offset) {
  throw Failure(std::string(kReadFailure) + std::string(what) + " at offset " + std::to_string(offset));
}

// Appends the document's text to a string. A carriage return leaves pugixml
// only inside text (attribute values get a character reference), where a
// reader would take it for a line end: it is written as a reference too, so
// that a value reads back as it was set.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    std::string_view text(static_cast<const char*>(data), size);
    for (size_t cr; (cr = text.find('\r')) != std::string_view::npos; text.remove_prefix(cr + 1))
      out_.append(text.substr(0, cr)).append("&#13;");
    out_.append(text);
  }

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

bool xml_allows(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The character at data[at]: its length, or the fault it is.
struct Character {
  size_t length;
  std::string_view fault;  // empty when XML allows the character
};

Character character_at(const uint8_t* data, size_t size, size_t at) {
  if (data[at] < 0x80) return {1, xml_allows(data[at]) ? std::string_view() : kCharacterOutsideXml};
  size_t last = at;
  const char32_t c = utf8_next_code_point(data, size, last);
  const bool written_replacement = size - at >= 3 && data[at] == 0xEF && data[at + 1] == 0xBF && data[at + 2] == 0xBD;
  if (c == replacement_character && !written_replacement) return {1, kInvalidUtf8};
  return {last + 1 - at, xml_allows(c) ? std::string_view() : kCharacterOutsideXml};
}

// What a byte may continue without a closer look: a run of text (also of
// comments, CDATA sections and instructions), a name in a tag, an attribute
// value. Only ASCII characters that XML allows qualify.
enum ByteRun : uint8_t { kTextRun = 1, kNameRun = 2, kValueRun = 4 };

constexpr std::array<uint8_t, 256> kByteRuns = [] {
  std::array<uint8_t, 256> runs{};
  const std::string_view name_ends = "<>&\"'=/";
  for (int c = 0; c < 0x80; ++c) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (c != '<' && c != '>' && c != '&') runs[c] |= kTextRun;
    if (c != '<' && c != '&' && c != '"' && c != '\'') runs[c] |= kValueRun;
    if (c > ' ' && name_ends.find(static_cast<char>(c)) == std::string_view::npos) runs[c] |= kNameRun;
  }
  return runs;
}();

// The offset of the first byte from `at` on that a text run stops at: one
// of "<>&", a control character other than tab, line feed and carriage
// return, or a byte of a multibyte character. Text and base64 payloads run
// long: with SSE2, sixteen bytes are looked at a time.
size_t skip_text_run(const uint8_t* data, size_t size, size_t at) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t'), line_feed = _mm_set1_epi8('\n'), carriage_return = _mm_set1_epi8('\r');
  const __m128i less = _mm_set1_epi8('<'), greater = _mm_set1_epi8('>'), ampersand = _mm_set1_epi8('&');
  while (at + 16 <= size) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    // Signed, the bytes from 0x80 are below " " too.
    const __m128i blanks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, line_feed)),
                                        _mm_cmpeq_epi8(bytes, carriage_return));
    const __m128i below_space = _mm_andnot_si128(blanks, _mm_cmplt_epi8(bytes, space));
    const __m128i markup = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, less), _mm_cmpeq_epi8(bytes, greater)),
                                        _mm_cmpeq_epi8(bytes, ampersand));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(below_space, markup)));
    if (stops) return at + std::countr_zero(stops);
    at += 16;
  }
#endif
  while (at < size && (kByteRuns[data[at]] & kTextRun)) ++at;
  return at;
}

bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes of XML names, a byte of a multibyte character counting as one.
bool name_start_byte(uint8_t c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == ':' || c >= 0x80; }
bool name_byte(uint8_t c) { return name_start_byte(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool starts_with(const uint8_t* data, size_t size, size_t at, std::string_view text) {
  return size - at >= text.size() && std::memcmp(data + at, text.data(), text.size()) == 0;
}

// Finds the first fault that pugixml lets pass in the UTF-8 text of a
// document it parsed without error and that has no document type
// declaration: characters XML does not allow, anything but blanks, comments
// and processing instructions around the one root element, "&" that does
// not begin a predefined entity or a reference to an allowed character
// (outside comments, CDATA sections and processing instructions, where "&"
// is text), "<" in attribute values, attributes named twice in an element,
// "]]>" in text and "--" inside comments.
// One pass over the bytes; every byte is looked at as a character once.
class FaultFinder {
 public:
  FaultFinder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  void find() {
    if (starts_with(data_, size_, 0, "\xEF\xBB\xBF")) at_ = 3;
    start_ = at_;
    while (at_ < size_) {
      if (depth_ == 0) {
        while (at_ < size_ && is_blank(data_[at_])) ++at_;
        if (at_ == size_) break;
        if (data_[at_] != '<') throw Fault{kTextOutsideRoot, at_};
        markup();
        continue;
      }
      at_ = skip_text_run(data_, size_, at_);
      if (at_ == size_) break;
      if (data_[at_] == '<') {
        markup();
      } else if (data_[at_] == '&') {
        reference();
      } else {
        // Markup ends with ">", so two "]" before a ">" of text are text.
        if (data_[at_] == '>' && data_[at_ - 1] == ']' && data_[at_ - 2] == ']') throw Fault{kCdataEndInText, at_ - 2};
        character();
      }
    }
  }

 private:
  // The offset of the first byte from at_ on that does not continue the run.
  size_t skip_run(ByteRun run) const {
    size_t i = at_;
    while (i < size_ && (kByteRuns[data_[i]] & run)) ++i;
    return i;
  }

  // Moves past the character at at_, which must be one XML allows.
  void character() {
    const Character c = character_at(data_, size_, at_);
    if (!c.fault.empty()) throw Fault{c.fault, at_};
    at_ += c.length;
  }

  // Moves past `end`, the text before it being characters only; whether
  // there is one. Every `end` closes with ">", a byte the fast skip stops at.
  bool skip_past(std::string_view end) {
    const size_t content = at_;
    while (at_ < size_) {
      at_ = skip_text_run(data_, size_, at_);
      if (at_ == size_) return false;
      if (data_[at_] == '>' && at_ + 1 - content >= end.size() &&
          std::memcmp(data_ + at_ + 1 - end.size(), end.data(), end.size()) == 0) {
        ++at_;
        return true;
      }
      character();
    }
    return false;
  }

  void markup() {
    const size_t open = at_;
    const uint8_t next = open + 1 < size_ ? data_[open + 1] : 0;
    if (next == '/') {
      at_ += 2;
      skip_past(">");
      if (depth_ > 0) --depth_;
    } else if (next == '?') {
      at_ += 2;
      // Blanks before the declaration are let pass: documents come so, and
      // loaders read them.
      if (xml_target() && !only_blanks(start_, open)) throw Fault{kLateDeclaration, open};
      skip_past("?>");
    } else if (starts_with(data_, size_, open, "<!--")) {
      at_ += 4;
      const size_t content = at_;
      // "--" may only end a comment; the text and the first "-" of the end
      // hold it when it is inside or the text ends with "-".
      if (skip_past("-->")) {
        const size_t dashes =
            std::string_view(reinterpret_cast<const char*>(data_ + content), at_ - 2 - content).find("--");
        if (dashes != std::string_view::npos) throw Fault{kDashesInComment, content + dashes};
      }
    } else if (depth_ == 0 && starts_with(data_, size_, open, "<!DOCTYPE")) {
      throw Fault{kDocumentType, open};
    } else if (starts_with(data_, size_, open, "<![CDATA[")) {
      if (depth_ == 0) throw Fault{kTextOutsideRoot, open};
      at_ += 9;
      skip_past("]]>");
    } else {
      start_tag();
    }
  }

  bool only_blanks(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i)
      if (!is_blank(data_[i])) return false;
    return true;
  }

  // Whether the instruction at at_ is named "xml" in any case, a name kept
  // for the declaration.
  bool xml_target() const {
    if (size_ - at_ < 4) return false;
    const auto lower = [&](size_t i) { return static_cast<uint8_t>(data_[at_ + i] | 0x20); };
    return lower(0) == 'x' && lower(1) == 'm' && lower(2) == 'l' && (is_blank(data_[at_ + 3]) || data_[at_ + 3] == '?');
  }

  void start_tag() {
    if (depth_ == 0 && root_seen_) throw Fault{kSecondRoot, at_};
    root_seen_ = true;
    ++at_;
    bool element_name = true;
    attributes_.clear();
    while (at_ < size_) {
      const uint8_t c = data_[at_];
      if (c == '>') {
        ++at_;
        ++depth_;
        break;
      }
      if (c == '/' && at_ + 1 < size_ && data_[at_ + 1] == '>') {
        at_ += 2;
        break;
      }
      if (c == '"' || c == '\'') {
        attribute_value(c);
      } else if (c == '=' || is_blank(c)) {
        ++at_;
      } else {
        const size_t name = at_;
        for (;;) {
          at_ = skip_run(kNameRun);
          if (at_ == size_ || data_[at_] < 0x80) break;
          character();
        }
        if (at_ == name) {
          character();  // nothing a tag holds, but pugixml let it pass
        } else {
          if (!element_name)
            attributes_.push_back({std::string_view(reinterpret_cast<const char*>(data_ + name), at_ - name), name});
          element_name = false;
        }
      }
    }
    check_attribute_names();
  }

  void attribute_value(uint8_t quote) {
    ++at_;
    while (at_ < size_) {
      at_ = skip_run(kValueRun);
      if (at_ == size_) break;
      const uint8_t c = data_[at_];
      if (c == quote) {
        ++at_;
        return;
      }
      if (c == '<') throw Fault{kLessThanInValue, at_};
      if (c == '&')
        reference();
      else
        character();  // the other quote, a multibyte character, or a fault
    }
  }

  // A few names are compared pair by pair; many are sorted, so an element
  // of a hostile number of attributes costs no more than sorting them.
  void check_attribute_names() {
    constexpr size_t kFewAttributes = 8;
    size_t first_repeat = size_;
    if (attributes_.size() <= kFewAttributes) {
      for (size_t i = 1; i < attributes_.size() && first_repeat == size_; ++i)
        for (size_t k = 0; k < i; ++k)
          if (attributes_[k].first == attributes_[i].first) first_repeat = attributes_[i].second;
    } else {
      // Sorted by name, then offset: a repeat follows an equal name.
      std::sort(attributes_.begin(), attributes_.end());
      for (size_t i = 1; i < attributes_.size(); ++i)
        if (attributes_[i].first == attributes_[i - 1].first)
          first_repeat = std::min(first_repeat, attributes_[i].second);
    }
    if (first_repeat != size_) throw Fault{kDuplicateAttribute, first_repeat};
  }

  // Moves past the reference that the "&" at at_ begins.
  void reference() {
    const size_t ampersand = at_;
    size_t i = at_ + 1;
    if (i < size_ && data_[i] == '#') {
      const bool hex = ++i < size_ && data_[i] == 'x';
      if (hex) ++i;
      const size_t digits = i;
      char32_t value = 0;
      for (; i < size_; ++i) {
        const uint8_t c = data_[i];
        const int digit = c >= '0' && c <= '9'                      ? c - '0'
                          : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                      : -1;
        if (digit < 0) break;
        value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
      }
      if (i == digits || i == size_ || data_[i] != ';') throw Fault{kBareAmpersand, ampersand};
      if (!xml_allows(value)) throw Fault{kReferenceOutsideXml, ampersand};
      at_ = i + 1;
      return;
    }
    for (std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"}) {
      if (starts_with(data_, size_, i, entity)) {
        at_ = i + entity.size();
        return;
      }
    }
    // A name and ";" would name an entity that only a document type
    // declaration can declare, and such a declaration is refused.
    const size_t name = i;
    if (i < size_ && name_start_byte(data_[i]))
      while (++i < size_ && name_byte(data_[i])) {
      }
    throw Fault{i > name && i < size_ && data_[i] == ';' ? kUndeclaredEntity : kBareAmpersand, ampersand};
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t start_ = 0;  // after a byte order mark
  size_t depth_ = 0;
  bool root_seen_ = false;
  std::vector<std::pair<std::string_view, size_t>> attributes_;  // name and offset, of the current start tag
};

// Whether pugixml reads the bytes as UTF-8: no byte order mark or first
// bytes of UTF-16 or UTF-32, and no declaration of another encoding.
bool read_as_utf8(const uint8_t* data, size_t size) {
  if (size >= 2 && ((data[0] == 0xFE && data[1] == 0xFF) || (data[0] == 0xFF && data[1] == 0xFE))) return false;
  for (size_t i = 0; i < 4 && i < size; ++i)
    if (data[i] == 0) return false;
  const size_t start = starts_with(data, size, 0, "\xEF\xBB\xBF") ? 3 : 0;
  if (!starts_with(data, size, start, "<?xml")) return true;
  // The declaration ends within a few hundred bytes; its encoding, if named,
  // must be UTF-8.
  const std::string_view head(reinterpret_cast<const char*>(data) + start, std::min<size_t>(size - start, 512));
  const std::string_view declaration = head.substr(0, head.find("?>"));
  const size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return true;
  const size_t quote = declaration.find_first_of("\"'", name);
  if (quote == std::string_view::npos) return true;
  const size_t end = declaration.find(declaration[quote], quote + 1);
  const std::string_view value = declaration.substr(quote + 1, end == std::string_view::npos ? 0 : end - quote - 1);
  constexpr std::string_view kUtf8 = "utf-8";
  return value.size() == kUtf8.size() &&
         std::equal(value.begin(), value.end(), kUtf8.begin(), [](char a, char b) { return (a | 0x20) == b; });
}

void refuse_document_type(const pugi::xml_document& document, const std::function<size_t(size_t)>& given_offset) {
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
    if (node.type() == pugi::node_doctype)
      refuse(kDocumentType, given_offset(static_cast<size_t>(std::max<ptrdiff_t>(node.offset_debug(), 0))));
}

// A document that pugixml found in another encoding, in UTF-8 without its
// byte order mark.
struct Utf8Copy {
  std::string text;
  size_t mark = 0;  // bytes of the byte order mark left out
  size_t unit = 1;  // bytes of a unit: 1 in Latin-1, 2 in UTF-16, 4 in UTF-32

  // The offset in the bytes given of the character at `offset` in text.
  size_t given_offset(size_t offset) const {
    size_t units = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
      const auto c = static_cast<uint8_t>(text[i]);
      if ((c & 0xC0) != 0x80) units += unit == 2 && c >= 0xF0 ? 2 : 1;  // beyond U+FFFF, UTF-16 takes a pair
    }
    return mark + unit * units;
  }
};

Utf8Copy utf8_copy(const uint8_t* data, size_t size, pugi::xml_encoding encoding) {
  Utf8Copy copy;
  const bool big_endian = encoding == pugi::encoding_utf16_be || encoding == pugi::encoding_utf32_be;
  if (encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be) copy.unit = 2;
  if (encoding == pugi::encoding_utf32_le || encoding == pugi::encoding_utf32_be) copy.unit = 4;
  const size_t unit = copy.unit;
  const std::string_view invalid = unit == 2 ? "invalid UTF-16" : "invalid UTF-32";
  const auto read = [&](size_t at) {
    char32_t value = 0;
    for (size_t k = 0; k < unit; ++k) value |= char32_t(data[at + k]) << 8 * (big_endian ? unit - 1 - k : k);
    return value;
  };
  size_t at = unit > 1 && size >= unit && read(0) == 0xFEFF ? unit : 0;
  copy.mark = at;
  copy.text.reserve(size);
  while (at < size) {
    if (size - at < unit) refuse(invalid, at);
    char32_t c = read(at);
    size_t length = unit;
    if (unit == 2 && c >= 0xD800 && c <= 0xDBFF && size - at >= 4 && read(at + 2) >= 0xDC00 && read(at + 2) <= 0xDFFF) {
      c = 0x10000 + ((c & 0x3FF) << 10) + (read(at + 2) & 0x3FF);
      length = 4;
    }
    if (unit > 1 && ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) refuse(invalid, at);
    uint8_t bytes[4];
    copy.text.append(reinterpret_cast<const char*>(bytes), utf8_encode_code_point(c, bytes, 4, 0));
    at += length;
  }
  return copy;
}

// The document held is UTF-8 whatever it was read from, and its declaration
// is written out with it: it must not name another encoding.
void declare_utf8(pugi::xml_document& document) {
  const pugi::xml_node declaration = document.first_child();
  if (declaration.type() != pugi::node_declaration) return;
  pugi::xml_attribute encoding = declaration.attribute("encoding");
  std::string named = encoding.value();
  for (char& c : named) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  if (encoding && named != "UTF-8") encoding.set_value("UTF-8");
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
    const Character c = character_at(data, size, i);
    if (c.fault == kInvalidUtf8) return i;
    i += c.length;
  }
  return size;
}

size_t first_character_outside_xml(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size;) {
    const Character c = character_at(data, size, i);
    if (!c.fault.empty()) return i;
    i += c.length;
  }
  return size;
}

DocumentBytes::DocumentBytes(size_t size) : size_(size) {
  data_ = static_cast<uint8_t*>(pugi::get_memory_allocation_function()(size == 0 ? 1 : size));
  if (data_ == nullptr) throw std::bad_alloc();
}

DocumentBytes DocumentBytes::copy_of(const uint8_t* data, size_t size) {
  DocumentBytes bytes(size);
  if (size > 0) std::memcpy(bytes.data_, data, size);
  return bytes;
}

DocumentBytes::DocumentBytes(DocumentBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

DocumentBytes::~DocumentBytes() {
  if (data_ != nullptr) pugi::get_memory_deallocation_function()(data_);
}

uint8_t* DocumentBytes::release() { return std::exchange(data_, nullptr); }

std::unique_ptr<pugi::xml_document> parse_package_document(const uint8_t* data, size_t size) {
  return parse_package_document(DocumentBytes::copy_of(data, size));
}

std::unique_ptr<pugi::xml_document> parse_package_document(DocumentBytes&& bytes) {
  auto document = std::make_unique<pugi::xml_document>();
  const uint8_t* data = bytes.data();
  size_t size = bytes.size();
  if (read_as_utf8(data, size)) {
    // The checks read the bytes as given, before the parse changes them.
    try {
      FaultFinder(data, size).find();
    } catch (const Fault& fault) {
      refuse(fault.what, fault.offset);
    }
    const pugi::xml_parse_result result =
        document->load_buffer_inplace_own(bytes.release(), size, kParseOptions, pugi::encoding_utf8);
    if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
    if (!result) refuse(result.description(), result.offset);
    refuse_document_type(*document, [](size_t offset) { return offset; });
    declare_utf8(*document);
    return document;
  }
  pugi::xml_parse_result result = document->load_buffer(data, size, kParseOptions, pugi::encoding_auto);
  // A document in another encoding is parsed again from a UTF-8 copy, so the
  // checks and the document held see UTF-8; offsets count the bytes given.
  std::optional<Utf8Copy> copy;
  if (result.encoding != pugi::encoding_utf8) {
    copy = utf8_copy(data, size, result.encoding);
    data = reinterpret_cast<const uint8_t*>(copy->text.data());
    size = copy->text.size();
    result = document->load_buffer(data, size, kParseOptions, pugi::encoding_utf8);
  }
  const auto given_offset = [&](size_t offset) { return copy ? copy->given_offset(offset) : offset; };
  if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!result) refuse(result.description(), given_offset(result.offset));
  refuse_document_type(*document, given_offset);
  try {
    FaultFinder(data, size).find();
  } catch (const Fault& fault) {
    refuse(fault.what, given_offset(fault.offset));
  }
  declare_utf8(*document);
  return document;
}

std::string serialize_package_document(const pugi::xml_document& document) {
  std::string text;
  StringWriter writer(text);
  const unsigned format = deeper_than(document, kMaxIndentedDepth) ? pugi::format_raw : pugi::format_default;
  document.save(writer, "\t", format, pugi::encoding_utf8);
  return text;
}

std::string_view serialized_transaction_document() {
  auto& s = state();
  // The walker that follows every change empties the cache by setting the
  // length to 0.
  if (s.serialized_xml_length == 0) {
    std::string text = serialize_package_document(*s.xml_package_document);
    if (text.size() > static_cast<size_t>(INT32_MAX)) throw Failure("Error: XML document too large to return");
    s.serialized_xml_text = std::move(text);
    s.serialized_xml_length = static_cast<int32_t>(s.serialized_xml_text.size());
  }
  return std::string_view(s.serialized_xml_text.data(), s.serialized_xml_length);
}

}  // namespace plavex
