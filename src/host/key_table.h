// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard of the stand-in PC: one table from the host's physical key to the key word that a
// PC keyboard and its BIOS put in the keyboard ring (set-1 scan code in the high byte, character
// in the low byte), with the shift and NumLock columns of a US keyboard. Pure lookups, no window
// system: the SDL monitor and the web page both come here.
#pragma once
#include <cstdint>

namespace host {

// A physical key by its position on the keyboard: its usage number on the USB keyboard page,
// which SDL's scan codes are and the browser's key codes name.
using KeyPosition = uint16_t;

constexpr KeyPosition kPosA = 4;   // A to Z follow in order
constexpr KeyPosition kPos1 = 30;  // 1 to 9 follow in order, then 0
constexpr KeyPosition kPos0 = 39;
constexpr KeyPosition kPosReturn = 40;
constexpr KeyPosition kPosEscape = 41;
constexpr KeyPosition kPosBackspace = 42;
constexpr KeyPosition kPosTab = 43;
constexpr KeyPosition kPosSpace = 44;
constexpr KeyPosition kPosMinus = 45;
constexpr KeyPosition kPosEquals = 46;
constexpr KeyPosition kPosLeftBracket = 47;
constexpr KeyPosition kPosRightBracket = 48;
constexpr KeyPosition kPosBackslash = 49;
constexpr KeyPosition kPosNonUsHash = 50;
constexpr KeyPosition kPosSemicolon = 51;
constexpr KeyPosition kPosApostrophe = 52;
constexpr KeyPosition kPosGrave = 53;
constexpr KeyPosition kPosComma = 54;
constexpr KeyPosition kPosPeriod = 55;
constexpr KeyPosition kPosSlash = 56;
constexpr KeyPosition kPosCapsLock = 57;
constexpr KeyPosition kPosF1 = 58;  // F1 to F12 follow in order
constexpr KeyPosition kPosF12 = 69;
constexpr KeyPosition kPosPrintScreen = 70;
constexpr KeyPosition kPosScrollLock = 71;
constexpr KeyPosition kPosPause = 72;
constexpr KeyPosition kPosInsert = 73;
constexpr KeyPosition kPosHome = 74;
constexpr KeyPosition kPosPageUp = 75;
constexpr KeyPosition kPosDelete = 76;
constexpr KeyPosition kPosEnd = 77;
constexpr KeyPosition kPosPageDown = 78;
constexpr KeyPosition kPosRight = 79;
constexpr KeyPosition kPosLeft = 80;
constexpr KeyPosition kPosDown = 81;
constexpr KeyPosition kPosUp = 82;
constexpr KeyPosition kPosNumLock = 83;
constexpr KeyPosition kPosKpDivide = 84;
constexpr KeyPosition kPosKpMultiply = 85;
constexpr KeyPosition kPosKpMinus = 86;
constexpr KeyPosition kPosKpPlus = 87;
constexpr KeyPosition kPosKpEnter = 88;
constexpr KeyPosition kPosKp1 = 89;  // keypad 1 to 9 follow in order, then 0
constexpr KeyPosition kPosKp0 = 98;
constexpr KeyPosition kPosKpPeriod = 99;
constexpr KeyPosition kPosNonUsBackslash = 100;
constexpr KeyPosition kPosLeftCtrl = 224;
constexpr KeyPosition kPosLeftShift = 225;
constexpr KeyPosition kPosLeftAlt = 226;
constexpr KeyPosition kPosLeftMeta = 227;
constexpr KeyPosition kPosRightCtrl = 228;
constexpr KeyPosition kPosRightShift = 229;
constexpr KeyPosition kPosRightAlt = 230;
constexpr KeyPosition kPosRightMeta = 231;

constexpr KeyPosition Letter(char c) {
  return static_cast<KeyPosition>(kPosA + (c - 'A'));
}
// The digit keys of the main block, 1 to 9 then 0.
constexpr KeyPosition Digit(int d) {
  return static_cast<KeyPosition>(d == 0 ? kPos0 : kPos1 + d - 1);
}
constexpr KeyPosition Keypad(int d) {
  return static_cast<KeyPosition>(d == 0 ? kPosKp0 : kPosKp1 + d - 1);
}
constexpr KeyPosition Function(int n) {
  return static_cast<KeyPosition>(kPosF1 + n - 1);
}

// How a key's column is chosen.
enum KeyClass : uint8_t {
  kKeyPlain,   // Shifted while a Shift key is held
  kKeyLetter,  // Shifted when exactly one of Shift and CapsLock is on; Ctrl and Alt change it too
  kKeyKeypad,  // Shifted (the digit) when exactly one of NumLock and Shift is on
  kKeyGrey,    // the grey cursor block and keypad Enter and "/": one word whatever is held
};

struct KeyRow {
  KeyPosition Key;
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
const KeyRow* FindKeyRow(KeyPosition key);

// The key word of a key with the characters of a US layout; 0 when the key puts nothing in the
// ring.
uint16_t TranslateKey(KeyPosition key, const KeyModifiers& modifiers);

// The character that a typing key gives with the layout's key code when no text arrives from the
// host: the key code's own character (a Unicode code point; anything else is no character),
// upper-cased for letters by Shift and CapsLock, turned into a control code by Ctrl and into 0 by
// Alt; the US column where the key code is not a character.
uint8_t LayoutCharacter(const KeyRow& row, int32_t keycode, const KeyModifiers& modifiers);

// The code-page-437 character of a Unicode code point, the character set of a PC's text mode and
// its keyboard BIOS; false when it has none.
bool UnicodeToCp437(uint32_t code_point, uint8_t* character);

// The one code point of a UTF-8 text; false when the text is empty, malformed or holds more than
// one code point.
bool SingleCodePoint(const char* text, uint32_t* code_point);

}  // namespace host
