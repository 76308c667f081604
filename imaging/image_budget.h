// The memory that the decoded images of one transaction may take together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "core/records.h"

namespace plavex {

// 2 GiB. A large real transaction (ten 1000 ppi fingerprints, four 1000 ppi
// palms and their minutiae images in colour) holds a few hundred MiB of
// images; a hostile one that makes many records of one large image (Type-9
// records keep a copy each) would otherwise take gigabytes. The decoder at
// work counts too: the images held and the peak of the decode under way
// (its image included, platform/image_limits.h) stay within the budget
// together, so the process never holds much more than 2 GiB for images.
inline constexpr uint64_t kDecodedImageBudget = uint64_t{2} << 30;

// What an image request answers for a record whose image the budget had no
// room for beside the images held.
inline constexpr std::string_view kImageBudgetSpentMessage =
    "Error: out of memory: the decoded-image budget of this transaction is spent";

// What an image request answers for a record that the budget refused, whose
// decode needed `bytes_needed`: more than the whole budget is said as such
// (releasing the images held would not make room), anything less is
// kImageBudgetSpentMessage.
std::string image_budget_message(uint64_t bytes_needed);

// Keeps the record images of the transaction within kDecodedImageBudget
// while a decoder replaces them. It counts what the records hold when it is
// made, so nothing needs resetting when records and their images are
// released (a new load, a re-parse that rebuilds them).
class DecodedImageBudget {
 public:
  DecodedImageBudget();

  // Whether a decode whose peak takes `peak_bytes` (its image included)
  // fits beside the images held now. Asked before the decoder allocates.
  bool admits(uint64_t peak_bytes) const {
    return in_use_ <= kDecodedImageBudget && peak_bytes <= kDecodedImageBudget - in_use_;
  }

  // Empties the record's image and marks it over the budget, with the
  // bytes its decode needed.
  void refuse(RecordObject& record, uint64_t bytes_needed);

  // The record's image held `bytes_before` bytes before the decoder replaced
  // it. An image that takes the images over the budget is refused.
  void account(RecordObject& record, size_t bytes_before);

  uint64_t bytes_in_use() const { return in_use_; }

 private:
  uint64_t in_use_ = 0;
};

// Runs `make_image` for the record when the budget admits `peak_bytes`, and
// counts what it leaves; otherwise refuses the record. A failure of
// `make_image` other than running out of memory empties the record's image.
template <class MakeImage>
void make_image_within(DecodedImageBudget& budget, RecordObject& record, uint64_t peak_bytes,
                       MakeImage&& make_image) {
  record.set_image_over_budget(false);
  if (!budget.admits(peak_bytes)) {
    budget.refuse(record, peak_bytes);
    return;
  }
  const size_t bytes_before = record.bitmap().byte_size();
  try {
    make_image();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    record.set_bitmap(Bitmap());
  }
  budget.account(record, bytes_before);
}

}  // namespace plavex
