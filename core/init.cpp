/*
 * Sets up the library-wide state once. InitLibrary fills in defaults, finds the library's own file
 * through the address of an anchor function, reads the Type-1 settings from Plavex.ini in that
 * file's folder, empties the transaction and the per-type tables, and fills the Type-2 field
 * template. ensure_initialized runs it only while the state is not yet marked.
 */
#include "core/init.h"

#include <dlfcn.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/state.h"
#include "platform/ini_file.h"

namespace plavex {

namespace {
// Its address identifies the object the library was linked into.
__attribute__((noinline, used)) void LibraryAddressAnchor() { asm volatile(""); }

const void* anchor_address() { return reinterpret_cast<const void*>(&LibraryAddressAnchor); }
}  // namespace

std::string GetModulePathByAddress() {
  Dl_info info{};
  if (dladdr(anchor_address(), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept;
  // "/usr/lib/libplavex.so" gives "libplavex.so".
  return path.substr(path.rfind('/') + 1);
}

std::string LocateLibraryPath() {
  // The mapping whose address range holds the anchor is the library's own
  // file; a name match could pick another mapping ("libplavex.so.old").
  std::ifstream maps("/proc/self/maps");
  if (!maps) return {};
  const auto anchor = reinterpret_cast<uintptr_t>(anchor_address());
  std::string line;
  while (std::getline(maps, line)) {
    uintptr_t low = 0, high = 0;
    // Each maps line starts with its address range in hex; lines that do not parse so are skipped.
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &low, &high) != 2) continue;
    if (anchor < low || anchor >= high) continue;
    const auto slash = line.find('/');
    // The mapped file's path starts at the line's first '/'; a mapping with no path gives "".
    return slash == std::string::npos ? std::string() : line.substr(slash);
  }
  return {};
}

void InitLibrary() {
  auto& s = state();
  s.ansi_nist_itl_version = 2000;
  s.transaction_encoding = 0;
  s.new_transaction_encoding = 0;
  s.xml_value_separator = ", ";

  const std::string library_path = LocateLibraryPath();
  // When no path was found, the directory is empty and the configuration is looked up in the
  // working directory.
  const std::string directory = library_path.substr(0, library_path.rfind('/') + 1);
  const std::string config = directory + kConfigFileName;
  int fields = read_ini_integer(config, "Plavex", "type1_record_number_of_fields", kMinType1Fields);
  // A setting of 5 becomes 19, and one of 5000 becomes 1025.
  s.type1_record_number_of_fields = std::clamp(fields, kMinType1Fields, kMaxType1Fields);
  s.type1_record_1_01 = read_ini_integer(config, "Plavex", "type1_record_1_01", 0);
  s.type1_record_1_01_IDC_double_digit = read_ini_integer(config, "Plavex", "type1_record_1_01_IDC_double_digit", 0);

  s.error_report_mode = 1;
  s.last_error_message = kNoError;

  s.transaction.release();
  s.serialized_xml_text.clear();
  s.serialized_xml_length = 0;

  s.type1_field_table = StringTable(s.type1_record_number_of_fields);
  for (auto& tables : s.types) {
    tables.record_object_list.clear();
    tables.folder_export_enabled = true;
    tables.create_record_objects = 1;
  }
  s.type2_field_template = StringTable(catalogue_row_count(2));
  s.type2_field_template.set_cell(0, 0, "Code");
  s.type2_field_template.set_cell(1, 0, "Value");
  s.type2_field_template.set_cell(2, 0, "Description");
  FillType2FieldTemplate(s.type2_field_template, 1, Encoding::traditional);
}

void ensure_initialized() {
  if (state().library_initialized) return;
  InitLibrary();
  // Marked only after InitLibrary returns, so a failure inside it leaves the next call to run it
  // again.
  state().library_initialized = true;
}

}  // namespace plavex
