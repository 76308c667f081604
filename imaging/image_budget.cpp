#include "imaging/image_budget.h"

#include <new>

#include "core/state.h"

namespace plavex {

DecodedImageBudget::DecodedImageBudget() {
  for (const RecordTypeTables& tables : state().types)
    for (const auto& record : tables.record_object_list) in_use_ += record->bitmap().byte_size();
}

void DecodedImageBudget::account(RecordObject& record, size_t bytes_before) {
  const size_t bytes_now = record.bitmap().byte_size();
  in_use_ = in_use_ - bytes_before + bytes_now;
  if (in_use_ <= kDecodedImageBudget) return;
  in_use_ -= bytes_now;
  record.set_bitmap(Bitmap());
  throw std::bad_alloc();
}

}  // namespace plavex
