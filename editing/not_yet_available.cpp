// Stand-ins for the edits that are not built yet. Each refuses through the
// error channel with its failure value, so the exports exist for hosts that
// resolve the whole interface (plavexdemo among them) and InsertRecordTxtField
// routes every record type somewhere. Replace a stand-in by deleting it here
// and defining the real function in its own file.
#include "core/errors.h"
#include "editing/text_editors.h"
#include "plavex.h"

namespace plavex {
namespace {
constexpr std::string_view kNotAvailable = "Error: this kind of edit is not available yet.";

int32_t refuse() {
  ReportError(kNotAvailable);
  return 0;
}
}  // namespace

// Text editors of the record types 3 to 99.
int32_t SetTypeHeaderField(int, int32_t, int32_t, std::string_view, std::string_view) { return refuse(); }
int32_t InsertType9TxtField(int, int32_t, int32_t, std::string_view, std::string_view) { return refuse(); }
int32_t UpdateType10To14TxtField(int, int32_t, int32_t, std::string_view, std::string_view) { return refuse(); }
int32_t UpdateType15To99TxtField(int, int32_t, int32_t, std::string_view, std::string_view) { return refuse(); }

}  // namespace plavex

using plavex::refuse;

extern "C" {

// Binary insertion and record deletion.
PLAVEX_API int32_t InsertRecordBinaryFieldFromMemory(int32_t, int32_t, const uint8_t*, int32_t, const char*, int32_t,
                                                     int32_t, int32_t) {
  return refuse();
}
PLAVEX_API int32_t InsertRecordBinaryFieldFromFile(int32_t, int32_t, const char*) { return refuse(); }
PLAVEX_API int32_t DeleteRecord(int32_t, int32_t) { return refuse(); }

}  // extern "C"
