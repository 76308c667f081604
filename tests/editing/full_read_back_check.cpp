// Linked into every editing test program: each traditional edit that the
// read-back check keeps by its shortcut for a whole transaction is checked
// in full as well, and a full check that would refuse it ends the program.
#include <gtest/gtest.h>

#include "core/state.h"

namespace {

class FullReadBackCheck : public ::testing::Environment {
 public:
  void SetUp() override { plavex::state().verify_read_back_shortcut = true; }
};

// GoogleTest takes ownership of the environment it is given.
[[maybe_unused]] ::testing::Environment* const kFullReadBackCheck =
    ::testing::AddGlobalTestEnvironment(new FullReadBackCheck);

}  // namespace
