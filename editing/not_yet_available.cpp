// Stand-ins for the edits that are not built yet. Each refuses through the
// error channel with its failure value, so the exports exist for hosts that
// resolve the whole interface (plavexdemo among them) and every record type
// is routed somewhere. Replace a stand-in by deleting it here and defining
// the real function in its own file.
#include "core/errors.h"
#include "editing/xml_branch.h"

namespace plavex {
namespace {
constexpr std::string_view kNotAvailable = "Error: this kind of edit is not available yet.";

int32_t refuse() {
  ReportError(kNotAvailable);
  return 0;
}
}  // namespace

// The XML encoding's binary inserts and record deletion.
int32_t InsertRecordBinaryFieldFromMemoryXML(int32_t, int32_t, const uint8_t*, int32_t, const char*, int32_t, int32_t,
                                             int32_t) {
  return refuse();
}
int32_t InsertRecordBinaryFieldFromFileXML(int32_t, int32_t, const char*) { return refuse(); }
int32_t DeleteRecordXML(int32_t, int32_t) { return refuse(); }

}  // namespace plavex
