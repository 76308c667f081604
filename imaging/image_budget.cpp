/*
 * Keeps the decoded-image byte count for one decoder walk. A new budget starts from what every
 * record's bitmap already holds. refuse and account then keep that count in step as images are
 * emptied or replaced.
 */
#include "imaging/image_budget.h"

#include "core/state.h"

namespace plavex {

DecodedImageBudget::DecodedImageBudget() {
  for (const RecordTypeTables& tables : state().types)
    for (const auto& record : tables.record_object_list) in_use_ += record->bitmap().byte_size();
}

std::string image_budget_message(uint64_t bytes_needed) {
  if (bytes_needed <= kDecodedImageBudget) return std::string(kImageBudgetSpentMessage);
  return "Error: out of memory: the image needs " + std::to_string(bytes_needed) +
         " bytes, more than the decoded-image budget of " + std::to_string(kDecodedImageBudget) + " bytes";
}

void DecodedImageBudget::refuse(RecordObject& record, uint64_t bytes_needed) {
  in_use_ -= record.bitmap().byte_size();
  record.set_bitmap(Bitmap());
  record.set_image_over_budget(true, bytes_needed);
}

// With 1.9 GiB in use, replacing a 100 MiB image with a 300 MiB one reaches 2.1 GiB. That image is
// refused, and the count drops back to 1.8 GiB.
void DecodedImageBudget::account(RecordObject& record, size_t bytes_before) {
  in_use_ = in_use_ - bytes_before + record.bitmap().byte_size();
  if (in_use_ > kDecodedImageBudget) refuse(record, record.bitmap().byte_size());
}

}  // namespace plavex
