// Creation, saving and editing are not built yet. Their exports exist so that
// hosts resolving the whole interface (plavexdemo among them) can load the
// library; each refuses through the error channel with its failure value.
#include "core/errors.h"
#include "plavex.h"

namespace plavex {
namespace {
constexpr std::string_view kNotAvailable = "Error: creating, editing and saving transactions is not available yet.";

int32_t refuse() {
  ReportError(kNotAvailable);
  return 0;
}
}  // namespace
}  // namespace plavex

using plavex::refuse;

extern "C" {

PLAVEX_API int32_t CreateNewNISTFile(void) { return refuse(); }
PLAVEX_API int32_t WriteNISTToFile(const char*) { return refuse(); }
PLAVEX_API int32_t InsertRecordTxtField(int32_t, int32_t, int32_t, const char*, const char*) { return refuse(); }
PLAVEX_API int32_t InsertRecordBinaryFieldFromMemory(int32_t, int32_t, const uint8_t*, int32_t, const char*, int32_t,
                                                     int32_t, int32_t) {
  return refuse();
}
PLAVEX_API int32_t InsertRecordBinaryFieldFromFile(int32_t, int32_t, const char*) { return refuse(); }
PLAVEX_API int32_t DeleteRecord(int32_t, int32_t) { return refuse(); }

}  // extern "C"
