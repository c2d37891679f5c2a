// SPDX-License-Identifier: GPL-3.0-or-later
// Guarded runs on Linux: a forked child with an alarm.
#include "support/guarded_run.h"

#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

bool RunGuarded(unsigned seconds, const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    alarm(seconds);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test_support
