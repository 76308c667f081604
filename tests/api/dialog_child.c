/* Loads libplavex.so from the path given, says which display its toolkit
 * opened, reports one error in dialog mode and prints the last error text
 * once the dialog has been closed. */
#include <dlfcn.h>
#include <stdio.h>

#include "plavex.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  void *library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  int32_t (*set_mode)(int32_t) = (int32_t (*)(int32_t))dlsym(library, "SetPlavexErrorReportMode");
  int32_t (*load)(const uint8_t *, int32_t) = (int32_t (*)(const uint8_t *, int32_t))dlsym(library, "ReadNISTFromMemory");
  const char *(*last_error)(void) = (const char *(*)(void))dlsym(library, "ReadPlavexLastErrorMessage");
  if (!set_mode || !load || !last_error) return 2;
  /* The toolkit opens the display when the library is loaded; without one
   * no dialog can appear, and the test must not wait for it. */
  void *(*default_display)(void) = (void *(*)(void))dlsym(library, "gdk_display_get_default");
  const char *(*display_name)(void *) = (const char *(*)(void *))dlsym(library, "gdk_display_get_name");
  void *display = default_display && display_name ? default_display() : NULL;
  fprintf(stdout, "display:%s\n", display ? display_name(display) : "none");
  set_mode(1);
  fprintf(stdout, "before:%s\n", last_error());
  fflush(stdout);
  int32_t result = load((const uint8_t *)"garbage", 7); /* shows the dialog, waits for OK */
  fprintf(stdout, "result:%d\nafter:%s\n", result, last_error());
  return 0;
}
