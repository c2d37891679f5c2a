// SPDX-License-Identifier: GPL-3.0-or-later
// The --watch thread on Linux: inotify on the viewed and the current directory, an eventfd that
// wakes it for new names to watch or the end, and poll(2) with no time-out unless a burst is
// open. The viewed directory is followed by its name: when it is moved away or removed, the name
// is watched again at once, or, while nothing bears it, its parent until it comes back.
#include "host/file_watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "paths/paths.h"

namespace host {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

struct Watcher {
  int Notify = -1;  // the inotify descriptor
  int Wake = -1;    // eventfd: new names to watch, or the end
  std::thread Thread;
  void (*Tell)() = nullptr;
  WatchRequests Requests;
  // The thread's own.
  WatchRules Rules;
  int ViewedWatch = -1, CurrentWatch = -1;
  int ParentWatch = -1;  // the viewed directory's parent, while no directory bears its name
};

Watcher watcher;

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  return names;
}

// Removes a watch unless another of the three still uses it (inotify gives one descriptor per
// directory, so the viewed, the current and the parent directory may share one).
void Drop(int& watch) {
  const int w = watch;
  watch = -1;
  if (w >= 0 && w != watcher.ViewedWatch && w != watcher.CurrentWatch && w != watcher.ParentWatch) {
    inotify_rm_watch(watcher.Notify, w);
  }
}

// Watches the viewed directory by its name; while no directory bears it, its parent, for the
// name's return. True when the viewed directory is watched.
bool WatchViewed(const std::string& directory) {
  Drop(watcher.ViewedWatch);
  Drop(watcher.ParentWatch);
  watcher.ViewedWatch = inotify_add_watch(watcher.Notify, directory.c_str(), kMask);
  if (watcher.ViewedWatch >= 0) return true;
  const std::string trimmed = paths::TrimSeparators(directory);
  const std::string name = paths::NameOf(trimmed);
  if (!name.empty() && name != "." && name != "..") {
    watcher.ParentWatch =
        inotify_add_watch(watcher.Notify, paths::DirectoryOf(trimmed).c_str(), kMask);
  }
  return false;
}

// New names to watch: the watches moved when the directory changed (the current directory is
// watched for the palette files), the catalogue's names listed afresh after the watch is in place.
void Arm(const WatchSpec& spec) {
  if (spec.Directory != watcher.Rules.Spec().Directory || watcher.ViewedWatch < 0) {
    Drop(watcher.CurrentWatch);
    WatchViewed(spec.Directory);
    watcher.CurrentWatch = inotify_add_watch(watcher.Notify, ".", kMask);
  }
  watcher.Rules.Reset(spec, NamesIn(spec.Directory));
}

// The viewed directory is gone from its name, or a directory came to bear it: watched again by
// the name, its names listed afresh.
void Rearm() {
  const WatchSpec spec = watcher.Rules.Spec();
  WatchViewed(spec.Directory);
  watcher.Rules.Reset(spec, NamesIn(spec.Directory));
}

// A name that was created: it counts once it has contents (a link, a hard link); an empty
// regular file is being written and counts when it is closed.
bool CreatedWithContents(const std::string& directory, const std::string& name) {
  struct stat st;
  if (lstat((directory + "/" + name).c_str(), &st) != 0) return false;
  return S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size > 0);
}

// The events read now; true when one of them matters.
bool TakeEvents() {
  alignas(inotify_event) char buffer[16384];
  bool matters = false;
  for (;;) {
    const ssize_t n = read(watcher.Notify, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        matters = true;  // changes were lost: read everything again
        continue;
      }
      const bool viewed = event->wd == watcher.ViewedWatch;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        if (viewed) {  // the viewed directory itself went away from its name
          Rearm();
          matters = true;
        }
        continue;
      }
      if (event->wd == watcher.ParentWatch && (event->mask & IN_ISDIR) &&
          (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len != 0 &&
          event->name == paths::NameOf(paths::TrimSeparators(watcher.Rules.Spec().Directory))) {
        Rearm();  // a directory of the viewed one's name is there again
        matters = true;
        continue;
      }
      // An event of a watch given up (the directory moved away) that was still queued.
      if (!viewed && event->wd != watcher.CurrentWatch) continue;
      if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
      const std::string name = event->name;
      Change change;
      if (event->mask & IN_CREATE) {
        if (!viewed || !CreatedWithContents(watcher.Rules.Spec().Directory, name)) continue;
        change = Change::Added;
      } else if (event->mask & IN_CLOSE_WRITE) {
        change = Change::Written;
      } else if (event->mask & IN_DELETE) {
        change = Change::Removed;
      } else if (event->mask & IN_MOVED_FROM) {
        change = Change::MovedOut;
      } else if (event->mask & IN_MOVED_TO) {
        change = Change::MovedIn;
      } else {
        continue;
      }
      if (watcher.Rules.Matters(change, name, viewed)) matters = true;
    }
  }
  return matters;
}

void Run() {
  Burst burst;
  for (;;) {
    WatchSpec spec;
    bool changed;
    if (!watcher.Requests.Take(&spec, &changed)) return;
    if (changed) Arm(spec);
    // Asleep until the system has something, unless a burst is open.
    const int timeout = burst.WaitMs(Burst::Clock::now());
    pollfd fds[2] = {{watcher.Notify, POLLIN, 0}, {watcher.Wake, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      // The count itself does not matter (a cast to void does not silence the hardened build).
      if (read(watcher.Wake, &count, sizeof count) < 0) count = 0;
    }
    if ((fds[0].revents & POLLIN) && TakeEvents()) burst.Add(Burst::Clock::now());
    if (burst.Ended(Burst::Clock::now())) watcher.Tell();
  }
}

void Wake() {
  const uint64_t one = 1;
  // A failed write leaves an earlier wake-up pending, which is all it is for.
  if (write(watcher.Wake, &one, sizeof one) < 0) return;
}

}  // namespace

bool StartFileWatch(void (*notify)(), std::string* error) {
  StopFileWatch();
  watcher.Notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  watcher.Wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (watcher.Notify < 0 || watcher.Wake < 0) {
    *error = std::string("no file notification: ") + std::strerror(errno);
    StopFileWatch();
    return false;
  }
  watcher.Tell = notify;
  watcher.Requests.Clear();
  watcher.Rules = WatchRules{};
  watcher.ViewedWatch = watcher.CurrentWatch = watcher.ParentWatch = -1;
  watcher.Thread = std::thread(Run);
  return true;
}

void WatchFor(const WatchSpec& spec) {
  if (!watcher.Thread.joinable()) return;
  watcher.Requests.Give(spec);
  Wake();
}

void StopFileWatch() {
  if (watcher.Thread.joinable()) {
    watcher.Requests.End();
    Wake();
    watcher.Thread.join();
  }
  if (watcher.Notify >= 0) close(watcher.Notify);
  if (watcher.Wake >= 0) close(watcher.Wake);
  watcher.Notify = watcher.Wake = -1;
}

}  // namespace host
