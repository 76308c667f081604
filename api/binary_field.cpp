// A record's binary data, handed out in place, with a one-entry cache so a
// size request and a data request for the same record share one look-up.
#include <algorithm>

#include "api/type9_source.h"
#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "plavex.h"

namespace plavex {
namespace {

bool cache_holds(int record_type, int idc) {
  const auto& cache = state().binary_field_cache;
  return cache.record_type == record_type && cache.idc == idc;
}

// Answers a request that missed the cache. The key is taken first, so a
// failed request is cached too and a repeat stays silent.
void look_up_binary_field(int record_type, int idc) {
  auto& cache = state().binary_field_cache;
  cache = BinaryFieldCache{record_type, idc, nullptr, 0};
  if (record_type == 1 || record_type == 2) return;

  RecordObject* record = IdcLookup(record_type, idc);
  if (!record) return;
  // A minutiae record has no data of its own: it lends its image record's.
  if (record_type == 9) record = type9_image_record(*record, idc);
  if (!record) return;
  const std::span<const uint8_t> data = record->binary();
  if (!record->binary_data) return;
  cache.data = data.data();
  cache.size = static_cast<int32_t>(data.size());
}

// The cache holding the answer to the request; nullptr when the guard or the
// type check refused it.
const BinaryFieldCache* answer_binary_field(int record_type, int idc) {
  if (!transaction_guard() || !record_type_check(record_type)) return nullptr;
  if (!cache_holds(record_type, idc)) look_up_binary_field(record_type, idc);
  return &state().binary_field_cache;
}

}  // namespace
}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API const uint8_t* ReadRecordBinaryField(int32_t record_type, int32_t idc) {
  return run_export<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
    const BinaryFieldCache* answer = answer_binary_field(record_type, idc);
    return answer ? answer->data : nullptr;
  });
}

PLAVEX_API int32_t ReadSizeOfRecordBinaryField(int32_t record_type, int32_t idc) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    const BinaryFieldCache* answer = answer_binary_field(record_type, idc);
    return answer ? answer->size : 0;
  });
}

}  // extern "C"
