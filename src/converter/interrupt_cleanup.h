// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's clean-up helper: removal of its one unfinished file when a signal ends the
// process. The converter registers the host path of the file it is writing; a signal whose action
// would end the process first removes it and then takes that action. The one place of the
// converter that knows the host's signals.
#pragma once
#include <string>

namespace converter {

// Registers `host_path` (made absolute against the current directory) as the one file to remove
// when a signal ends the process, and installs the handlers: for every signal whose default action
// ends the process (hang-up, interrupt, quit, termination, alarms and timers, user signals, broken
// pipe, resource limits, the fault signals, the real-time signals). A signal that is ignored stays
// ignored; one that had a handler (a program running the converter in-process) is handed on to
// that handler with the file in place, and the run goes on when it returns. False when the path
// is too long to keep; nothing is registered then.
bool RemoveOnInterrupt(const std::string& host_path);

// Drops the registered path and puts the previous signal actions back.
void ForgetOnInterrupt();

// Defers those signals until ReleaseInterrupts, so that creating a file and registering it, or
// renaming it and forgetting it, happen as one step for a signal. Not nested.
void HoldInterrupts();
void ReleaseInterrupts();

}  // namespace converter
