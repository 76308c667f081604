#include "imaging/image_budget.h"

#include <new>

#include "core/state.h"

namespace plavex {

DecodedImageBudget::DecodedImageBudget() {
  for (const RecordTypeTables& tables : state().types)
    for (const auto& record : tables.record_object_list) in_use_ += record->bitmap.byte_size();
}

void DecodedImageBudget::account(Bitmap& image, size_t bytes_before) {
  in_use_ = in_use_ - bytes_before + image.byte_size();
  if (in_use_ <= kDecodedImageBudget) return;
  in_use_ -= image.byte_size();
  image = Bitmap();
  throw std::bad_alloc();
}

}  // namespace plavex
