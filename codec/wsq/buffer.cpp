// Storage of the codec's large arrays.
#include <utility>

#include "codec/wsq/wsq.h"

#if defined(__linux__)
#include <sys/mman.h>
#define PLAVEX_WSQ_MAP_HUGE 1
#endif
// Sanitizers watch heap blocks only; keep everything on the heap for them.
#if defined(__SANITIZE_ADDRESS__)
#undef PLAVEX_WSQ_MAP_HUGE
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#undef PLAVEX_WSQ_MAP_HUGE
#endif
#endif

namespace plavex::wsq {
#if PLAVEX_WSQ_MAP_HUGE
namespace {
// Huge pages are 2 MiB, and only requests of 256 KiB or more are mapped.
constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t map_threshold = std::size_t{256} << 10;
}  // namespace
#endif

buffer_storage::buffer_storage(std::size_t bytes) {
  if (bytes == 0) return;
#if PLAVEX_WSQ_MAP_HUGE
  if (bytes >= map_threshold) {
    // Whole huge pages, aligned: over-map by one page and trim the ends.
    const std::size_t size = (bytes + huge_page - 1) / huge_page * huge_page;
    void* p = mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      const auto start = reinterpret_cast<std::uintptr_t>(p);
      const std::uintptr_t aligned = (start + huge_page - 1) & ~std::uintptr_t(huge_page - 1);
      // Unmapping the head before the aligned start and the tail after aligned + size leaves
      // exactly size bytes mapped.
      if (aligned > start) munmap(p, aligned - start);
      const std::uintptr_t tail = aligned + size, end = start + size + huge_page;
      if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
      mapping_ = reinterpret_cast<void*>(aligned);
      mapping_size_ = size;
      // This is only a hint: its result is ignored and the mapping works either way.
      madvise(mapping_, size, MADV_HUGEPAGE);
      data_ = mapping_;
      return;
    }
  }
#endif
  // Small requests and failed maps use the heap, and the bytes are left uninitialised.
  heap_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
  data_ = heap_.get();
}

buffer_storage::~buffer_storage() {
#if PLAVEX_WSQ_MAP_HUGE
  // The heap block is freed by its unique_ptr, so only a mapping needs munmap.
  if (mapping_) munmap(mapping_, mapping_size_);
#endif
}

// All four members move together, so each object frees only what it now holds.
void buffer_storage::swap(buffer_storage& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(mapping_, other.mapping_);
  std::swap(mapping_size_, other.mapping_size_);
  std::swap(heap_, other.heap_);
}

}  // namespace plavex::wsq
