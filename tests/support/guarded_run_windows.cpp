// SPDX-License-Identifier: GPL-3.0-or-later
// Guarded runs on Windows (no fork): the check runs in this process while a watchdog thread waits;
// when the time is up first, the test program ends with a failure.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/guarded_run.h"

namespace test_support {

bool RunGuarded(unsigned seconds, const std::function<bool()>& check) {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!done_signal.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
      std::fprintf(stderr, "a guarded check did not end within %u s\n", seconds);
      std::fflush(stderr);
      std::_Exit(1);
    }
  });
  const bool ok = check();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  done_signal.notify_one();
  watchdog.join();
  return ok;
}

}  // namespace test_support
