#include "support/xvfb_display.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace plavex::test {

namespace {

// Connection attempts once Xvfb has named its display: it names it when it
// accepts connections, so the first attempt normally succeeds.
constexpr int kConnectAttempts = 50;

}  // namespace

XvfbDisplay::XvfbDisplay() {
  int named[2];
  if (pipe(named) != 0) {
    failure_ = "no pipe for Xvfb";
    return;
  }
  server_ = fork();
  if (server_ == 0) {
    close(named[0]);
    const std::string fd = std::to_string(named[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(named[1]);
  // Xvfb writes "N\n" when it is ready; end of file means it ended first.
  std::string number;
  char c;
  while (read(named[0], &c, 1) == 1 && c != '\n') number += c;
  close(named[0]);
  if (server_ < 0 || number.empty()) {
    failure_ = "Xvfb ended without naming a display";
    return;
  }
  const std::string display = ":" + number;
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    if (Display* connection = XOpenDisplay(display.c_str())) {
      XCloseDisplay(connection);
      name_ = display;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  failure_ = "Xvfb named display " + display + " but no client could connect to it";
}

XvfbDisplay::~XvfbDisplay() {
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}

bool program_on_path(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace plavex::test
