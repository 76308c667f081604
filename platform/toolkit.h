// The GUI toolkit behind the library: initialised when the library is loaded,
// used for the error dialog, the event pump and bitmap handles. Without a
// display everything here is a quiet no-op.
#pragma once

#include <string>

namespace plavex {

// A modal information dialog ("Information", one OK button, kept above other
// windows, centred on the screen); returns when the user closes it.
void show_information_dialog(const std::string& text);

// Lets the toolkit handle pending events once, without blocking.
void pump_events_once();

// The X11 connection (a Display*) of the toolkit's display; nullptr when no
// display is open or the display is not an X11 one.
void* toolkit_x_display();

}  // namespace plavex
