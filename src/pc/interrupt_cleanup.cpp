// SPDX-License-Identifier: GPL-3.0-or-later
// Removal of one unfinished file on SIGINT or SIGTERM. The path lives in a static array so that the
// handler touches nothing but async-signal-safe calls (unlink, sigaction, sigprocmask, raise).
#include "pc/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {
namespace {

constexpr int kSignals[2] = {SIGINT, SIGTERM};
constexpr size_t kPathRoom = 8192;

char registered_path[kPathRoom];
volatile sig_atomic_t armed = 0;
bool installed[2] = {false, false};
struct sigaction previous[2];
sigset_t mask_before_hold;
bool holding = false;

int SlotOf(int signal_number) {
  return signal_number == SIGINT ? 0 : 1;
}

void OnInterrupt(int signal_number) {
  const int saved_errno = errno;
  if (armed) {
    armed = 0;
    unlink(registered_path);
  }
  // Hand the signal on with the action it had before; for the default action this ends the process
  // with the signal, as if the handler had never been there.
  sigaction(signal_number, &previous[SlotOf(signal_number)], nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

void BlockBoth(sigset_t* before) {
  sigset_t both;
  sigemptyset(&both);
  for (int s : kSignals) sigaddset(&both, s);
  sigprocmask(SIG_BLOCK, &both, before);
}

}  // namespace

bool RemoveOnInterrupt(const std::string& host_path) {
  std::string absolute = host_path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[kPathRoom];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return false;
    absolute = std::string(cwd) + "/" + absolute;
  }
  if (absolute.size() + 1 > kPathRoom) return false;

  // The handler must never see a half-copied path.
  sigset_t before;
  BlockBoth(&before);
  std::memcpy(registered_path, absolute.c_str(), absolute.size() + 1);
  armed = 1;
  for (int slot = 0; slot < 2; ++slot) {
    if (installed[slot]) continue;
    struct sigaction current;
    sigaction(kSignals[slot], nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;  // an ignored signal cannot end the run
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    sigaction(kSignals[slot], &action, &previous[slot]);
    installed[slot] = true;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return true;
}

void ForgetOnInterrupt() {
  sigset_t before;
  BlockBoth(&before);
  armed = 0;
  registered_path[0] = '\0';
  for (int slot = 0; slot < 2; ++slot) {
    if (!installed[slot]) continue;
    sigaction(kSignals[slot], &previous[slot], nullptr);
    installed[slot] = false;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void HoldInterrupts() {
  if (holding) return;
  BlockBoth(&mask_before_hold);
  holding = true;
}

void ReleaseInterrupts() {
  if (!holding) return;
  holding = false;
  sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

}  // namespace pc
