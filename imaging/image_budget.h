// The memory that the decoded images of one transaction may take together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/records.h"

namespace plavex {

// 2 GiB. A large real transaction (ten 1000 ppi fingerprints, four 1000 ppi
// palms and their minutiae images in colour) holds a few hundred MiB of
// images; a hostile one that makes many records of one large image (Type-9
// records keep a copy each) would otherwise take gigabytes.
inline constexpr uint64_t kDecodedImageBudget = uint64_t{2} << 30;

// Keeps the record images of the transaction within kDecodedImageBudget
// while a decoder replaces them. It counts what the records hold when it is
// made, so nothing needs resetting when records and their images are
// released (a new load, a re-parse that rebuilds them).
class DecodedImageBudget {
 public:
  DecodedImageBudget();

  // The record's image held `bytes_before` bytes before the decoder replaced
  // it. When the images now exceed the budget, empties the record's image and
  // throws std::bad_alloc: the decode fails as one that runs out of memory.
  void account(RecordObject& record, size_t bytes_before);

  uint64_t bytes_in_use() const { return in_use_; }

 private:
  uint64_t in_use_ = 0;
};

}  // namespace plavex
