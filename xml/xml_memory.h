// pugixml answers an allocation that fails inside a node or text operation
// (a copied document, a new child, a new value) by leaving that node or text
// out, and says nothing. The library's documents allocate through a counting
// allocator, so whatever builds or changes one can tell that it lost a part.
#pragma once

#include <cstdint>

namespace plavex {

// Watches pugixml's allocations from its construction on.
class XmlAllocationWatch {
 public:
  XmlAllocationWatch();
  // Raises std::bad_alloc when an allocation failed since the watch began.
  void raise_if_failed() const;

 private:
  uint64_t failures_at_start_;
};

}  // namespace plavex
