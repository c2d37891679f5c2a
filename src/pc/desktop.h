// SPDX-License-Identifier: GPL-3.0-or-later
// What the program shows, as it tells the desktop (the file, its page, the palette, whether it
// loads), and what the desktop asks of the program: a reload of the directory and the file shown,
// or a dropped file or directory to view instead. The hosts display the one and deliver the other;
// neither changes the screen, the keys or anything the program itself does.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// Where the colours on the screen come from.
enum class ShownPalette : uint8_t {
  VgaColours,  // no palette file was read: the BIOS colours of mode 13h
  File1,       // paleta1.pal
  File2,       // paleta2.pal
  Own,         // the picture's own palette (a GRF)
};

struct ShownState {
  std::string Directory;   // the viewed directory as typed (bytes, not necessarily UTF-8)
  std::string Name;        // the catalogue entry shown; empty while the catalogue is empty
  uint16_t Page = 0;       // the page shown, from 1, when PageCount is not 0
  uint16_t PageCount = 0;  // the pages of a sprite page layout; 0 for one picture
  ShownPalette Palette = ShownPalette::VgaColours;
  bool Loads = true;      // false: the failure screen of a file that does not load
  bool Reported = false;  // false until the program has said anything

  bool operator==(const ShownState& other) const {
    return Directory == other.Directory && Name == other.Name && Page == other.Page &&
           PageCount == other.PageCount && Palette == other.Palette && Loads == other.Loads &&
           Reported == other.Reported;
  }
  bool operator!=(const ShownState& other) const { return !(*this == other); }
};

// The program tells what the screen shows; the installed host hears of a change
// (Host::ShownChanged).
void SetShown(const ShownState& state);
const ShownState& Shown();

// The program's reload: given the path of a dropped file or directory to view, or "" to read the
// directory and the file shown again.
using ReloadAction = void (*)(const std::string& path);
// Installed by the program before its key loop (nullptr: none; requests are then kept waiting).
void SetReloadAction(ReloadAction action);

// The host asks for a reload (F5, a change on disk: `path` ""), or for `path` to be viewed (a
// drop). It runs at the program's next key wait, never in the middle of a page change. Requests
// that arrive before it runs make one reload; a dropped path stays the one asked for.
void RequestReload(const std::string& path = std::string());
bool ReloadPending();
// Runs the pending reload, if there is one and the program installed its action: called by the
// key wait (WaitForChange with WaitReason::Keyboard). True when one ran.
bool RunPendingReload();

// How many reloads have run since power-on (for the hosts' tests and measurements).
uint64_t ReloadsRun();

// Starting state: nothing shown, no action, nothing pending; part of pc::ResetMachine.
void ResetDesktop();

}  // namespace pc
