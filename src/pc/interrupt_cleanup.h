// SPDX-License-Identifier: GPL-3.0-or-later
// Removal of one unfinished file when SIGINT or SIGTERM ends the process. A program registers the
// host path of the file it is writing; the signal handler unlinks it and then lets the signal take
// the action it had before (normally ending the process). Owns the registered path and the saved
// signal actions; depends only on the host's signals.
#pragma once
#include <string>

namespace pc {

// Registers `host_path` (made absolute against the current directory) as the one file to remove on
// SIGINT or SIGTERM, and installs the handlers (a signal that is ignored stays ignored). False when
// the path is too long to keep; nothing is registered then.
bool RemoveOnInterrupt(const std::string& host_path);

// Drops the registered path and puts the previous signal actions back.
void ForgetOnInterrupt();

// Defers SIGINT and SIGTERM until ReleaseInterrupts, so that creating a file and registering it,
// or renaming it and forgetting it, happen as one step for a signal. Not nested.
void HoldInterrupts();
void ReleaseInterrupts();

}  // namespace pc
