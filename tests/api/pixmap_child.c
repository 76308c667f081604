/* Loads libplavex.so and a transaction file, then for each "type:idc"
 * argument asks for the record's bitmap handle and its planar RGB export,
 * reads the pixmap back from the X server (libX11 loaded at run time) and
 * prints one line comparing the two. The last line tells whether the
 * handles were freed when a reload rebuilt the records. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plavex.h"

static Display *(*open_display)(const char *);
static Status (*get_geometry)(Display *, Drawable, Window *, int *, int *, unsigned *, unsigned *, unsigned *,
                              unsigned *);
static XImage *(*get_image)(Display *, Drawable, int, int, unsigned, unsigned, unsigned long, int);
static int (*sync_display)(Display *, Bool);
static XErrorHandler (*set_error_handler)(XErrorHandler);
static int (*close_display)(Display *);

/* Ignores every X error, so asking for the geometry of a pixmap that has been freed reports
   failure instead of ending the process; exists depends on this. */
static int quiet(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0;
}

/* An 8-bit channel from the bits of a colour mask. */
static unsigned channel(unsigned long pixel, unsigned long mask) {
  /* A zero mask returns 0 before __builtin_ctzl, whose result is undefined for 0. */
  if (mask == 0) return 0;
  /* Scales the masked bits to 0..255. For example, a 5-bit mask 0xF800 gives shift 11 and max 31,
     so masked bits of 16 become 16*255/31 = 131 and 31 becomes 255. */
  int shift = __builtin_ctzl(mask);
  unsigned long max = mask >> shift;
  return (unsigned)(((pixel & mask) >> shift) * 255 / max);
}

/* XGetGeometry returns nonzero only while the server still holds the drawable, which makes this a
   test of whether the library has freed the pixmap. */
static int exists(Display *d, unsigned long pixmap) {
  Window root;
  int x, y;
  unsigned w, h, b, depth;
  return get_geometry(d, (Drawable)pixmap, &root, &x, &y, &w, &h, &b, &depth) != 0;
}

int main(int argc, char **argv) {
  /* Exit code 2 marks a setup or usage failure and 3 a failed load, so neither can be mistaken for
     a printed result. */
  if (argc < 3) return 2;
  void *library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  int32_t (*set_mode)(int32_t) = (int32_t(*)(int32_t))dlsym(library, "SetPlavexErrorReportMode");
  int32_t (*load)(const char *) = (int32_t(*)(const char *))dlsym(library, "ReadNISTFromFile");
  const char *(*last_error)(void) = (const char *(*)(void))dlsym(library, "ReadPlavexLastErrorMessage");
  int32_t (*handle_of)(int32_t, int32_t) = (int32_t(*)(int32_t, int32_t))dlsym(library, "CreateHBITMAPfromRecordBinaryField");
  int32_t (*image_of)(int32_t, int32_t, int32_t *, int32_t *, uint8_t **) =
      (int32_t(*)(int32_t, int32_t, int32_t *, int32_t *, uint8_t **))dlsym(library, "CreateImageFromRecordBinaryField");
  if (!set_mode || !load || !last_error || !handle_of || !image_of) return 2;
  set_mode(0);
  if (load(argv[2]) != 1) return 3;

  Display *display = NULL;
  void *x11 = dlopen("libX11.so.6", RTLD_NOW);
  /* Without libX11 or DISPLAY, display stays NULL and every argument takes the error-line branch
     below. */
  if (x11 && getenv("DISPLAY")) {
    open_display = (Display * (*)(const char *)) dlsym(x11, "XOpenDisplay");
    get_geometry = (Status(*)(Display *, Drawable, Window *, int *, int *, unsigned *, unsigned *, unsigned *,
                              unsigned *))dlsym(x11, "XGetGeometry");
    get_image = (XImage * (*)(Display *, Drawable, int, int, unsigned, unsigned, unsigned long, int))
        dlsym(x11, "XGetImage");
    sync_display = (int (*)(Display *, Bool))dlsym(x11, "XSync");
    set_error_handler = (XErrorHandler(*)(XErrorHandler))dlsym(x11, "XSetErrorHandler");
    close_display = (int (*)(Display *))dlsym(x11, "XCloseDisplay");
    if (open_display && get_geometry && get_image && sync_display && set_error_handler && close_display) {
      /* The handler is installed before the display is opened, so errors from every later request
         are ignored. */
      set_error_handler(quiet);
      display = open_display(NULL);
    }
  }

  /* Only the first 16 handles are kept for the check after the reload; later arguments are still
     compared but not counted. */
  unsigned long handles[16];
  int handle_count = 0;
  for (int a = 3; a < argc; ++a) {
    int type = 0, idc = 0;
    if (sscanf(argv[a], "%d:%d", &type, &idc) != 2) return 2;
    int32_t handle = handle_of(type, idc);
    if (handle == 0 || !display) {
      printf("%d:%d handle:%d error:%s\n", type, idc, handle, last_error());
      continue;
    }
    if (handle_count < 16) handles[handle_count++] = (unsigned long)handle;
    int32_t width = -1, height = -1;
    uint8_t *planes = NULL;
    int32_t exported = image_of(type, idc, &width, &height, &planes);
    Window root;
    int x0, y0;
    unsigned pw = 0, ph = 0, border, depth;
    get_geometry(display, (Drawable)handle, &root, &x0, &y0, &pw, &ph, &border, &depth);
    /* The pixmap is read at its own geometry; the loop below stays inside both that size and the
       export's size. */
    XImage *image = get_image(display, (Drawable)handle, 0, 0, pw, ph, AllPlanes, ZPixmap);
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    const char *match = "yes";
    static char where[64];
    if (!image) match = "no image";
    for (int y = 0; image && y < (int)ph && y < height; ++y)
      for (int x = 0; x < (int)pw && x < width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        /* The export is planar: n bytes of red, then green, then blue. For a 5x3 image n = 15, so
           pixel (2,1) has k = 7, green at 22 and blue at 37. */
        size_t n = (size_t)width * height, k = (size_t)y * width + x;
        if (channel(pixel, visual->red_mask) != planes[k] || channel(pixel, visual->green_mask) != planes[n + k] ||
            channel(pixel, visual->blue_mask) != planes[2 * n + k]) {
          snprintf(where, sizeof where, "no at %d,%d", x, y);
          match = where;
          /* Setting y to ph ends the outer loop once break leaves the inner one. */
          y = (int)ph;
          break;
        }
      }
    /* An empty export compares no pixels, so the pixmap's first pixel must instead be zero. */
    if (width == 0 && image && XGetPixel(image, 0, 0) != 0) match = "no: not black";
    if (image) XDestroyImage(image);
    /* The handle is stable when a second call for the same record returns the same value. */
    printf("%d:%d handle:stable=%s pixmap:%ux%u export:%d %dx%d match:%s\n", type, idc,
           handle_of(type, idc) == handle ? "yes" : "no", pw, ph, exported, width, height, match);
  }
  if (display) {
    /* Reloading rebuilds the records; the freed pixmaps are then polled up to 100 times, 10 ms
       apart, with XSync bringing the server's state up to date before each check. */
    load(argv[2]);
    int freed = 0;
    for (int attempt = 0; attempt < 100 && freed < handle_count; ++attempt) {
      sync_display(display, False);
      freed = 0;
      for (int i = 0; i < handle_count; ++i) freed += !exists(display, handles[i]);
      if (freed < handle_count) usleep(10000);
    }
    printf("after reload: %d of %d freed\n", freed, handle_count);
    close_display(display);
  }
  return 0;
}
