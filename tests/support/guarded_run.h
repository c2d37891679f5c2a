// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a check that may never end (a wait that polls the wrong place) with a time limit, so that
// such a fault fails the test instead of hanging it.
#pragma once
#include <functional>

namespace test_support {

// True when `check` returned true within `seconds`. On Linux it runs in a forked child with an
// alarm (its state changes stay there); on Windows in this process, with a watchdog thread that
// ends the test program with a failure when the time is up.
bool RunGuarded(unsigned seconds, const std::function<bool()>& check);

}  // namespace test_support
