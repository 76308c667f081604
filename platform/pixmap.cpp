#include "platform/pixmap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <bit>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "platform/toolkit.h"

namespace plavex {

namespace {

// The protocol carries pixmap sides in 16 bits.
constexpr int kMaxPixmapSide = 32767;

// One 8-bit channel placed in the bits of a visual's colour mask.
unsigned long channel_bits(uint8_t value, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long maximum = bits >= 64 ? ~0UL : (1UL << bits) - 1;
  return ((static_cast<unsigned long>(value) * maximum + 127) / 255) << shift;
}

// Runs the X calls with errors trapped, so that a refused request (no memory
// on the server) fails this call instead of ending the process.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(gdk_x11_lookup_xdisplay(display)) {
    if (display_) gdk_x11_display_error_trap_push(display_);
  }
  ~ErrorTrap() {
    if (display_ && !popped_) gdk_x11_display_error_trap_pop_ignored(display_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server's answers; true when every request succeeded.
  bool succeeded() {
    popped_ = true;
    return display_ == nullptr || gdk_x11_display_error_trap_pop(display_) == 0;
  }

 private:
  GdkDisplay* display_;
  bool popped_ = false;
};

// Destroys an image's structure; its pixels are ours.
struct ImageStructure {
  void operator()(XImage* image) const {
    image->data = nullptr;
    XDestroyImage(image);
  }
};

}  // namespace

uint32_t bitmap_pixmap(const Bitmap& bitmap, std::string* error) {
  if (bitmap.pixmap_ != 0) return bitmap.pixmap_;
  auto fail = [error](const char* text) -> uint32_t {
    if (error) *error = text;
    return 0;
  };
  Display* display = static_cast<Display*>(toolkit_x_display());
  if (display == nullptr) return fail("Error: no display: cannot create a bitmap handle.");
  const int width = bitmap.empty() ? 1 : bitmap.width();
  const int height = bitmap.empty() ? 1 : bitmap.height();
  if (width > kMaxPixmapSide || height > kMaxPixmapSide)
    return fail("Error: the image is too large for a bitmap handle.");

  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  if (visual->c_class != TrueColor && visual->c_class != DirectColor)
    return fail("Error: the display has no true-colour visual for a bitmap handle.");

  // The image in the server's own pixel layout, on memory that we own. Its
  // structure is all Xlib allocates: failing for want of memory is running
  // out of memory, not a bitmap that cannot have a handle.
  errno = 0;
  const std::unique_ptr<XImage, ImageStructure> image(
      XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                   static_cast<unsigned>(height), 32, 0));
  if (image == nullptr && errno == ENOMEM) throw std::bad_alloc();
  if (image == nullptr) return fail("Error: cannot create a bitmap handle.");
  std::vector<char> memory(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height));
  image->data = memory.data();
  if (!bitmap.empty()) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgb c = bitmap.pixel(x, y);
        XPutPixel(image.get(), x, y,
                  channel_bits(c.r, visual->red_mask) | channel_bits(c.g, visual->green_mask) |
                      channel_bits(c.b, visual->blue_mask));
      }
  }

  ErrorTrap trap(display);
  const Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), static_cast<unsigned>(depth));
  // A graphics context fails only for want of memory for its structure.
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  if (gc != nullptr) {
    XPutImage(display, pixmap, gc, image.get(), 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(display, gc);
  }
  if (gc == nullptr || !trap.succeeded() || pixmap == 0 || pixmap > 0x7FFFFFFFUL) {
    ErrorTrap cleanup(display);
    if (pixmap != 0) XFreePixmap(display, pixmap);
    if (gc == nullptr) throw std::bad_alloc();
    return fail("Error: cannot create a bitmap handle.");
  }
  bitmap.pixmap_ = static_cast<uint32_t>(pixmap);
  return bitmap.pixmap_;
}

void release_pixmap(uint32_t id) {
  if (id == 0) return;
  Display* display = static_cast<Display*>(toolkit_x_display());
  if (display == nullptr) return;
  ErrorTrap trap(display);
  XFreePixmap(display, id);
  XFlush(display);
}

}  // namespace plavex
