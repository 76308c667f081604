// An X server of a test's own. Xvfb chooses a free display and names it only
// once it accepts connections, so neither another program's display nor a
// server still starting is taken for a ready one.
#pragma once

#include <sys/types.h>

#include <string>

namespace plavex::test {

class XvfbDisplay {
 public:
  // Starts Xvfb and waits until a client can connect to it.
  XvfbDisplay();
  // Stops the server.
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":N" once a client has connected; empty when none could, and then
  // `failure` says why.
  const std::string& name() const { return name_; }
  const std::string& failure() const { return failure_; }

 private:
  pid_t server_ = -1;
  std::string name_;
  std::string failure_;
};

// Whether `program` is on PATH.
bool program_on_path(const char* program);

}  // namespace plavex::test
