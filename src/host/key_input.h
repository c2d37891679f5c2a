// SPDX-License-Identifier: GPL-3.0-or-later
// Key events of the host turned into BIOS key words: a key press gives its key word from the key
// table, with the character that the user's layout types (the text the host reports right after
// the press, else the layout's key code); the host's hotkeys are taken out. Pure: the caller feeds
// the events in order and receives key words through a callback.
#pragma once
#include <cstdint>

#include "host/key_table.h"

namespace host {

enum class HostKey : uint8_t {
  None,              // an ordinary key, or one that gives nothing
  Screenshot,        // F12 or PrintScreen
  Reload,            // F5: read the directory and the file shown again
  ToggleFullscreen,  // Alt+Enter
  ToggleNumLock,     // the NumLock key: the caller flips the BIOS keyboard flags' NumLock bit
};

using DeliverFunction = void (*)(uint16_t key_word);

// A typing key's word waits for the text that the host may send after the press.
struct KeyInput {
  bool Pending;
  uint16_t PendingWord;
  DeliverFunction Deliver;
};

void StartKeyInput(KeyInput& input, DeliverFunction deliver);

// A key press (or a repeat of one) of the key at `key`, whose layout gives the key code `keycode`
// (its character's code point; anything else for a key that types none). `modifiers` are the
// keys held with it and the BIOS NumLock flag. Hotkeys give their HostKey and no key word;
// repeats of hotkeys and of NumLock give nothing.
HostKey KeyDown(KeyInput& input, KeyPosition key, int32_t keycode, const KeyModifiers& modifiers,
                bool repeat);
// Text the host reports: replaces the character of the key press waiting for it.
void TextInput(KeyInput& input, const char* utf8);
// Any other event, or the end of a batch of events: delivers the waiting key word as it is.
void FlushKeyInput(KeyInput& input);

}  // namespace host
