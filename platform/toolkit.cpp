#include "platform/toolkit.h"

#include <clocale>
#include <vector>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

namespace plavex {

namespace {
bool display_open = false;

// Runs when the library is loaded, with the host's command line (glibc hands
// constructors argc, argv and envp).
__attribute__((constructor)) void start_toolkit(int argc, char** argv, char** /*envp*/) {
  std::setlocale(LC_ALL, "");
  // The toolkit edits the argument vector it is given; give it a copy so the
  // host's own (possibly already edited by its own toolkit set-up) stays intact.
  std::vector<char*> arguments;
  for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i) arguments.push_back(argv[i]);
  int toolkit_argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  char** toolkit_argv = arguments.data();
  display_open = gtk_init_check(&toolkit_argc, &toolkit_argv);
  // Numbers in the encodings are written with a full stop whatever the locale.
  std::setlocale(LC_NUMERIC, "C");
}
}  // namespace

void show_information_dialog(const std::string& text) {
  if (!display_open) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                             text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Information");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void pump_events_once() {
  if (display_open) gtk_main_iteration_do(FALSE);
}

void* toolkit_x_display() {
  if (!display_open) return nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace plavex
