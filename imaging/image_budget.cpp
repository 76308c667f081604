#include "imaging/image_budget.h"

#include "core/state.h"

namespace plavex {

DecodedImageBudget::DecodedImageBudget() {
  for (const RecordTypeTables& tables : state().types)
    for (const auto& record : tables.record_object_list) in_use_ += record->bitmap().byte_size();
}

void DecodedImageBudget::refuse(RecordObject& record) {
  in_use_ -= record.bitmap().byte_size();
  record.set_bitmap(Bitmap());
  record.set_image_over_budget(true);
}

void DecodedImageBudget::account(RecordObject& record, size_t bytes_before) {
  in_use_ = in_use_ - bytes_before + record.bitmap().byte_size();
  if (in_use_ > kDecodedImageBudget) refuse(record);
}

}  // namespace plavex
