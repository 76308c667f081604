// The Type-9 image: a fingerprint image with one record's minutiae, cores
// and deltas drawn on it.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace plavex {

// Colours of the marks.
inline constexpr Rgb kMinutiaOutline{255, 0, 0};  // minutiae and cores
inline constexpr Rgb kMinutiaFill{255, 255, 0};
inline constexpr Rgb kDeltaColour{0, 128, 0};

// Returns a 24-bit copy of `source` scaled by `zoom` (0: its own size) with
// the features of the Type-9 record at `type9_position` of the Type-9 list
// drawn on it: the first `count` - 1 minutiae of its table (row 0 is the
// header), its cores (CRP) and deltas (DLT). Feature positions are in
// 0.01 mm from the lower left corner; `units` says what `hps` and `vps`
// count: 1 pixels per inch, 2 pixels per centimetre, otherwise pixels per
// 0.01 mm. Raises the list's index error for a position outside the list.
Bitmap DrawMinutiaeOverlay(int type9_position, const Bitmap& source, int32_t units, int32_t hps, int32_t vps,
                           double zoom, int32_t count);

}  // namespace plavex
