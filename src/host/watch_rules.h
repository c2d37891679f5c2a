// SPDX-License-Identifier: GPL-3.0-or-later
// Which changes on disk make the viewer reload under --watch: the file shown, its TAB or a palette
// file in use changed, or a file joined or left the catalogue; when a burst of them ends; and the
// specs the program hands the watcher's thread. Portable: the platform watchers (inotify,
// ReadDirectoryChangesW) report what they see and ask these rules.
#pragma once
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pc/desktop.h"

namespace host {

constexpr int kQuietMs = 100;
constexpr int kLongestBurstMs = 300;

// What to watch, from what the program shows.
struct WatchSpec {
  std::string Directory;  // the viewed directory as the host names it ("." for the current one)
  std::string Shown;      // the file shown; empty for none
  std::string Tab;        // its TAB by the loader's name rule when it is a PCK; empty otherwise
  std::vector<std::string> Palettes;  // the palette files whose change matters (names, no path)

  bool operator==(const WatchSpec& other) const {
    return Directory == other.Directory && Shown == other.Shown && Tab == other.Tab &&
           Palettes == other.Palettes;
  }
  bool operator!=(const WatchSpec& other) const { return !(*this == other); }
};

// What to watch for what `shown` says: the palette file read last when a palette file gives the
// colours, both when none does (a picture's own palette, the VGA colours), so that the one the
// program reads next is watched too.
WatchSpec SpecForShown(const pc::ShownState& shown);

enum class Change {
  Added,     // a name appeared (a link, a file created with its contents)
  Written,   // a file was written and closed
  Removed,   // a name went away
  MovedIn,   // a name was renamed to this one (a temporary file becoming it, for one)
  MovedOut,  // this name was renamed to another
};

class WatchRules {
 public:
  // A new list to watch; `present` lists the names the viewed directory holds now.
  void Reset(const WatchSpec& spec, const std::vector<std::string>& present);
  // Whether the change of `name` in the viewed directory (`in_viewed`; else in the current one)
  // calls for a reload. Keeps track of the catalogue's names: a file written or moved over one
  // that is listed replaces it (it matters only when it is the file shown or its TAB).
  bool Matters(Change change, const std::string& name, bool in_viewed);

  const WatchSpec& Spec() const { return spec_; }

 private:
  WatchSpec spec_;
  std::set<std::string> catalogue_;  // names with a catalogue extension, as the directory has them
};

// A burst of changes that matter, told once: it ends when no further change has come for
// kQuietMs, or kLongestBurstMs after its first.
class Burst {
 public:
  using Clock = std::chrono::steady_clock;
  // A change that matters came at `now`: it opens a burst, or belongs to the open one.
  void Add(Clock::time_point now);
  // How long to sleep for the open burst's end: the whole milliseconds to it and one more, 0 once
  // it has come; -1 (no time-out) while none is open.
  int WaitMs(Clock::time_point now) const;
  // True, once, when the open burst has ended by `now`; it is then closed.
  bool Ended(Clock::time_point now);

 private:
  bool open_ = false;
  Clock::time_point first_, last_;
};

// What the program's thread hands the watcher's thread: what to watch from now on, and the
// end. The watcher is woken by its platform's own means after Give and End.
class WatchRequests {
 public:
  // Nothing given, no end asked (before the thread starts).
  void Clear();
  void Give(const WatchSpec& spec);
  void End();
  // On the watcher's thread: false once the end is asked; otherwise true, and `*changed` says
  // whether a new list was given since the last call (then in `*spec`).
  bool Take(WatchSpec* spec, bool* changed);

 private:
  std::mutex lock_;
  WatchSpec next_;
  bool changed_ = false;
  bool ending_ = false;
};

// True for a name the catalogue would list by its extension (DAT, SPK, PCK, OBR, GRF, SCR, in any
// case), hidden names (a leading ".") aside.
bool CatalogueName(const std::string& name);

}  // namespace host
