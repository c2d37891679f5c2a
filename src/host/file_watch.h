// SPDX-License-Identifier: GPL-3.0-or-later
// The watcher of --watch: a thread of its own that sleeps in the host's file notification (inotify
// on Linux, ReadDirectoryChangesW on Windows) on the viewed directory and the current one, never
// polling, and tells the monitor once for each burst of changes that matter (host/watch_rules):
// a burst ends when no further change has come for kQuietMs, or kLongestBurstMs after its first,
// so that a write through a temporary file and a rename, or a PCK and its TAB, give one reload.
#pragma once
#include <string>

#include "host/watch_rules.h"

namespace host {

// Starts the thread; `notify` is called on it at the end of each burst. False (and `error` says
// why) when the host's notification cannot be had.
bool StartFileWatch(void (*notify)(), std::string* error);
// What to watch from now on (any thread; the watcher takes it at once).
void WatchFor(const WatchSpec& spec);
// Ends the thread and releases what it held; nothing is notified after it returns.
void StopFileWatch();

}  // namespace host
