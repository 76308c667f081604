// Memory of the small blocks a transaction holds by the hundred thousand:
// its record objects and the cells of their field tables.
//
// A load or an edit builds the new transaction beside the old one and then
// frees the old one, so each of them on a large transaction frees one such
// set of blocks and allocates another. Given back to malloc, the freed set
// often ends at the top of the heap, which malloc returns to the system,
// and the next set faults every page of it in again. Kept here for reuse
// instead, at most kRecycledBytesKept of them, the blocks serve the next
// set. Only empty blocks are kept, never anything a transaction held.
#pragma once

#include <cstddef>

namespace plavex::recycled {

inline constexpr std::size_t kRecycledBytesKept = std::size_t{64} << 20;

// A block of `size` bytes: one kept for reuse when there is one of its
// size class, else a new one. Raises std::bad_alloc.
void* allocate(std::size_t size);
// Gives back a block from allocate(`size`): kept while the blocks kept stay
// within kRecycledBytesKept, freed otherwise.
void release(void* block, std::size_t size) noexcept;

// The bytes kept for reuse now.
std::size_t bytes_kept() noexcept;

}  // namespace plavex::recycled
