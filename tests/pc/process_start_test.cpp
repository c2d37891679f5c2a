// SPDX-License-Identifier: GPL-3.0-or-later
// The name a program goes by: the last part of how it was started, or its own name without one.
#include "pc/process_start.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramName, IsTheLastPartOfHowItWasStarted) {
  struct Case {
    const char* Argv0;
    const char* Expected;
  };
  for (const Case& c : {
           Case{"/usr/bin/dosgfx-converter", "dosgfx-converter"},
           Case{"./build/viewer", "viewer"},
           Case{"dosgfx", "dosgfx"},
           Case{"gfx", "gfx"},
           Case{"", "fallback"},
           Case{"bin/", "fallback"},
           Case{nullptr, "fallback"},
       }) {
    EXPECT_EQ(pc::ProgramNameOf(c.Argv0, "fallback"), c.Expected)
        << (c.Argv0 == nullptr ? "(none)" : c.Argv0);
  }
}

}  // namespace
