// A bitmap of gray pixels (one byte each) or RGB pixels (three bytes: red,
// green, blue), rows top to bottom, no padding, with the few drawing
// operations the minutiae overlay needs. Whatever the format, a pixel reads
// as a colour; gray images stay gray (a third of the memory) until something
// coloured is drawn on them. Every drawing operation clips to the bitmap, so
// coordinates may lie anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plavex {

enum class PixelFormat : uint8_t { gray8, rgb24 };

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Outlines and lines are drawn with the pen: its colour and its width in pixels
// (below 1 counts as 1).
struct Pen {
  Rgb color;
  int width = 1;
};

// Shapes are filled with the brush when it is solid; a clear brush fills nothing.
struct Brush {
  Rgb color{255, 255, 255};
  bool solid = false;
};

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, PixelFormat format = PixelFormat::rgb24) { resize(width, height, format); }
  ~Bitmap();
  // A copy takes the pixels, pen and brush, never the pixmap of the original.
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  PixelFormat format() const { return format_; }
  int bytes_per_pixel() const { return format_ == PixelFormat::gray8 ? 1 : 3; }
  // The bytes the pixels take.
  size_t byte_size() const { return pixels_.size(); }

  // New size and format; every pixel black. A non-positive side gives the
  // empty bitmap.
  void resize(int width, int height, PixelFormat format = PixelFormat::rgb24);
  // The empty bitmap (0 x 0).
  void clear() { resize(0, 0); }
  // Every pixel of the current size set to one colour.
  void fill(Rgb color);

  // Unchecked pixel access: (x, y) must lie inside the bitmap. Setting a
  // pixel of a gray bitmap turns it into an RGB one first.
  Rgb pixel(int x, int y) const {
    const uint8_t* p = &pixels_[offset(x, y)];
    if (format_ == PixelFormat::gray8) return {p[0], p[0], p[0]};
    return {p[0], p[1], p[2]};
  }
  void set_pixel(int x, int y, Rgb c) {
    pixels_changed();
    if (format_ == PixelFormat::gray8) convert_to_rgb();
    uint8_t* p = &pixels_[offset(x, y)];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }
  // Writes the pixel only when (x, y) lies inside the bitmap.
  void plot(int64_t x, int64_t y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) set_pixel(static_cast<int>(x), static_cast<int>(y), c);
  }
  // Row y in the bitmap's own format: width x bytes_per_pixel() bytes.
  uint8_t* row(int y) {
    pixels_changed();
    return &pixels_[offset(0, y)];
  }
  const uint8_t* row(int y) const { return &pixels_[offset(0, y)]; }
  const std::vector<uint8_t>& data() const { return pixels_; }

  // A gray bitmap from one byte per pixel, rows top to bottom.
  void assign_gray(const uint8_t* gray, int width, int height);
  // An RGB bitmap from three bytes per pixel (r, g, b), rows top to bottom.
  void assign_rgb(const uint8_t* rgb, int width, int height);
  // Takes `pixels`, rows top to bottom in `format`, as its own without a
  // copy; the empty bitmap when they are not width x height pixels.
  void take_pixels(std::vector<uint8_t>&& pixels, int width, int height, PixelFormat format);

  // Draws `source` scaled (nearest pixel) into the rectangle of `width` x
  // `height` pixels whose top left corner is (x, y). At the source's own size
  // this is a plain copy. An empty source or rectangle draws nothing.
  void stretch_draw(const Bitmap& source, int64_t x, int64_t y, int64_t width, int64_t height);

  void set_pen(Rgb color, int width) { pen_ = {color, width}; }
  void set_pen_color(Rgb color) { pen_.color = color; }
  void set_pen_width(int width) { pen_.width = width; }
  const Pen& pen() const { return pen_; }
  void set_brush(Rgb color) { brush_ = {color, true}; }
  void set_brush_clear() { brush_.solid = false; }
  const Brush& brush() const { return brush_; }

  // A straight line with the pen, both end points included; a wide pen is a
  // square of its width centred on every point of the thin line.
  void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  // The pen position, and a line from it to a point that then becomes it.
  void move_to(int64_t x, int64_t y) { pen_x_ = x, pen_y_ = y; }
  void line_to(int64_t x, int64_t y);

  // Shapes given by their bounding box, both corners included (a box from
  // (x - r, y - r) to (x + r, y + r) is centred on (x, y)). The brush fills
  // the inside, then the pen draws the outline inside the box, its width thick.
  void rectangle(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  void ellipse(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

 private:
  friend uint32_t bitmap_pixmap(const Bitmap& bitmap, std::string* error);
  void pixels_changed() {
    if (pixmap_ != 0) release_own_pixmap();
  }
  void release_own_pixmap() const;
  void stamp(int64_t x, int64_t y);
  size_t offset(int x, int y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) *
           static_cast<size_t>(bytes_per_pixel());
  }
  // The same colours, three bytes per pixel.
  void convert_to_rgb();

  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::rgb24;
  std::vector<uint8_t> pixels_;
  Pen pen_;
  Brush brush_;
  int64_t pen_x_ = 0, pen_y_ = 0;
  // The X11 pixmap made from these pixels on first demand (platform/pixmap.h);
  // released with the bitmap or as soon as its pixels change.
  mutable uint32_t pixmap_ = 0;
};

}  // namespace plavex
