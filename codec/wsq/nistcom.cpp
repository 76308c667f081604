// NISTCOM comments: "NAME VALUE" lines, the first one counting the lines.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_internal.h"

namespace plavex::wsq {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Leading white space, an optional sign and decimal digits up to the first
// other character ("5x0" is 5); saturates instead of overflowing.
int leading_integer(std::string_view s) {
  // Skips the same white space as isspace in the C locale; a string with no digits after that
  // yields 0.
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  // Capping at 2^32 on every step keeps v far from overflowing: "-99999999999" caps at 4294967296,
  // is negated, and the clamp below turns it into INT_MIN.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<long long>(v * 10 + (s[i] - '0'), 1LL << 32);
  if (negative) v = -v;
  return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

// substr tolerates a text shorter than the header, which then simply compares unequal.
bool is_nistcom(std::string_view text) { return text.substr(0, nistcom_header.size()) == nistcom_header; }

bool parse_nistcom(std::string_view text, nistcom_list& out) {
  // On a false return, out keeps the entries parsed before the failure.
  out.clear();
  // Anything after the first NUL is ignored; without a NUL, find gives npos and the whole text
  // stays.
  text = text.substr(0, text.find('\0'));
  std::size_t i = 0;
  while (i < text.size()) {
    // A name runs to the first blank; a line feed does not end it.
    const std::size_t name_start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    // Every later name starts on a non-blank because of the skip at the end of each pass, so only
    // a text that begins with a blank or tab fails here.
    if (i == name_start) return false;
    const std::string_view name = text.substr(name_start, i - name_start);
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t value_start = i;
    while (i < text.size() && text[i] != '\n') ++i;
    const std::string_view value = text.substr(value_start, i - value_start);
    while (i < text.size() && (is_blank(text[i]) || text[i] == '\n')) ++i;
    // A repeated name overwrites the earlier entry's value and keeps its position, so parsing
    // never yields two entries of one name.
    auto it = std::find_if(out.begin(), out.end(), [&](const nistcom_entry& e) { return e.name == name; });
    std::optional<std::string> v;
    // An empty value becomes nullopt, which is how a name-only line reads back.
    if (!value.empty()) v.emplace(value);
    if (it != out.end())
      it->value = std::move(v);
    else
      out.push_back({std::string(name), std::move(v)});
  }
  return true;
}

// Replaces the first entry of that name or appends one; the stored value is present even when the
// string is empty.
void set_nistcom_value(nistcom_list& list, std::string_view name, std::string value) {
  auto it = std::find_if(list.begin(), list.end(), [&](const nistcom_entry& e) { return e.name == name; });
  if (it != list.end())
    it->value = std::move(value);
  else
    list.push_back({std::string(name), std::move(value)});
}

void remove_nistcom_entry(nistcom_list& list, std::string_view name) {
  // Removes every entry of that name; finding none is not an error.
  std::erase_if(list, [&](const nistcom_entry& e) { return e.name == name; });
}

const nistcom_entry* find_nistcom_entry(const nistcom_list& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const nistcom_entry& e) { return e.name == name; });
  // The pointer refers into list and becomes invalid once anything reallocates it.
  return it == list.end() ? nullptr : &*it;
}

// An entry without value keeps its blank so that it reads back as a name.
std::string format_nistcom(const nistcom_list& list) {
  std::string text;
  for (const nistcom_entry& e : list) {
    // Entries are joined by line feeds, with none after the last one.
    if (!text.empty()) text += '\n';
    text += e.name;
    text += ' ';
    if (e.value) text += *e.value;
  }
  return text;
}

// ppi is written only on status_ok: -1 for a PPI entry with no value, otherwise its leading
// integer, so "500 dpi" gives 500 and "dpi" gives 0.
int nistcom_ppi(std::string_view text, int& ppi) {
  nistcom_list list;
  if (!parse_nistcom(text, list)) return status_bad_nistcom;
  const nistcom_entry* e = find_nistcom_entry(list, "PPI");
  if (!e) return status_nistcom_no_ppi;
  ppi = e->value ? leading_integer(*e->value) : -1;
  return status_ok;
}

namespace {

void set_image_entries(nistcom_list& list, int width, int height, int depth, int ppi) {
  set_nistcom_value(list, "PIX_WIDTH", std::to_string(width));
  set_nistcom_value(list, "PIX_HEIGHT", std::to_string(height));
  set_nistcom_value(list, "PIX_DEPTH", std::to_string(depth));
  set_nistcom_value(list, "PPI", std::to_string(ppi));
  set_nistcom_value(list, "LOSSY", "1");
  set_nistcom_value(list, "COLORSPACE", "GRAY");
}

void set_count(nistcom_list& list) {
  // Setting the count may append the entry, which the count includes.
  set_nistcom_value(list, nistcom_header, "0");
  // Example: a parsed list of 5 entries without the header grows to 6 on the first call, and the
  // second call writes "6"; if the header is already present, neither call changes the size.
  set_nistcom_value(list, nistcom_header, std::to_string(list.size()));
}

}  // namespace

int encoder_nistcom(int width, int height, int depth, int ppi, float bitrate, const char* comment,
                    std::string& text, bool& caller_comment_follows) {
  nistcom_list list;
  // Only a comment that starts with the header is parsed and merged; any other comment is left out
  // of text.
  const bool merge = comment != nullptr && is_nistcom(comment);
  if (merge) {
    if (!parse_nistcom(comment, list)) return status_bad_nistcom;
  } else {
    // The placeholder goes first so the header leads the formatted text; set_count fills in the
    // real count.
    list.push_back({std::string(nistcom_header), std::string("0")});
  }
  set_image_entries(list, width, height, depth, ppi);
  set_nistcom_value(list, "COMPRESSION", "WSQ");
  char rate[64];
  // %f gives six decimals, so 0.75 becomes "0.750000".
  std::snprintf(rate, sizeof rate, "%f", double(bitrate));
  set_nistcom_value(list, "WSQ_BITRATE", rate);
  set_count(list);
  text = format_nistcom(list);
  // True only when a comment was given but not merged, since text does not contain it.
  caller_comment_follows = comment != nullptr && !merge;
  return status_ok;
}

std::string decoded_nistcom_sidecar(const decoded_image& image) {
  nistcom_list list;
  // A missing or malformed comment starts a fresh list; clear drops the entries a failed parse
  // left behind.
  if (!image.nistcom || !parse_nistcom(*image.nistcom, list)) {
    list.clear();
    list.push_back({std::string(nistcom_header), std::string("0")});
  }
  set_image_entries(list, image.width, image.height, image.depth, image.ppi);
  // Drops the encoder-only entries, whichever of them are present.
  remove_nistcom_entry(list, "COMPRESSION");
  remove_nistcom_entry(list, "WSQ_BITRATE");
  set_count(list);
  std::string text;
  // Unlike format_nistcom, every line here ends with a line feed, the last one included.
  for (const nistcom_entry& e : list) {
    text += e.name;
    text += ' ';
    if (e.value) text += *e.value;
    text += '\n';
  }
  return text;
}

}  // namespace plavex::wsq
