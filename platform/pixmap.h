// Bitmap handles: an X11 Pixmap that holds a bitmap's pixels, made through the
// toolkit's display on first demand and owned by the bitmap.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bitmap.h"

namespace plavex {

// The id of the pixmap that holds the bitmap's pixels, made on first demand
// and kept by the bitmap until it is destroyed or its pixels change. The
// empty bitmap gets a 1 x 1 black pixmap of its own. 0 when no pixmap can be
// made, with the reason in `error`; std::bad_alloc when memory for the
// image runs out. Ids of the X protocol fit in 29 bits.
uint32_t bitmap_pixmap(const Bitmap& bitmap, std::string* error);

// Frees a pixmap made by bitmap_pixmap; quiet when the display is gone.
void release_pixmap(uint32_t id);

}  // namespace plavex
