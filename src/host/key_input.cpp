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

HostKey KeyDown(KeyInput& input, SDL_Scancode key, SDL_Keycode keycode, uint16_t sdl_modifiers,
                bool numlock, bool repeat) {
  FlushKeyInput(input);
  const bool alt = (sdl_modifiers & KMOD_ALT) != 0;
  // F27: the window's hotkeys never reach the program.
  if (key == SDL_SCANCODE_F12 || key == SDL_SCANCODE_PRINTSCREEN) {
    return repeat ? HostKey::None : HostKey::Screenshot;
  }
  if (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER)) {
    return repeat ? HostKey::None : HostKey::ToggleFullscreen;
  }
  if (key == SDL_SCANCODE_NUMLOCKCLEAR) return repeat ? HostKey::None : HostKey::ToggleNumLock;

  const KeyRow* row = FindKeyRow(key);
  if (row == nullptr) return HostKey::None;
  const KeyModifiers modifiers = {(sdl_modifiers & KMOD_SHIFT) != 0,
                                  (sdl_modifiers & KMOD_CTRL) != 0, alt,
                                  (sdl_modifiers & KMOD_CAPS) != 0, numlock};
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
