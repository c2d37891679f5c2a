// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard of the stand-in PC: one table from the host's physical key (SDL_Scancode) to the
// key word that a PC keyboard and its BIOS put in the keyboard ring (set-1 scan code in the high
// byte, character in the low byte), with the shift and NumLock columns of a US keyboard. Pure
// lookups.
#pragma once
#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>

namespace host {

// How a key's column is chosen.
enum KeyClass : uint8_t {
  kKeyPlain,   // Shifted while a Shift key is held
  kKeyLetter,  // Shifted when exactly one of Shift and CapsLock is on; Ctrl and Alt change it too
  kKeyKeypad,  // Shifted (the digit) when exactly one of NumLock and Shift is on
  kKeyGrey,    // the grey cursor block and keypad Enter and "/": one word whatever is held
};

struct KeyRow {
  SDL_Scancode Key;
  uint8_t Class;  // KeyClass
  bool Typed;     // the character is what the key types on the user's layout
  uint16_t Normal;
  uint16_t Shifted;
};

struct KeyModifiers {
  bool Shift;
  bool Ctrl;
  bool Alt;
  bool CapsLock;
  bool NumLock;  // the BIOS keyboard flags' NumLock bit
};

// The table row of a key, or nullptr for keys that put nothing in the ring (Shift, Ctrl, Alt,
// the lock keys and keys a PC keyboard does not have).
const KeyRow* FindKeyRow(SDL_Scancode key);

// The key word of a key with the characters of a US layout; 0 when the key puts nothing in the
// ring.
uint16_t TranslateKey(SDL_Scancode key, const KeyModifiers& modifiers);

// The character that a typing key gives with the layout's key code when no text arrives from the
// host: the key code's own character, upper-cased for letters by Shift and CapsLock, turned into a
// control code by Ctrl and into 0 by Alt; the US column where the key code is not a character.
uint8_t LayoutCharacter(const KeyRow& row, SDL_Keycode keycode, const KeyModifiers& modifiers);

// The code-page-437 character of a Unicode code point, the character set of a PC's text mode and
// its keyboard BIOS; false when it has none.
bool UnicodeToCp437(uint32_t code_point, uint8_t* character);

// The one code point of a UTF-8 text; false when the text is empty, malformed or holds more than
// one code point.
bool SingleCodePoint(const char* text, uint32_t* code_point);

}  // namespace host
