#include "platform/bitmap.h"

namespace plavex {

void Bitmap::resize(int width, int height) {
  if (width <= 0 || height <= 0) width = height = 0;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * height * 3, 0);
}

void Bitmap::assign_gray(const uint8_t* gray, int width, int height) {
  resize(width, height);
  const size_t count = static_cast<size_t>(width_) * height_;
  for (size_t i = 0; i < count; ++i) pixels_[3 * i] = pixels_[3 * i + 1] = pixels_[3 * i + 2] = gray[i];
}

}  // namespace plavex
