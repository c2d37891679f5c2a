// SPDX-License-Identifier: GPL-3.0-or-later
// What every program's entry point does first, before it opens anything: standard descriptors
// that are closed are opened on /dev/null (NUL on Windows), SIGPIPE is ignored, and on Windows the
// command line is taken in UTF-8.
#pragma once
#include <string>

namespace pc {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for reading, 1 and 2 for
// writing), so that no file, window connection or pipe the program opens later can take its place
// and receive what is meant for standard output or standard error. Ignores SIGPIPE, so that a write
// to a pipe nobody reads fails with EPIPE and is handled like any other write error. Call it first
// in main, before anything opens a descriptor.
// On Windows (F405): a program without standard handles (the viewer, a window program, started
// from a console) writes to its parent's console; text to a console goes out as UTF-8; and, given
// `argc` and `argv`, they are replaced by the command line in UTF-8 (from the system's wide
// command line, so that names in any script reach the program as they are). On Linux the
// command line stays as it is.
void PrepareProcess(int* argc = nullptr, char*** argv = nullptr);

// The name a program was started by, for its usage, version and message prefixes: the last part
// of `argv0` (after the last "/"; on Windows also a backslash or ":", and without ".exe" in any
// case), or `fallback` when that part is empty (no argv[0], or one that ends in a separator).
std::string ProgramNameOf(const char* argv0, const char* fallback);

}  // namespace pc
