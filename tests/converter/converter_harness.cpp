// SPDX-License-Identifier: GPL-3.0-or-later
// Test harness of the converter: fixture builder, expected outputs and the two runners.
#include "converter/converter_harness.h"

#include <dirent.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <sys/user.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "converter/converter.h"

namespace converter_test {
namespace {

void Put16(Bytes& out, uint32_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& out, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads a whole host file from a stdio stream positioned anywhere.
std::string Slurp(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

const char kRefusal[] = "\r\nChyba vstupu / vystupu\r\n";

Bytes Pattern(uint32_t width, uint32_t height) {
  Bytes pixels(width * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      pixels[y * width + x] = static_cast<uint8_t>(x * 7 + y * 13 + 5);
  }
  return pixels;
}

std::array<uint8_t, 3> TableColour(uint32_t i) {
  return {static_cast<uint8_t>(i * 7 + 1), static_cast<uint8_t>(255 - i),
          static_cast<uint8_t>(i ^ 0x5A)};
}

Bytes PaletteOf(uint32_t entries) {
  Bytes palette(768, 0);
  for (uint32_t i = 0; i < entries && i < 256; ++i) {
    const auto c = TableColour(i);
    std::copy(c.begin(), c.end(), palette.begin() + 3 * i);
  }
  return palette;
}

Bytes Build(const Bmp& bmp) {
  const bool core = bmp.HeaderSize == 12;
  const uint32_t width = static_cast<uint32_t>(bmp.Width < 0 ? -int64_t{bmp.Width} : bmp.Width);
  const uint32_t height = static_cast<uint32_t>(bmp.Height < 0 ? -int64_t{bmp.Height} : bmp.Height);
  const uint64_t entries = bmp.TableEntries >= 0  ? static_cast<uint64_t>(bmp.TableEntries)
                           : core                 ? 256
                           : bmp.ColoursUsed == 0 ? 256
                                                  : bmp.ColoursUsed;
  const uint32_t entry_size = core ? 3 : 4;
  const uint64_t table_start = 14 + uint64_t{bmp.HeaderSize};
  const uint64_t table_end = table_start + entries * entry_size;
  const uint64_t offset = bmp.Offset >= 0 ? static_cast<uint64_t>(bmp.Offset) : table_end;

  Bytes data = bmp.Data;
  if (data.empty()) {
    const Bytes pixels = bmp.Pixels.empty() ? Pattern(width, height) : bmp.Pixels;
    const uint32_t stride = (width + 3) / 4 * 4;
    data.assign(uint64_t{stride} * height, 0);
    for (uint32_t stored = 0; stored < height; ++stored) {
      const uint32_t row = bmp.Height < 0 ? stored : height - 1 - stored;
      for (uint32_t x = 0; x < width; ++x) data[stored * stride + x] = pixels[row * width + x];
    }
  }

  Bytes out(std::max<uint64_t>(table_end, offset) + data.size() + bmp.Trailer, 0);
  out[0] = static_cast<uint8_t>(bmp.Signature[0]);
  out[1] = static_cast<uint8_t>(bmp.Signature[1]);
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 10, static_cast<uint32_t>(offset));
  Put32(out, 14, bmp.HeaderSize);
  if (core) {
    Put16(out, 18, static_cast<uint16_t>(bmp.Width));
    Put16(out, 20, static_cast<uint16_t>(bmp.Height));
    Put16(out, 22, 1);
    Put16(out, 24, bmp.Bits);
  } else {
    // Only the fields that lie wholly within the header are written.
    Bytes info(54, 0);
    Put32(info, 18, static_cast<uint32_t>(bmp.Width));
    Put32(info, 22, static_cast<uint32_t>(bmp.Height));
    Put16(info, 26, 1);
    Put16(info, 28, bmp.Bits);
    Put32(info, 30, bmp.Compression);
    Put32(info, 34, static_cast<uint32_t>(data.size()));
    Put32(info, 38, 2835);
    Put32(info, 42, 2835);
    Put32(info, 46, bmp.ColoursUsed);
    const uint32_t field_ends[] = {22, 26, 28, 30, 34, 38, 42, 46, 50, 54};
    uint32_t begin = 18;
    for (uint32_t end : field_ends) {
      if (end <= table_start && end <= out.size()) {
        std::copy(info.begin() + begin, info.begin() + end, out.begin() + begin);
      }
      begin = end;
    }
  }
  for (uint64_t i = 0; i < entries; ++i) {
    const uint64_t at = table_start + i * entry_size;
    const auto c = TableColour(static_cast<uint32_t>(i));
    out[at] = c[2];  // blue, green, red
    out[at + 1] = c[1];
    out[at + 2] = c[0];
  }
  std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  return out;
}

// The headers and the data are copied into a buffer of the final size: GCC 12 at -O3 misreads
// an insert behind a short initializer list as an overflow.
Bytes Obr(uint16_t width, uint16_t height, const Bytes& pixels) {
  Bytes out(4 + pixels.size());
  out[0] = static_cast<uint8_t>(width >> 8);
  out[1] = static_cast<uint8_t>(width);
  out[2] = static_cast<uint8_t>(height >> 8);
  out[3] = static_cast<uint8_t>(height);
  std::copy(pixels.begin(), pixels.end(), out.begin() + 4);
  return out;
}

Bytes Grf(uint16_t width, uint16_t height, const Bytes& palette, const Bytes& pixels) {
  const uint16_t w = static_cast<uint16_t>(width - 1);  // 16-bit, as the format stores it
  const uint16_t h = static_cast<uint16_t>(height - 1);
  Bytes out(5 + palette.size() + pixels.size());
  out[0] = static_cast<uint8_t>(w >> 8);
  out[1] = static_cast<uint8_t>(w);
  out[2] = static_cast<uint8_t>(h >> 8);
  out[3] = static_cast<uint8_t>(h);
  out[4] = 0;
  const auto pixels_at = std::copy(palette.begin(), palette.end(), out.begin() + 5);
  std::copy(pixels.begin(), pixels.end(), pixels_at);
  return out;
}

const Bytes& FullPicture() {
  static const Bytes picture = Build([] {
    Bmp b;
    b.Width = 320;
    b.Height = 200;
    return b;
  }());
  return picture;
}

const Bytes& FullPictureObr() {
  static const Bytes obr = Obr(320, 200, Pattern(320, 200));
  return obr;
}

const Bytes& FullPictureGrf() {
  static const Bytes grf = Grf(320, 200, PaletteOf(256), Pattern(320, 200));
  return grf;
}

const Bytes& Precious() {
  static const Bytes precious = {'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};
  return precious;
}

Bytes Hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    digits += c;
    if (digits.size() == 2) {
      out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) throw std::invalid_argument("odd hex text");
  return out;
}

RunResult RunInProcess(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"converter"};
  for (const std::string& a : args) argv.push_back(a.c_str());

  char old_cwd[4096];
  if (getcwd(old_cwd, sizeof(old_cwd)) == nullptr) throw std::runtime_error("getcwd");
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);

  RunResult result;
  result.ExitCode = converter::RunConverter(static_cast<int>(argv.size()), argv.data());

  std::fflush(stdout);
  std::fflush(stderr);
  if (chdir(old_cwd) != 0) throw std::runtime_error("chdir back");
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  result.Out = Slurp(out);
  result.Err = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

std::string ConverterBinary() {
  return DOSGFX_BINARY_DIR "/converter";
}

RunResult RunBinary(const std::string& dir, const std::vector<std::string>& args,
                    const std::function<void()>& in_child,
                    const std::function<void(int pid)>& control) {
  const std::string binary = ConverterBinary();
  std::vector<const char*> argv = {binary.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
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

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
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
