#include "platform/recycled_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "support/sanitizers.h"

#if PLAVEX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace plavex::recycled {
namespace {

TEST(RecycledMemory, AReleasedBlockServesTheNextRequestOfItsSizeClass) {
  const std::size_t kept_before = bytes_kept();
  void* block = allocate(40);
  release(block, 40);
  EXPECT_EQ(bytes_kept(), kept_before + 48);
  // 33 to 48 bytes share a class; 49 does not.
  void* other_class = allocate(49);
  EXPECT_NE(other_class, block);
  void* same_class = allocate(48);
  EXPECT_EQ(same_class, block);
  EXPECT_EQ(bytes_kept(), kept_before);
  release(same_class, 48);
  release(other_class, 49);

  // Larger blocks go straight back to the allocator.
  void* large = allocate(4096);
  release(large, 4096);
  EXPECT_EQ(bytes_kept(), kept_before + 48 + 64);
}

TEST(RecycledMemory, KeepsNoMoreThanItsBound) {
  constexpr std::size_t kSize = 512;
  std::vector<void*> blocks(kRecycledBytesKept / kSize + 100);
  for (void*& block : blocks) block = allocate(kSize);
  for (void* block : blocks) release(block, kSize);
  EXPECT_LE(bytes_kept(), kRecycledBytesKept);
  EXPECT_GT(bytes_kept(), kRecycledBytesKept - kSize);
  // What is kept serves requests again.
  for (void*& block : blocks) block = allocate(kSize);
  EXPECT_LT(bytes_kept(), kSize);
  for (void* block : blocks) release(block, kSize);
}

#if PLAVEX_ADDRESS_SANITIZER
// A block kept for reuse reads as freed (but for the word that links it to
// the next, which the leak checker follows), and the bytes of its class past
// the size asked for as outside it: the sanitizer still sees a read of them.
TEST(RecycledMemory, TheSanitizerSeesKeptBlocksAsFreed) {
  auto* block = static_cast<std::byte*>(allocate(20));
  EXPECT_EQ(__asan_region_is_poisoned(block, 20), nullptr);
  EXPECT_TRUE(__asan_address_is_poisoned(block + 20));
  release(block, 20);
  EXPECT_TRUE(__asan_address_is_poisoned(block + 8));
  EXPECT_TRUE(__asan_address_is_poisoned(block + 19));
  auto* again = static_cast<std::byte*>(allocate(30));
  ASSERT_EQ(again, block);
  EXPECT_EQ(__asan_region_is_poisoned(again, 30), nullptr);
  EXPECT_TRUE(__asan_address_is_poisoned(again + 30));
  release(again, 30);
}
#endif

}  // namespace
}  // namespace plavex::recycled
