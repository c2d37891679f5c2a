// SPDX-License-Identifier: GPL-3.0-or-later
// The --watch rules.
#include "host/watch_rules.h"

#include <algorithm>

#include "pc/dos_files.h"
#include "pc/dos_names.h"

namespace host {

namespace {

// Decides which changes on disk call for a reload, and when. SpecForShown turns the shown state
// into a spec, WatchRequests hands it from the program's thread to the watcher's, and WatchRules,
// once Reset with it, judges each change by name. Burst then gathers the changes that matter into
// one reload. Only WatchRequests takes a lock, so a WatchRules or Burst object must not be used by
// two threads at once.
bool EndsWithNoCase(const std::string& name, const std::string& end) {
  return name.size() >= end.size() && pc::EqualNoCase(name.substr(name.size() - end.size()), end);
}

bool HasPckInName(const std::string& name) {
  // Written as a sum because size() - 4 would wrap round for names shorter than four characters.
  for (size_t i = 0; i + 4 <= name.size(); ++i) {
    if (pc::EqualNoCase(name.substr(i, 4), ".PCK")) return true;
  }
  return false;
}

}  // namespace

bool CatalogueName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char* extension : {".DAT", ".SPK", ".PCK", ".OBR", ".GRF", ".SCR"}) {
    if (name.size() > 4 && EndsWithNoCase(name, extension)) return true;
  }
  return false;
}

WatchSpec SpecForShown(const pc::ShownState& shown) {
  WatchSpec spec;
  // The directory as the file services find it (components in another case resolved), or as
  // typed where it is longer than they take.
  spec.Directory = shown.Directory.empty() ? "." : shown.Directory;
  if (spec.Directory.size() <= pc::kMaxPath) spec.Directory = pc::ResolvePath(spec.Directory);
  spec.Shown = shown.Name;
  // The name is cut at its first dot: A.PCK gives A.TAB, and so does A.B.PCK.
  if (HasPckInName(shown.Name)) spec.Tab = shown.Name.substr(0, shown.Name.find('.')) + ".TAB";
  switch (shown.Palette) {
    case pc::ShownPalette::File1:
      spec.Palettes = {"paleta1.pal"};
      break;
    case pc::ShownPalette::File2:
      spec.Palettes = {"paleta2.pal"};
      break;
    default:
      spec.Palettes = {"paleta1.pal", "paleta2.pal"};
      break;
  }
  return spec;
}

void WatchRules::Reset(const WatchSpec& spec, const std::vector<std::string>& present) {
  spec_ = spec;
  catalogue_.clear();
  for (const std::string& name : present) {
    if (CatalogueName(name)) catalogue_.insert(name);
  }
}

bool WatchRules::Matters(Change change, const std::string& name, bool in_viewed) {
  // A palette file matters in either directory: it is read from the viewed one when the current
  // one lacks it.
  bool matters = false;
  for (const std::string& palette : spec_.Palettes) {
    matters = matters || pc::EqualNoCase(name, palette);
  }
  // Outside the viewed directory only palette files count, and the catalogue stays as it is.
  if (!in_viewed) return matters;
  if (!spec_.Shown.empty() && pc::EqualNoCase(name, spec_.Shown)) matters = true;
  if (!spec_.Tab.empty() && pc::EqualNoCase(name, spec_.Tab)) matters = true;
  if (CatalogueName(name)) {
    if (change == Change::Removed || change == Change::MovedOut) {
      // The erase stands left of || so that the set is updated even when the change matters
      // already.
      matters = catalogue_.erase(name) != 0 || matters;  // a file left
    } else {
      // The insert comes first for the same reason; it yields false for a name already listed.
      matters = catalogue_.insert(name).second || matters;  // a file joined
    }
  }
  return matters;
}

void Burst::Add(Clock::time_point now) {
  last_ = now;
  if (!open_) first_ = now;
  open_ = true;
}

int Burst::WaitMs(Clock::time_point now) const {
  if (!open_) return -1;
  // The earlier limit wins: with changes at 0, 80, 160 and 240 ms the quiet limit is 340, so the
  // burst ends at 300.
  const auto end = std::min(last_ + std::chrono::milliseconds(kQuietMs),
                            first_ + std::chrono::milliseconds(kLongestBurstMs));
  if (end <= now) return 0;
  // The cast drops fractions, so one is added to avoid waking just before the end: 12.4 ms gives
  // 13.
  return static_cast<int>(
             std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) +
         1;
}

bool Burst::Ended(Clock::time_point now) {
  // These are the limits of WaitMs, so a wait of 0 means that this call succeeds at the same time.
  if (!open_ || (now - last_ < std::chrono::milliseconds(kQuietMs) &&
                 now - first_ < std::chrono::milliseconds(kLongestBurstMs))) {
    return false;
  }
  open_ = false;
  return true;
}

// The old spec may stay in next_, since Take copies it only when changed_ is set.
void WatchRequests::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  changed_ = false;
  ending_ = false;
}

void WatchRequests::Give(const WatchSpec& spec) {
  std::lock_guard<std::mutex> hold(lock_);
  // A spec not yet taken is overwritten, so the watcher gets only the newest.
  next_ = spec;
  changed_ = true;
}

void WatchRequests::End() {
  std::lock_guard<std::mutex> hold(lock_);
  ending_ = true;
}

bool WatchRequests::Take(WatchSpec* spec, bool* changed) {
  std::lock_guard<std::mutex> hold(lock_);
  // The end goes before a waiting spec, and both outputs are then left untouched.
  if (ending_) return false;
  *changed = changed_;
  changed_ = false;
  if (*changed) *spec = next_;
  return true;
}

}  // namespace host
