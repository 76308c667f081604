// What a JPEG 2000 decode holds at its height: an image of one tile is
// decoded with no more memory than OpenJPEG's own decode of it, its pixels
// never held beside all of OpenJPEG's samples. Every allocation of the
// program is counted, in bytes held, as the allocator underneath makes and
// releases it.
#include <gtest/gtest.h>
#include <malloc.h>
#include <openjpeg.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/jpeg2000_bridge.h"
#include "support/jpeg2000_streams.h"
#include "support/sanitizers.h"

namespace {

// Bytes held now, and the most held since the last reset; signed, for
// blocks made before the count began and released after.
std::int64_t held = 0, most_held = 0;

}  // namespace

#if PLAVEX_ADDRESS_SANITIZER
// The sanitizer's allocator tells of every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, size_t),
                                                          void (*on_free)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);

namespace {
[[maybe_unused]] const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, size_t size) {
      held += std::int64_t(size);
      most_held = std::max(most_held, held);
    },
    [](const volatile void* block) { held -= std::int64_t(__sanitizer_get_allocated_size(block)); });
}  // namespace
#else
namespace {
void* counted(void* block) {
  if (block != nullptr) {
    held += std::int64_t(malloc_usable_size(block));
    most_held = std::max(most_held, held);
  }
  return block;
}

void uncount(void* block) {
  if (block != nullptr) held -= std::int64_t(malloc_usable_size(block));
}
}  // namespace

// The C library's allocator underneath, every allocation and release
// counted on the way.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }
void* realloc(void* block, size_t size) {
  const std::int64_t before = block != nullptr ? std::int64_t(malloc_usable_size(block)) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr && size != 0) return nullptr;  // the block stays as it was
  held -= before;
  return counted(moved);
}
void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
int posix_memalign(void** block, size_t alignment, size_t size) {
  void* made = counted(__libc_memalign(alignment, size));
  if (made == nullptr) return ENOMEM;
  *block = made;
  return 0;
}
void free(void* block) {
  uncount(block);
  __libc_free(block);
}
}  // extern "C"
#endif

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::jpeg2000_streams::component_fixture;

// The most bytes held at once while `work` runs, beyond those held before.
template <class Work>
std::size_t height_of(Work&& work) {
  const std::int64_t before = held;
  most_held = held;
  work();
  return std::size_t(most_held - before);
}

std::vector<int> ramps(int width, int height, int component, int precision) {
  std::vector<int> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      samples.push_back(((x * 3 + y * 5 + component * 70 + (x * y) % 13) % 256) * ((1 << precision) - 1) / 255);
  return samples;
}

TEST(Jpeg2000Memory, AnImageOfOneTileTakesNoMoreThanOpenJpegsOwnDecodeOfIt) {
  const struct {
    const char* name;
    int components, precision;
    bool irreversible;
  } cases[] = {
      {"colour, irreversible", 3, 8, true},
      {"colour, reversible", 3, 8, false},
      {"colour of 16 bits", 3, 16, false},
      {"gray", 1, 8, true},
  };
  constexpr int width = 640, height = 400;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<component_fixture> components;
    for (int p = 0; p < c.components; ++p) components.push_back({ramps(width, height, p, c.precision), c.precision});
    const bytes jp2 = test::jpeg2000_streams::openjpeg_encode(
        components, width, height, c.components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2,
        [&](opj_cparameters_t& p) {
          p.irreversible = c.irreversible;
          p.tcp_rates[0] = c.irreversible ? 10 : 0;
          p.tcp_mct = c.components == 3;
          p.numresolution = 4;
        });
    ASSERT_FALSE(jp2.empty());
    const std::size_t openjpeg = height_of([&] { ASSERT_TRUE(test::jpeg2000_streams::openjpeg_decode_from_memory(jp2)); });
    jpeg2000::decoded_image image;
    const std::size_t ours = height_of([&] { ASSERT_TRUE(jpeg2000::decode(jp2, jpeg2000::stream_format::jp2, image)); });
    // OpenJPEG holds 4 bytes of every sample. The pixels come once all but
    // one component are released: a gray image's pixels may come beside its
    // one component, no more. A copy of the colour pixels beside all of
    // them, or of the samples in their own precision, would come on top.
    const std::size_t plane = std::size_t(width) * height;
    EXPECT_LE(ours, openjpeg + plane) << "OpenJPEG's own: " << openjpeg;
    EXPECT_GE(ours, image.pixels.size());
  }
}

}  // namespace
}  // namespace plavex
