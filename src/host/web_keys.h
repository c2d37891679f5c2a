// SPDX-License-Identifier: GPL-3.0-or-later
// A web page's key events turned into the key input of the stand-in PC: KeyboardEvent.code names
// the physical key (mapped onto the key table's positions), KeyboardEvent.key is what the user's
// layout types (the text that follows a press on the desktop). Pure: no browser needed.
#pragma once
#include <cstdint>

#include "host/key_input.h"
#include "host/key_table.h"

namespace host {

// The key position that a KeyboardEvent.code names ("KeyA", "Digit1", "Numpad8", "ArrowUp",
// ...); 0 for a code that names no key of a PC keyboard.
KeyPosition KeyPositionOfCode(const char* code);

// What the page's keydown event says besides its code and key.
struct WebKeyState {
  bool Shift, Ctrl, Alt;
  bool AltGraph;  // AltGr is held: its Ctrl and Alt (as Windows reports it) only choose a character
  bool CapsLock;
  bool NumLock;  // the host's NumLock, as the browser reports it with the event
  bool Repeat;
};

// A keydown with KeyboardEvent.code `code` and KeyboardEvent.key `key` (UTF-8): the press goes
// to the key input with the key's character as its key code, and the typed character follows as
// its text, so that the word is the one the desktop gives for the same key on the same layout.
// `numlock` is the BIOS NumLock flag. Returns the hotkey the press is, if any.
HostKey WebKeyDown(KeyInput& input, const char* code, const char* key, const WebKeyState& state,
                   bool numlock);

}  // namespace host
