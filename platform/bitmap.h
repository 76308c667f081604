// A 24-bit RGB bitmap: rows top to bottom, three bytes per pixel, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plavex {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height) { resize(width, height); }

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  // New size; every pixel black. A non-positive side gives the empty bitmap.
  void resize(int width, int height);
  void clear() { resize(0, 0); }

  Rgb pixel(int x, int y) const {
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
  }
  void set_pixel(int x, int y, Rgb c) {
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }
  uint8_t* row(int y) { return &pixels_[static_cast<size_t>(y) * width_ * 3]; }
  const uint8_t* row(int y) const { return &pixels_[static_cast<size_t>(y) * width_ * 3]; }
  const std::vector<uint8_t>& data() const { return pixels_; }

  // Fills from one byte per pixel (gray), rows top to bottom.
  void assign_gray(const uint8_t* gray, int width, int height);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace plavex
