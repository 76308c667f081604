#include "platform/recycled_memory.h"

#include <array>
#include <new>

#include "platform/sanitizers.h"
#if PLAVEX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace plavex::recycled {

namespace {

// Blocks are kept by size class, 16 bytes apart: a block is made with the
// whole size of its class, so any block of the class serves any request of it.
constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargestKept = 512;
constexpr std::size_t kClasses = kLargestKept / kGranule;

struct KeptBlock {
  KeptBlock* next;
};

struct Pool {
  std::array<KeptBlock*, kClasses> kept{};
  std::size_t bytes = 0;
};
constinit Pool pool;

std::size_t class_of(std::size_t size) { return (size - 1) / kGranule; }
std::size_t class_size(std::size_t size_class) { return (size_class + 1) * kGranule; }

// The sanitizer sees a kept block as freed but for its first word, the link
// to the next one, which the leak checker must see to find the blocks kept;
// and the bytes of a block past the size asked for as outside it.
void hide(void* block, std::size_t size) {
#if PLAVEX_ADDRESS_SANITIZER
  ASAN_POISON_MEMORY_REGION(block, size);
#else
  (void)block, (void)size;
#endif
}
void show(void* block, std::size_t size) {
#if PLAVEX_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
  (void)block, (void)size;
#endif
}

}  // namespace

void* allocate(std::size_t size) {
  if (size == 0 || size > kLargestKept) return ::operator new(size);
  const std::size_t size_class = class_of(size);
  const std::size_t whole = class_size(size_class);
  void* block = pool.kept[size_class];
  if (block) {
    show(block, sizeof(KeptBlock));
    pool.kept[size_class] = static_cast<KeptBlock*>(block)->next;
    pool.bytes -= whole;
    show(block, size);
  } else {
    block = ::operator new(whole);
  }
  hide(static_cast<std::byte*>(block) + size, whole - size);
  return block;
}

void release(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size == 0 || size > kLargestKept) return ::operator delete(block);
  const std::size_t size_class = class_of(size);
  const std::size_t whole = class_size(size_class);
  if (pool.bytes + whole > kRecycledBytesKept) {
    show(block, whole);
    return ::operator delete(block);
  }
  show(block, sizeof(KeptBlock));
  static_cast<KeptBlock*>(block)->next = pool.kept[size_class];
  pool.kept[size_class] = static_cast<KeptBlock*>(block);
  pool.bytes += whole;
  hide(static_cast<std::byte*>(block) + sizeof(KeptBlock), whole - sizeof(KeptBlock));
}

std::size_t bytes_kept() noexcept { return pool.bytes; }

}  // namespace plavex::recycled
