// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's test harness on Linux: the real converter binary in a child process, as another
// user, and traced system call by system call.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <sys/user.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "converter/converter_harness.h"
#include "support/temporary_stream.h"

namespace converter_test {

RunResult RunBinary(const std::string& dir, const std::vector<std::string>& args,
                    const std::function<void()>& in_child,
                    const std::function<void(int pid)>& control) {
  const std::string binary = ConverterBinary();
  std::vector<const char*> argv = {binary.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  FILE* out = test_support::TemporaryStream();
  FILE* err = test_support::TemporaryStream();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (in_child) in_child();
    execv(binary.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  if (control) control(pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  RunResult result;
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  result.Out = Slurp(out);
  result.Err = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

RunResult RunAsOrdinaryUser(const std::string& dir, const std::vector<std::string>& args) {
  if (geteuid() != 0) return RunInProcess(dir, args);
  return RunBinary(dir, args, [] {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
  });
}

namespace {

bool PtracePermitted() {
  const pid_t pid = fork();
  if (pid == 0) _exit(ptrace(PTRACE_TRACEME, 0, 0, 0) == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The registers of a system-call stop; only x86-64 is known.
#if defined(__x86_64__)
constexpr bool kKnowsRegisters = true;

bool ReadCall(pid_t pid, SystemCall& call) {
  user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, pid, 0, &regs) != 0) return false;
  call.Number = static_cast<long>(regs.orig_rax);
  const unsigned long long args[6] = {regs.rdi, regs.rsi, regs.rdx, regs.r10, regs.r8, regs.r9};
  for (int i = 0; i < 6; ++i) call.Args[i] = args[i];
  call.Result = static_cast<int64_t>(regs.rax);
  return true;
}

// At a call's entry: skip it, and at its exit make it return -error.
bool FailCall(pid_t pid, int error) {
  user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, pid, 0, &regs) != 0) return false;
  regs.orig_rax = static_cast<unsigned long long>(-1);
  ptrace(PTRACE_SETREGS, pid, 0, &regs);
  ptrace(PTRACE_SYSCALL, pid, 0, 0);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
  ptrace(PTRACE_GETREGS, pid, 0, &regs);
  regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
  return ptrace(PTRACE_SETREGS, pid, 0, &regs) == 0;
}
#else
constexpr bool kKnowsRegisters = false;
bool ReadCall(pid_t, SystemCall&) {
  return false;
}
bool FailCall(pid_t, int) {
  return false;
}
#endif

// Follows a child that asked to be traced before its exec, from its stop after the exec. Lets it go
// at its exit stop, unreaped, so that the caller collects it.
int TraceCalls(pid_t pid, const std::function<TraceStep(int, const SystemCall&, int)>& at_call) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return 0;
  ptrace(PTRACE_SETOPTIONS, pid, 0,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  bool entering = true;
  int entries = 0;
  int deliver = 0;
  while (ptrace(PTRACE_SYSCALL, pid, 0, deliver) == 0) {
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return entries;
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) break;
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      entering = true;  // a new program image: the next stop is a call's entry
      continue;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP) deliver = WSTOPSIG(status);  // the child's own signal
      continue;
    }
    SystemCall call;
    if (!ReadCall(pid, call)) break;
    call.Entry = entering;
    entering = !entering;
    const int index = call.Entry ? entries++ : entries - 1;
    const TraceStep step = at_call(pid, call, index);
    if (step.FailWith != 0 && call.Entry) {
      FailCall(pid, step.FailWith);
      break;
    }
    if (step.LetGo) break;
  }
  if (ptrace(PTRACE_DETACH, pid, 0, 0) != 0 && errno == ESRCH) {
    // Not stopped: on its way out (a SIGKILL sent at the strike). Let it go from its exit stop and
    // leave the exit itself to the caller.
    siginfo_t info;
    while (waitid(P_PID, pid, &info, WEXITED | WSTOPPED | WNOWAIT) == 0 &&
           info.si_code == CLD_TRAPPED) {
      waitpid(pid, &status, 0);
      if (ptrace(PTRACE_DETACH, pid, 0, 0) == 0) break;
    }
  }
  return entries;
}

}  // namespace

std::string WhyCannotTrace() {
  if (!kKnowsRegisters) return "the system-call tracer knows the registers of x86-64 only";
  if (!PtracePermitted()) return "ptrace is not permitted here";
  return std::string();
}

RunResult RunTraced(
    const std::string& dir, const std::vector<std::string>& args,
    const std::function<TraceStep(int pid, const SystemCall& call, int index)>& at_call,
    int* entries, const std::function<void()>& in_child) {
  return RunBinary(
      dir, args,
      [&] {
        if (in_child) in_child();
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string more = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", more.c_str(), 1);
        ptrace(PTRACE_TRACEME, 0, 0, 0);
      },
      [&](int pid) {
        const int n = TraceCalls(pid, at_call);
        if (entries != nullptr) *entries = n;
      });
}

}  // namespace converter_test
