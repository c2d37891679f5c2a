// SPDX-License-Identifier: GPL-3.0-or-later
// What every program's entry point does first, before it opens anything: standard descriptors
// that are closed are opened on /dev/null, and SIGPIPE is ignored.
#pragma once

namespace pc {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for reading, 1 and 2 for
// writing), so that no file, window connection or pipe the program opens later can take its place
// and receive what is meant for standard output or standard error. Ignores SIGPIPE, so that a write
// to a pipe nobody reads fails with EPIPE and is handled like any other write error. Call it first
// in main, before anything opens a descriptor.
void PrepareProcess();

}  // namespace pc
