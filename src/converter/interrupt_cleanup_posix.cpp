// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's clean-up helper on POSIX signals. The path lives in a static array so that the
// handler touches nothing but async-signal-safe calls (unlink, sigaction, sigprocmask, raise).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "converter/interrupt_cleanup.h"

namespace converter {
namespace {

// F202: the signals whose default action ends the process and that a handler can catch (SIGKILL and
// SIGSTOP cannot be); the real-time signals are added at run time.
constexpr int kFixedSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kSignalRoom = 128;  // signal numbers below this are kept
constexpr size_t kPathRoom = 8192;

char registered_path[kPathRoom];
volatile sig_atomic_t armed = 0;
int signals[kSignalRoom];
int signal_count = 0;
sigset_t handled;  // every signal in `signals`
bool installed[kSignalRoom];
struct sigaction previous[kSignalRoom];
sigset_t mask_before_hold;
bool holding = false;

void ListSignals() {
  if (signal_count > 0) return;
  sigemptyset(&handled);
  auto add = [](int s) {
    if (s <= 0 || s >= kSignalRoom || sigismember(&handled, s) == 1) return;
    signals[signal_count++] = s;
    sigaddset(&handled, s);
  };
  for (int s : kFixedSignals) add(s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) add(s);
#endif
}

// A fault that the processor raised (not one sent with kill): returning re-runs the instruction,
// which faults again and meets the previous action with its true context.
bool RaisedByAFault(int signal_number, const siginfo_t* info) {
  if (info == nullptr || info->si_code <= 0) return false;
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
         signal_number == SIGFPE;
}

// True when the action is a handler of the program that runs the converter (a test or a fuzzer
// running it in-process; a program started by exec never has one, since exec resets handlers).
bool IsHandler(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void OnSignal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const struct sigaction& before = previous[signal_number];
  if (IsHandler(before)) {
    // That handler decides (libFuzzer's timer, for one, returns): it runs with the temporary file
    // in place, and when it returns the run goes on with it.
    if ((before.sa_flags & SA_SIGINFO) != 0) {
      before.sa_sigaction(signal_number, info, context);
    } else {
      before.sa_handler(signal_number);
    }
    errno = saved_errno;
    return;
  }
  if (armed) {
    armed = 0;
    unlink(registered_path);
  }
  // Hand the signal on with the action it had before; for the default action this ends the process
  // with the signal, as if the handler had never been there.
  sigaction(signal_number, &previous[signal_number], nullptr);
  installed[signal_number] = false;
  if (!RaisedByAFault(signal_number, info)) {
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
  }
  errno = saved_errno;
}

bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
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
  ListSignals();

  // The handler must never see a half-copied path.
  sigset_t before;
  sigprocmask(SIG_BLOCK, &handled, &before);
  std::memcpy(registered_path, absolute.c_str(), absolute.size() + 1);
  armed = 1;
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = OnSignal;
  action.sa_mask = handled;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  for (int i = 0; i < signal_count; ++i) {
    const int s = signals[i];
    if (installed[s]) continue;
    if (sigaction(s, &action, &previous[s]) != 0) continue;
    if (Ignored(previous[s])) {
      // An ignored signal cannot end the run; while blocked it cannot have reached the handler.
      sigaction(s, &previous[s], nullptr);
      continue;
    }
    installed[s] = true;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return true;
}

void ForgetOnInterrupt() {
  ListSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &handled, &before);
  armed = 0;
  registered_path[0] = '\0';
  for (int i = 0; i < signal_count; ++i) {
    const int s = signals[i];
    if (!installed[s]) continue;
    sigaction(s, &previous[s], nullptr);
    installed[s] = false;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void HoldInterrupts() {
  if (holding) return;
  ListSignals();
  sigprocmask(SIG_BLOCK, &handled, &mask_before_hold);
  holding = true;
}

void ReleaseInterrupts() {
  if (!holding) return;
  holding = false;
  sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

}  // namespace converter
