// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's test harness on Linux: running the real converter binary in a child process,
// and whether this process may trace one.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

bool CanTrace() {
  const pid_t pid = fork();
  if (pid == 0) _exit(ptrace(PTRACE_TRACEME, 0, 0, 0) == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace converter_test
