/*
 * Implements the Bitmap's storage and drawing: sizing, loading or adopting pixel buffers, widening
 * gray to RGB, scaled copies, and lines and shapes drawn with the pen and brush. Every method that
 * writes pixels first calls pixels_changed or release_own_pixmap, so a cached X11 pixmap never
 * outlives the pixels it was made from. Drawing methods pull coordinates in to kCoordinateLimit,
 * clip to the bitmap and write through plot and set_pixel; set_pixel turns a gray bitmap into RGB
 * on its first write, whatever the colour. Products of coordinates are formed in 128-bit integers
 * so they cannot overflow.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/pixmap.h"

namespace plavex {

namespace {

// Far-off coordinates are pulled in to this bound: it lies far beyond any
// bitmap, and below it the ellipse test (four coordinates multiplied) stays
// exact in 128-bit arithmetic.
constexpr int64_t kCoordinateLimit = int64_t{1} << 28;
// Pen widths above this are drawn at this width; line also uses it as the margin of steps it walks
// beyond the bitmap, since a stamp reaches at most half of it from its centre.
constexpr int kMaxPenWidth = 64;

int64_t bounded(int64_t v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); }

// A shape's box within the coordinate limits, left/top corner first.
void ordered_box(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
  // Clamped before ordering, so the swap compares the values that are actually drawn.
  x0 = bounded(x0), y0 = bounded(y0), x1 = bounded(x1), y1 = bounded(y1);
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
}

// round(p / q) with halves rounded up, for q > 0.
int64_t divide_rounded(__int128 p, __int128 q) {
  // Computes floor((2p + q) / 2q), which is p / q rounded with halves up. C++ division truncates
  // toward zero, so a negative inexact quotient is stepped down. Example: p = -3, q = 4 (-0.75)
  // gives n = -2, d = 8, r = 0, then -1.
  __int128 n = 2 * p + q, d = 2 * q;
  __int128 r = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --r;
  return static_cast<int64_t>(r);
}

}  // namespace

Bitmap::~Bitmap() { release_own_pixmap(); }

// pixmap_ keeps its default of 0, so the copy builds its own pixmap when one is demanded and never
// releases the original's.
Bitmap::Bitmap(const Bitmap& other)
    : width_(other.width_), height_(other.height_), format_(other.format_), pixels_(other.pixels_), pen_(other.pen_),
      brush_(other.brush_), pen_x_(other.pen_x_), pen_y_(other.pen_y_) {}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this == &other) return *this;
  // The pixels are replaced, so any pixmap made from the old ones is released first; the
  // self-check keeps a self-assignment from dropping a pixmap that still matches.
  release_own_pixmap();
  pixels_ = other.pixels_;
  width_ = other.width_;
  height_ = other.height_;
  format_ = other.format_;
  pen_ = other.pen_;
  brush_ = other.brush_;
  pen_x_ = other.pen_x_;
  pen_y_ = other.pen_y_;
  return *this;
}

// The pixmap handle moves with the pixels and is zeroed in the source, so exactly one object
// releases it; the source is left as the 0 x 0 bitmap.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)), format_(other.format_),
      pixels_(std::move(other.pixels_)), pen_(other.pen_), brush_(other.brush_), pen_x_(other.pen_x_),
      pen_y_(other.pen_y_), pixmap_(std::exchange(other.pixmap_, 0)) {
  // A moved-from vector is in an unspecified state; clearing it makes it agree with the zeroed
  // sides.
  other.pixels_.clear();
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this == &other) return *this;
  release_own_pixmap();
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  format_ = other.format_;
  pixels_ = std::move(other.pixels_);
  other.pixels_.clear();
  pen_ = other.pen_;
  brush_ = other.brush_;
  pen_x_ = other.pen_x_;
  pen_y_ = other.pen_y_;
  pixmap_ = std::exchange(other.pixmap_, 0);
  return *this;
}

void Bitmap::release_own_pixmap() const {
  // The handle is zeroed before it is released, so a second call finds 0 and does nothing; this is
  // const because pixmap_ is mutable.
  if (pixmap_ != 0) release_pixmap(std::exchange(pixmap_, 0));
}

void Bitmap::resize(int width, int height, PixelFormat format) {
  release_own_pixmap();
  // Example: resize(-5, 10) gives a 0 x 0 bitmap holding no bytes; a 4 x 2 RGB bitmap holds 24
  // bytes, all zero (black).
  if (width <= 0 || height <= 0) width = height = 0;
  // The new pixels first: a failed allocation leaves the bitmap as it was.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) *
                              (format == PixelFormat::gray8 ? 1 : 3));
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  format_ = format;
}

void Bitmap::convert_to_rgb() {
  if (format_ == PixelFormat::rgb24) return;
  // Each gray byte becomes three equal bytes, so every pixel reads as the same colour as before.
  std::vector<uint8_t> rgb(pixels_.size() * 3);
  for (size_t i = 0; i < pixels_.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = pixels_[i];
  pixels_ = std::move(rgb);
  format_ = PixelFormat::rgb24;
}

void Bitmap::fill(Rgb color) {
  pixels_changed();
  // A gray bitmap stays gray only for a gray colour, such as {10, 10, 10}; any other colour widens
  // it to RGB first.
  if (format_ == PixelFormat::gray8 && (color.r == color.g && color.g == color.b)) {
    std::fill(pixels_.begin(), pixels_.end(), color.r);
    return;
  }
  convert_to_rgb();
  // The bound i + 2 keeps every three-byte write inside the vector.
  for (size_t i = 0; i + 2 < pixels_.size(); i += 3) {
    pixels_[i] = color.r;
    pixels_[i + 1] = color.g;
    pixels_[i + 2] = color.b;
  }
}

void Bitmap::assign_gray(const uint8_t* gray, int width, int height) {
  resize(width, height, PixelFormat::gray8);
  // `gray` must hold width x height bytes; after resize, pixels_.size() is that count, and it is 0
  // for non-positive sides.
  std::copy(gray, gray + pixels_.size(), pixels_.begin());
}

void Bitmap::assign_rgb(const uint8_t* rgb, int width, int height) {
  resize(width, height, PixelFormat::rgb24);
  std::copy(rgb, rgb + pixels_.size(), pixels_.begin());
}

void Bitmap::take_pixels(std::vector<uint8_t>&& pixels, int width, int height, PixelFormat format) {
  release_own_pixmap();
  const size_t bytes = format == PixelFormat::gray8 ? 1 : 3;
  // Example: 3 x 2 in RGB needs exactly 18 bytes. A rejected vector is not moved from, so it stays
  // with the caller.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * bytes) {
    resize(0, 0, format);
    return;
  }
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  format_ = format;
}

void Bitmap::stretch_draw(const Bitmap& source, int64_t x, int64_t y, int64_t width, int64_t height) {
  if (source.empty() || empty() || width <= 0 || height <= 0) return;
  // Capping the sides at kCoordinateLimit keeps x + width and y + height far from int64 overflow.
  x = bounded(x), y = bounded(y), width = std::min(width, kCoordinateLimit), height = std::min(height, kCoordinateLimit);
  pixels_changed();
  // Colour drawn on gray makes the target colour; gray drawn on colour is
  // widened pixel by pixel.
  if (source.format_ == PixelFormat::rgb24) convert_to_rgb();
  const int to_bytes = bytes_per_pixel(), from_bytes = source.bytes_per_pixel();
  // Only the target rows and columns that lie inside this bitmap are visited.
  const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(y + height, height_);
  const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(x + width, width_);
  if (left >= right) return;
  const size_t columns = static_cast<size_t>(right - left);
  // At the source's own size a row is a run of source pixels: copied, or
  // widened from gray. Scaled, every target column has its source column,
  // worked out once.
  const bool own_size = width == source.width_ && height == source.height_;
  std::vector<size_t> from_column(own_size ? 0 : columns);
  // The source column of target column tx is floor((tx - x) * source width / width), stored as a
  // byte offset. Example: a source 4 wide drawn 8 wide at x = 0 maps column 5 to 5 * 4 / 8 = 2.
  for (size_t i = 0; i < from_column.size(); ++i)
    from_column[i] = static_cast<size_t>(from_bytes) *
                     static_cast<size_t>(static_cast<__int128>(left + static_cast<int64_t>(i) - x) * source.width_ / width);
  for (int64_t ty = top; ty < bottom; ++ty) {
    const int sy = static_cast<int>(static_cast<__int128>(ty - y) * source.height_ / height);
    const uint8_t* from = source.row(sy);
    uint8_t* to = &pixels_[offset(static_cast<int>(left), static_cast<int>(ty))];
    if (own_size) {
      // At its own size, target column tx reads source column tx - x, so a row is one contiguous
      // run starting at left - x.
      const uint8_t* run = from + static_cast<size_t>(from_bytes) * static_cast<size_t>(left - x);
      if (from_bytes == to_bytes) {
        std::copy_n(run, columns * static_cast<size_t>(to_bytes), to);
      } else {
        // Only gray into RGB reaches this branch: an RGB source has already widened the target.
        for (size_t i = 0; i < columns; ++i, to += 3) to[0] = to[1] = to[2] = run[i];
      }
      continue;
    }
    for (size_t i = 0; i < columns; ++i, to += to_bytes) {
      const uint8_t* p = from + from_column[i];
      if (from_bytes == to_bytes)
        std::copy_n(p, to_bytes, to);
      else
        to[0] = to[1] = to[2] = p[0];
    }
  }
}

// A square of the pen's width around (x, y); clipped pixel by pixel.
void Bitmap::stamp(int64_t x, int64_t y) {
  const int w = std::clamp(pen_.width, 1, kMaxPenWidth);
  // Offsets run from low to high: width 3 gives -1..1, width 4 gives -1..2, so an even width
  // reaches one pixel further right and down.
  const int64_t low = -(w - 1) / 2, high = w / 2;
  for (int64_t dy = low; dy <= high; ++dy)
    for (int64_t dx = low; dx <= high; ++dx) plot(x + dx, y + dy, pen_.color);
}

void Bitmap::line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (empty()) return;
  x0 = bounded(x0), y0 = bounded(y0), x1 = bounded(x1), y1 = bounded(y1);
  const int64_t dx = x1 - x0, dy = y1 - y0;
  // Stepping along the axis of larger change moves one pixel per step on that axis, so the line
  // has no gaps.
  const bool steep = std::llabs(dy) > std::llabs(dx);
  // Walk the major axis one pixel at a time; the minor coordinate of step i
  // is the rounded point of the exact line there.
  const int64_t steps = steep ? std::llabs(dy) : std::llabs(dx);
  const int64_t major0 = steep ? y0 : x0, minor0 = steep ? x0 : y0;
  const int64_t major_delta = steep ? dy : dx, minor_delta = steep ? dx : dy;
  const int64_t direction = major_delta < 0 ? -1 : 1;
  // Both ends are the same point, and dividing by zero steps must be avoided, so a single stamp is
  // drawn.
  if (steps == 0) {
    stamp(x0, y0);
    return;
  }
  // Only the steps whose major coordinate can touch the bitmap are walked.
  const int64_t margin = kMaxPenWidth;
  const int64_t extent = steep ? height_ : width_;
  // Limits i to steps whose major coordinate lies within the margin of the bitmap. Example:
  // direction +1, major0 = -1000, extent 100 gives first = 936 (major -64) and last = 1164 (major
  // 164), capped at steps.
  int64_t first = direction > 0 ? -margin - major0 : major0 - (extent + margin);
  int64_t last = direction > 0 ? extent + margin - major0 : major0 + margin;
  first = std::max<int64_t>(first, 0), last = std::min<int64_t>(last, steps);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t major = major0 + direction * i;
    // Example: (0, 0) to (4, 1) has 4 steps; at i = 2 the exact minor value 0.5 rounds up to 1.
    const int64_t minor = minor0 + divide_rounded(static_cast<__int128>(i) * minor_delta, steps);
    if (steep)
      stamp(minor, major);
    else
      stamp(major, minor);
  }
}

void Bitmap::line_to(int64_t x, int64_t y) {
  // Draws from the current pen position, then makes the end point the new pen position.
  line(pen_x_, pen_y_, x, y);
  move_to(x, y);
}

void Bitmap::rectangle(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (empty()) return;
  ordered_box(x0, y0, x1, y1);
  const int64_t w = std::clamp(pen_.width, 1, kMaxPenWidth);
  const int64_t top = std::max<int64_t>(y0, 0), bottom = std::min<int64_t>(y1, height_ - 1);
  const int64_t left = std::max<int64_t>(x0, 0), right = std::min<int64_t>(x1, width_ - 1);
  for (int64_t y = top; y <= bottom; ++y)
    for (int64_t x = left; x <= right; ++x) {
      // The outline is a band w pixels deep inside each edge of the box. Example: box 0..9 with w
      // = 2 has outline columns 0, 1, 8 and 9; a box narrower than 2w is all outline.
      const bool outline = x < x0 + w || x > x1 - w || y < y0 + w || y > y1 - w;
      if (outline)
        plot(x, y, pen_.color);
      else if (brush_.solid)
        plot(x, y, brush_.color);
    }
}

void Bitmap::ellipse(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (empty()) return;
  ordered_box(x0, y0, x1, y1);
  const int64_t w = std::clamp(pen_.width, 1, kMaxPenWidth);
  // In doubled units the centre and the semi-axes are integers: a pixel is
  // inside when (dx/a)^2 + (dy/b)^2 <= 1, tested exactly by cross-multiplying.
  const __int128 a = x1 - x0 + 1, b = y1 - y0 + 1;
  const __int128 ia = a - 2 * w, ib = b - 2 * w;  // the inner edge of the outline
  auto inside = [](__int128 dx, __int128 dy, __int128 ra, __int128 rb) {
    return dx * dx * rb * rb + dy * dy * ra * ra <= ra * ra * rb * rb;
  };
  const int64_t top = std::max<int64_t>(y0, 0), bottom = std::min<int64_t>(y1, height_ - 1);
  const int64_t left = std::max<int64_t>(x0, 0), right = std::min<int64_t>(x1, width_ - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    // The pixel's offset from the centre in doubled units: 2y - (y0 + y1).
    const __int128 dy = 2 * static_cast<__int128>(y) - (y0 + y1);
    for (int64_t x = left; x <= right; ++x) {
      const __int128 dx = 2 * static_cast<__int128>(x) - (x0 + x1);
      if (!inside(dx, dy, a, b)) continue;
      // When the inner ellipse vanishes (ia or ib at most 0), every pixel of the shape belongs to
      // the outline.
      const bool outline = ia <= 0 || ib <= 0 || !inside(dx, dy, ia, ib);
      if (outline)
        plot(x, y, pen_.color);
      else if (brush_.solid)
        plot(x, y, brush_.color);
    }
  }
}

}  // namespace plavex
