/*
 * Reads one integer setting by running inih over the whole file, with a callback that compares
 * each entry's section and key against the request without regard to case. The lookup state passes
 * through inih's user pointer.
 */
#include "platform/ini_file.h"

#include <ini.h>
#include <strings.h>
#include <sys/stat.h>

#include <charconv>
#include <stdexcept>

namespace plavex {

namespace {
struct Lookup {
  const std::string* section;
  const std::string* key;
  bool found = false;
  std::string value;
};

int on_entry(void* user, const char* section, const char* name, const char* value) {
  auto* lookup = static_cast<Lookup*>(user);
  if (strcasecmp(section, lookup->section->c_str()) == 0 && strcasecmp(name, lookup->key->c_str()) == 0) {
    lookup->found = true;
    // A later match overwrites an earlier one, so the last occurrence in the file wins.
    lookup->value = value;
  }
  // Returning nonzero tells inih to keep parsing.
  return 1;
}
}  // namespace

int read_ini_integer(const std::string& path, const std::string& section, const std::string& key, int fallback) {
  struct stat info {};
  // A missing file gives the fallback without raising.
  if (::stat(path.c_str(), &info) != 0) return fallback;
  Lookup lookup{&section, &key, false, {}};
  // Only a negative result from inih raises; a syntax error (a positive line number) still keeps
  // the entries read.
  if (ini_parse(path.c_str(), on_entry, &lookup) < 0) throw std::runtime_error("Error: unable to read " + path);
  if (!lookup.found) return fallback;
  const char* begin = lookup.value.c_str();
  const char* end = begin + lookup.value.size();
  // from_chars does not accept a leading '+', so it is skipped here.
  if (begin != end && *begin == '+') ++begin;
  int result = 0;
  auto [ptr, ec] = std::from_chars(begin, end, result);
  // The whole value must be an integer. "12abc", an empty value and values outside int's range all
  // give the fallback.
  if (ec != std::errc() || ptr != end || begin == end) return fallback;
  return result;
}

}  // namespace plavex
