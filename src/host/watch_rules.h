// SPDX-License-Identifier: GPL-3.0-or-later
// Which changes on disk make the viewer reload under --watch: the file shown, its TAB or a palette
// file in use changed, or a file joined or left the catalogue. Portable: the platform watchers
// (inotify, ReadDirectoryChangesW) report what they see and ask these rules.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "pc/desktop.h"

namespace host {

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

// The spec for what `shown` says: the palette file read last when a palette file gives the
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
  // A new spec; `present` lists the names the viewed directory holds now.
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

// True for a name the catalogue would list by its extension (DAT, SPK, PCK, OBR, GRF, SCR, in any
// case), hidden names (a leading ".") aside.
bool CatalogueName(const std::string& name);

}  // namespace host
