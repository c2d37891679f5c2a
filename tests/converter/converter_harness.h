// SPDX-License-Identifier: GPL-3.0-or-later
// Test harness of the converter: BMP fixtures built from a small description, the OBR and GRF
// bytes expected for a picture, and two ways to run the converter (in-process in a directory, and
// the real binary as a child process).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace converter_test {

using Bytes = std::vector<uint8_t>;

// A BMP to build. Fields of the 40-byte info-header layout are written as far as HeaderSize
// holds them (HeaderSize 12 writes the core header).
struct Bmp {
  uint32_t HeaderSize = 40;
  int32_t Width = 4;
  int32_t Height = 2;  // negative: rows stored top row first
  uint16_t Bits = 8;
  uint32_t Compression = 0;
  uint32_t ColoursUsed = 0;
  int64_t TableEntries = -1;  // entries written; -1: ColoursUsed (0 meaning 256), 256 for core
  int64_t Offset = -1;        // pixel data offset; -1: right behind the table
  Bytes Pixels;               // the picture, top row first; empty: Pattern(Width, |Height|)
  Bytes Data;                 // the pixel data as stored; empty: rows built from Pixels
  uint32_t Trailer = 0;       // extra bytes after the pixel data
  char Signature[2] = {'B', 'M'};
};

Bytes Build(const Bmp& bmp);

// A picture with a different value in most places: (x * 7 + y * 13 + 5) mod 256.
Bytes Pattern(uint32_t width, uint32_t height);

// Red, green and blue of colour-table entry i as Build writes it.
std::array<uint8_t, 3> TableColour(uint32_t i);

// The 768-byte palette of a GRF whose BMP gave `entries` colour-table entries (the rest black).
Bytes PaletteOf(uint32_t entries);

Bytes Obr(uint16_t width, uint16_t height, const Bytes& pixels);
Bytes Grf(uint16_t width, uint16_t height, const Bytes& palette, const Bytes& pixels);

// The largest picture, 320 x 200 (40-byte header, Pattern pixels), and what it converts to.
const Bytes& FullPicture();
const Bytes& FullPictureObr();
const Bytes& FullPictureGrf();
// The contents of an existing output that a failed run must leave as they are.
const Bytes& Precious();

// Bytes from text of hex pairs ("00 01 ff"); spaces ignored.
Bytes Hex(const std::string& text);

// What one run left.
struct RunResult {
  int ExitCode = -1;  // the exit code, or -1 when a signal ended the process
  int Signal = 0;     // the signal that ended it, else 0
  std::string Out;    // standard output
  std::string Err;    // standard error
};

// The message of every refusal: an empty line, then the text, both ended by CR LF.
extern const char kRefusal[];

// Reads a whole host file from a stdio stream positioned anywhere.
std::string Slurp(FILE* f);

// Runs RunConverter in this process with the current directory set to `dir`.
RunResult RunInProcess(const std::string& dir, const std::vector<std::string>& args);

// The names in `dir` (hidden ones too), sorted.
std::vector<std::string> ListDir(const std::string& dir);

std::string ConverterBinary();

// The rest is Linux only (converter_harness_posix.cpp): the real binary in a child process.

// Runs the real binary in `dir`. `in_child` (if given) runs in the child just before the exec;
// `control` (if given) runs in the parent with the child's pid and must leave the child to end;
// the result is collected after it returns.
RunResult RunBinary(const std::string& dir, const std::vector<std::string>& args,
                    const std::function<void()>& in_child = nullptr,
                    const std::function<void(int pid)>& control = nullptr);

// Runs the converter as a user whom access rules stop: in-process when this process is not root,
// else the real binary as "nobody" (root passes every permission check).
RunResult RunAsOrdinaryUser(const std::string& dir, const std::vector<std::string>& args);

// One system call of a traced child, at its entry or at its exit.
struct SystemCall {
  bool Entry = true;      // at the entry; else at the exit, with Result
  long Number = -1;       // the SYS_... number of this processor
  uint64_t Args[6] = {};  // the arguments
  int64_t Result = 0;     // at the exit: the return value (-errno for a failure)
};

// What the tracer does after a call was seen.
struct TraceStep {
  bool LetGo = false;  // stop tracing; the child goes on alone (a signal sent meanwhile arrives)
  int FailWith = 0;    // at an entry: skip the call, make it fail with this errno, then let go
};

// Empty when this process can trace a child's system calls (ptrace is permitted and the tracer
// knows this processor's registers, x86-64), else why not, for GTEST_SKIP.
std::string WhyCannotTrace();

// Runs the real binary in `dir` under a system-call tracer: `at_call` sees every call's entry and
// exit (`index` counts the entries from 0) until it lets the child go or the child ends. The
// child's LeakSanitizer is off (it cannot work under a tracer); `in_child` runs in the child first.
// `entries` (if given) receives the number of call entries seen.
RunResult RunTraced(
    const std::string& dir, const std::vector<std::string>& args,
    const std::function<TraceStep(int pid, const SystemCall& call, int index)>& at_call,
    int* entries = nullptr, const std::function<void()>& in_child = nullptr);

}  // namespace converter_test
