// The XML encoding is not read yet: XML input is refused like foreign data.
#include "api/load.h"
#include "core/errors.h"

namespace plavex {

int32_t load_xml_from_memory(const uint8_t*, int32_t) {
  ReportError("Error: file does not contain valid NIST data.");
  return 0;
}

int32_t load_xml_from_file(const std::string&) {
  ReportError("Error: file does not contain valid NIST data.");
  return 0;
}

}  // namespace plavex
