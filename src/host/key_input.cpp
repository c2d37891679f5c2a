// SPDX-License-Identifier: GPL-3.0-or-later
// Key events to key words: the pending typing key and the hotkeys.
#include "host/key_input.h"

#include "host/key_table.h"

namespace host {

void StartKeyInput(KeyInput& input, DeliverFunction deliver) {
  input.Pending = false;
  input.PendingWord = 0;
  input.Deliver = deliver;
}

void FlushKeyInput(KeyInput& input) {
  if (!input.Pending) return;
  input.Pending = false;
  input.Deliver(input.PendingWord);
}

HostKey KeyDown(KeyInput& input, KeyPosition key, int32_t keycode, const KeyModifiers& modifiers,
                bool repeat) {
  FlushKeyInput(input);
  // F27: the window's hotkeys never reach the program.
  if (key == kPosF12 || key == kPosPrintScreen) {
    return repeat ? HostKey::None : HostKey::Screenshot;
  }
  if (key == Function(5)) return repeat ? HostKey::None : HostKey::Reload;  // F311
  if (modifiers.Alt && (key == kPosReturn || key == kPosKpEnter)) {
    return repeat ? HostKey::None : HostKey::ToggleFullscreen;
  }
  if (key == kPosNumLock) return repeat ? HostKey::None : HostKey::ToggleNumLock;

  const KeyRow* row = FindKeyRow(key);
  if (row == nullptr) return HostKey::None;
  uint16_t word = TranslateKey(key, modifiers);
  if (!row->Typed) {
    input.Deliver(word);
    return HostKey::None;
  }
  word = static_cast<uint16_t>((word & 0xFF00) | LayoutCharacter(*row, keycode, modifiers));
  if (modifiers.Ctrl || modifiers.Alt) {
    // Control codes and Alt words come from the key code; any text the host sends is not theirs.
    input.Deliver(word);
    return HostKey::None;
  }
  input.Pending = true;
  input.PendingWord = word;
  return HostKey::None;
}

void TextInput(KeyInput& input, const char* utf8) {
  if (!input.Pending) return;  // text without a key press of ours (an input method): not a key
  uint32_t code_point;
  uint8_t character;
  if (SingleCodePoint(utf8, &code_point) && UnicodeToCp437(code_point, &character)) {
    input.PendingWord = static_cast<uint16_t>((input.PendingWord & 0xFF00) | character);
  }
  FlushKeyInput(input);
}

}  // namespace host
