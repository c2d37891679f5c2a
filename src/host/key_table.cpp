// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard of the stand-in PC: the key table and the character rules around it.
#include "host/key_table.h"

#include <iterator>

namespace host {

namespace {

// Turns a physical key and the modifiers held with it into a BIOS key word, and works out which
// code-page-437 character a user's own layout puts in that word. A constant table holds a normal
// and a shifted word per key; FindKeyRow searches it, and TranslateKey picks a column by the row's
// class. For typing keys KeyDown keeps the scan byte of that word and replaces the low byte with
// LayoutCharacter's result, which falls back on TranslateKey when the key code is no usable
// character. SingleCodePoint and UnicodeToCp437 then serve TextInput, which swaps in the character
// the host reports as text. Nothing here keeps state between calls, so the functions may be called
// in any order.
constexpr uint16_t Word(uint8_t scan, uint8_t character) {
  // The shift is done in int, so the scan byte is not lost: scan 0x1E with 'a' (0x61) gives
  // 0x1E61.
  return static_cast<uint16_t>(scan << 8 | character);
}

// A US 101/102-key keyboard as its BIOS reports it. Keys that put nothing in the ring (Shift,
// Ctrl, Alt, the lock keys, Pause) have no row; F12 and PrintScreen are the host's hotkeys and
// never get this far, but have their rows for completeness.
constexpr KeyRow kKeyTable[] = {
    {kPosEscape, kKeyPlain, false, Word(0x01, 0x1B), Word(0x01, 0x1B)},
    {Digit(1), kKeyPlain, true, Word(0x02, '1'), Word(0x02, '!')},
    {Digit(2), kKeyPlain, true, Word(0x03, '2'), Word(0x03, '@')},
    {Digit(3), kKeyPlain, true, Word(0x04, '3'), Word(0x04, '#')},
    {Digit(4), kKeyPlain, true, Word(0x05, '4'), Word(0x05, '$')},
    {Digit(5), kKeyPlain, true, Word(0x06, '5'), Word(0x06, '%')},
    {Digit(6), kKeyPlain, true, Word(0x07, '6'), Word(0x07, '^')},
    {Digit(7), kKeyPlain, true, Word(0x08, '7'), Word(0x08, '&')},
    {Digit(8), kKeyPlain, true, Word(0x09, '8'), Word(0x09, '*')},
    {Digit(9), kKeyPlain, true, Word(0x0A, '9'), Word(0x0A, '(')},
    {Digit(0), kKeyPlain, true, Word(0x0B, '0'), Word(0x0B, ')')},
    {kPosMinus, kKeyPlain, true, Word(0x0C, '-'), Word(0x0C, '_')},
    {kPosEquals, kKeyPlain, true, Word(0x0D, '='), Word(0x0D, '+')},
    {kPosBackspace, kKeyPlain, false, Word(0x0E, 0x08), Word(0x0E, 0x08)},
    {kPosTab, kKeyPlain, false, Word(0x0F, 0x09), Word(0x0F, 0x00)},
    {Letter('Q'), kKeyLetter, true, Word(0x10, 'q'), Word(0x10, 'Q')},
    {Letter('W'), kKeyLetter, true, Word(0x11, 'w'), Word(0x11, 'W')},
    {Letter('E'), kKeyLetter, true, Word(0x12, 'e'), Word(0x12, 'E')},
    {Letter('R'), kKeyLetter, true, Word(0x13, 'r'), Word(0x13, 'R')},
    {Letter('T'), kKeyLetter, true, Word(0x14, 't'), Word(0x14, 'T')},
    {Letter('Y'), kKeyLetter, true, Word(0x15, 'y'), Word(0x15, 'Y')},
    {Letter('U'), kKeyLetter, true, Word(0x16, 'u'), Word(0x16, 'U')},
    {Letter('I'), kKeyLetter, true, Word(0x17, 'i'), Word(0x17, 'I')},
    {Letter('O'), kKeyLetter, true, Word(0x18, 'o'), Word(0x18, 'O')},
    {Letter('P'), kKeyLetter, true, Word(0x19, 'p'), Word(0x19, 'P')},
    {kPosLeftBracket, kKeyPlain, true, Word(0x1A, '['), Word(0x1A, '{')},
    {kPosRightBracket, kKeyPlain, true, Word(0x1B, ']'), Word(0x1B, '}')},
    {kPosReturn, kKeyPlain, false, Word(0x1C, 0x0D), Word(0x1C, 0x0D)},
    {Letter('A'), kKeyLetter, true, Word(0x1E, 'a'), Word(0x1E, 'A')},
    {Letter('S'), kKeyLetter, true, Word(0x1F, 's'), Word(0x1F, 'S')},
    {Letter('D'), kKeyLetter, true, Word(0x20, 'd'), Word(0x20, 'D')},
    {Letter('F'), kKeyLetter, true, Word(0x21, 'f'), Word(0x21, 'F')},
    {Letter('G'), kKeyLetter, true, Word(0x22, 'g'), Word(0x22, 'G')},
    {Letter('H'), kKeyLetter, true, Word(0x23, 'h'), Word(0x23, 'H')},
    {Letter('J'), kKeyLetter, true, Word(0x24, 'j'), Word(0x24, 'J')},
    {Letter('K'), kKeyLetter, true, Word(0x25, 'k'), Word(0x25, 'K')},
    {Letter('L'), kKeyLetter, true, Word(0x26, 'l'), Word(0x26, 'L')},
    {kPosSemicolon, kKeyPlain, true, Word(0x27, ';'), Word(0x27, ':')},
    {kPosApostrophe, kKeyPlain, true, Word(0x28, '\''), Word(0x28, '"')},
    {kPosGrave, kKeyPlain, true, Word(0x29, '`'), Word(0x29, '~')},
    {kPosBackslash, kKeyPlain, true, Word(0x2B, '\\'), Word(0x2B, '|')},
    {kPosNonUsHash, kKeyPlain, true, Word(0x2B, '\\'), Word(0x2B, '|')},
    {Letter('Z'), kKeyLetter, true, Word(0x2C, 'z'), Word(0x2C, 'Z')},
    {Letter('X'), kKeyLetter, true, Word(0x2D, 'x'), Word(0x2D, 'X')},
    {Letter('C'), kKeyLetter, true, Word(0x2E, 'c'), Word(0x2E, 'C')},
    {Letter('V'), kKeyLetter, true, Word(0x2F, 'v'), Word(0x2F, 'V')},
    {Letter('B'), kKeyLetter, true, Word(0x30, 'b'), Word(0x30, 'B')},
    {Letter('N'), kKeyLetter, true, Word(0x31, 'n'), Word(0x31, 'N')},
    {Letter('M'), kKeyLetter, true, Word(0x32, 'm'), Word(0x32, 'M')},
    {kPosComma, kKeyPlain, true, Word(0x33, ','), Word(0x33, '<')},
    {kPosPeriod, kKeyPlain, true, Word(0x34, '.'), Word(0x34, '>')},
    {kPosSlash, kKeyPlain, true, Word(0x35, '/'), Word(0x35, '?')},
    {kPosKpMultiply, kKeyPlain, false, Word(0x37, '*'), Word(0x37, '*')},
    {kPosSpace, kKeyPlain, true, Word(0x39, ' '), Word(0x39, ' ')},
    {Function(1), kKeyPlain, false, Word(0x3B, 0), Word(0x54, 0)},
    {Function(2), kKeyPlain, false, Word(0x3C, 0), Word(0x55, 0)},
    {Function(3), kKeyPlain, false, Word(0x3D, 0), Word(0x56, 0)},
    {Function(4), kKeyPlain, false, Word(0x3E, 0), Word(0x57, 0)},
    {Function(5), kKeyPlain, false, Word(0x3F, 0), Word(0x58, 0)},
    {Function(6), kKeyPlain, false, Word(0x40, 0), Word(0x59, 0)},
    {Function(7), kKeyPlain, false, Word(0x41, 0), Word(0x5A, 0)},
    {Function(8), kKeyPlain, false, Word(0x42, 0), Word(0x5B, 0)},
    {Function(9), kKeyPlain, false, Word(0x43, 0), Word(0x5C, 0)},
    {Function(10), kKeyPlain, false, Word(0x44, 0), Word(0x5D, 0)},
    {Keypad(7), kKeyKeypad, false, Word(0x47, 0), Word(0x47, '7')},
    {Keypad(8), kKeyKeypad, false, Word(0x48, 0), Word(0x48, '8')},
    {Keypad(9), kKeyKeypad, false, Word(0x49, 0), Word(0x49, '9')},
    {kPosKpMinus, kKeyPlain, false, Word(0x4A, '-'), Word(0x4A, '-')},
    {Keypad(4), kKeyKeypad, false, Word(0x4B, 0), Word(0x4B, '4')},
    {Keypad(5), kKeyKeypad, false, Word(0x4C, 0), Word(0x4C, '5')},
    {Keypad(6), kKeyKeypad, false, Word(0x4D, 0), Word(0x4D, '6')},
    {kPosKpPlus, kKeyPlain, false, Word(0x4E, '+'), Word(0x4E, '+')},
    {Keypad(1), kKeyKeypad, false, Word(0x4F, 0), Word(0x4F, '1')},
    {Keypad(2), kKeyKeypad, false, Word(0x50, 0), Word(0x50, '2')},
    {Keypad(3), kKeyKeypad, false, Word(0x51, 0), Word(0x51, '3')},
    {Keypad(0), kKeyKeypad, false, Word(0x52, 0), Word(0x52, '0')},
    {kPosKpPeriod, kKeyKeypad, false, Word(0x53, 0), Word(0x53, '.')},
    {kPosNonUsBackslash, kKeyPlain, true, Word(0x56, '\\'), Word(0x56, '|')},
    {Function(11), kKeyPlain, false, Word(0x85, 0), Word(0x87, 0)},
    {Function(12), kKeyPlain, false, Word(0x86, 0), Word(0x88, 0)},
    // The keys of an enhanced keyboard that the BIOS stores with 0xE0 in the character byte.
    {kPosKpEnter, kKeyGrey, false, Word(0xE0, 0x0D), Word(0xE0, 0x0D)},
    {kPosKpDivide, kKeyGrey, false, Word(0xE0, '/'), Word(0xE0, '/')},
    {kPosHome, kKeyGrey, false, Word(0x47, 0xE0), Word(0x47, 0xE0)},
    {kPosUp, kKeyGrey, false, Word(0x48, 0xE0), Word(0x48, 0xE0)},
    {kPosPageUp, kKeyGrey, false, Word(0x49, 0xE0), Word(0x49, 0xE0)},
    {kPosLeft, kKeyGrey, false, Word(0x4B, 0xE0), Word(0x4B, 0xE0)},
    {kPosRight, kKeyGrey, false, Word(0x4D, 0xE0), Word(0x4D, 0xE0)},
    {kPosEnd, kKeyGrey, false, Word(0x4F, 0xE0), Word(0x4F, 0xE0)},
    {kPosDown, kKeyGrey, false, Word(0x50, 0xE0), Word(0x50, 0xE0)},
    {kPosPageDown, kKeyGrey, false, Word(0x51, 0xE0), Word(0x51, 0xE0)},
    {kPosInsert, kKeyGrey, false, Word(0x52, 0xE0), Word(0x52, 0xE0)},
    {kPosDelete, kKeyGrey, false, Word(0x53, 0xE0), Word(0x53, 0xE0)},
};

// Unicode code points of code page 437, characters 0x80 to 0xFF.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ASCII letters only. Accented characters of code page 437, such as 0x82, do not count, so
// LayoutCharacter leaves them out of its case and Ctrl rules.
bool IsLetter(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The range test keeps digits, signs and characters from 0x80 up unchanged; subtracting 32 blindly
// would turn '1' (49) into a control code (17).
uint8_t UpperCase(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}
// LayoutCharacter needs this direction too: with Shift and CapsLock both on they cancel out, and
// the letter must come out small whatever case the key code had.
uint8_t LowerCase(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
}

}  // namespace

// The pointer goes into the constant table, so it stays valid for the life of the process and must
// not be freed.
const KeyRow* FindKeyRow(KeyPosition key) {
  for (const KeyRow& row : kKeyTable) {
    if (row.Key == key) return &row;
  }
  // KeyDown takes null as a key that gives no word and stops there, before it reads the row's
  // Typed field.
  return nullptr;
}

// F25: scan codes by the key's US position; F26: Ctrl and Alt with a letter as the BIOS gives them.
uint16_t TranslateKey(KeyPosition key, const KeyModifiers& modifiers) {
  const KeyRow* row = FindKeyRow(key);
  // 0 cannot be mistaken for a real word, because the rows all have a scan code other than zero in
  // the high byte.
  if (row == nullptr) return 0;
  switch (row->Class) {
    // Alt is tested before Ctrl, so with both held the character byte is 0. For the C key,
    // Word(0x2E, 'c'): Alt gives 0x2E00, and Ctrl gives 0x2E03, since 0x63 & 0x1F is 3.
    case kKeyLetter:
      if (modifiers.Alt) return static_cast<uint16_t>(row->Normal & 0xFF00);
      if (modifiers.Ctrl)
        return static_cast<uint16_t>((row->Normal & 0xFF00) | (row->Normal & 0x1F));
      // Inequality of two bools is an exclusive or: Shift or CapsLock alone gives the capital,
      // both together give the small letter again.
      return modifiers.Shift != modifiers.CapsLock ? row->Shifted : row->Normal;
    case kKeyKeypad:
      // Shift reverses what NumLock selects. Keypad 7 gives 0x4737 with NumLock on, and 0x4700,
      // the cursor key, when Shift is held as well.
      return modifiers.NumLock != modifiers.Shift ? row->Shifted : row->Normal;
    case kKeyGrey:
      return row->Normal;
    default:
      // CapsLock plays no part for these keys: it turns 'a' into 'A' but leaves '1' alone.
      return modifiers.Shift ? row->Shifted : row->Normal;
  }
}

// F25: the character the host's layout types, in code page 437.
uint8_t LayoutCharacter(const KeyRow& row, int32_t keycode, const KeyModifiers& modifiers) {
  // Worked out with the same modifiers, so that the fallback below already has the US shift, Ctrl
  // or Alt rule applied to it.
  const uint16_t us = TranslateKey(row.Key, modifiers);
  uint8_t character = 0;
  // Printable ASCII has the same values in code page 437 and needs no lookup. Other key codes are
  // checked for sign and for the Unicode limit before the cast to unsigned. SDL marks keys without
  // a character by setting bit 30, which puts their codes far above 0x110000, so they take the US
  // character.
  if (keycode >= 0x20 && keycode < 0x7F) {
    character = static_cast<uint8_t>(keycode);
  } else if (!(keycode >= 0 && keycode < 0x110000 &&
               UnicodeToCp437(static_cast<uint32_t>(keycode), &character))) {
    return static_cast<uint8_t>(us & 0xFF);  // not a character on this layout: the US one
  }
  // The letter is the layout's and not the key's US one: on a German layout the key at the US Z
  // position has the key code 'y', and KeyDown joins it to scan 0x2C as 0x2C79.
  if (IsLetter(character)) {
    // These tests follow the order in TranslateKey's letter case, so Alt wins over Ctrl here too
    // and both functions agree on a US layout.
    if (modifiers.Alt) return 0;
    // The mask drops the case bit, so 'c' and 'C' both become 3.
    if (modifiers.Ctrl) return static_cast<uint8_t>(character & 0x1F);
    return modifiers.Shift != modifiers.CapsLock ? UpperCase(character) : LowerCase(character);
  }
  // Example: Shift with key code '1' on the US 1 key matches the normal column and gives '!'. If
  // the layout has another character there, that one is returned unshifted, and stands unless
  // TextInput replaces it.
  if (modifiers.Shift) {
    // The shifted character of a layout is only known from its text; where the key types what it
    // types on a US layout, take the US shift column.
    return character == (row.Normal & 0xFF) ? static_cast<uint8_t>(row.Shifted & 0xFF) : character;
  }
  return character;
}

// On failure *character is left untouched, so a caller must test the result before reading it.
bool UnicodeToCp437(uint32_t code_point, uint8_t* character) {
  if (code_point < 0x80) {
    *character = static_cast<uint8_t>(code_point);
    return true;
  }
  // The table is in code page order, not sorted by code point, so it is searched from end to end.
  // U+00E9 stands at index 2 and gives 0x80 + 2 = 0x82.
  for (size_t i = 0; i < std::size(kCp437High); ++i) {
    if (kCp437High[i] == code_point) {
      *character = static_cast<uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

// Decodes strict UTF-8 and writes *code_point only on success. When it fails, TextInput keeps the
// character that KeyDown had already put in the pending word.
bool SingleCodePoint(const char* text, uint32_t* code_point) {
  // Plain char may be signed; bytes from 0x80 up would then be negative and pass the s[0] < 0x80
  // test as ASCII.
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (s == nullptr || s[0] == 0) return false;
  uint32_t cp;
  int extra;
  // The lead byte tells how many continuation bytes follow, and its remaining low bits begin the
  // code point. A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up matches none of
  // the patterns and is refused.
  if (s[0] < 0x80) {
    cp = s[0], extra = 0;
  } else if ((s[0] & 0xE0) == 0xC0) {
    cp = s[0] & 0x1Fu, extra = 1;
  } else if ((s[0] & 0xF0) == 0xE0) {
    cp = s[0] & 0x0Fu, extra = 2;
  } else if ((s[0] & 0xF8) == 0xF0) {
    cp = s[0] & 0x07u, extra = 3;
  } else {
    return false;
  }
  // Each continuation byte adds six bits: for C3 A9, 0x03 << 6 | 0x29 gives 0xE9.
  for (int i = 1; i <= extra; ++i) {
    if ((s[i] & 0xC0) != 0x80) return false;  // also stops at the terminating zero
    cp = cp << 6 | (s[i] & 0x3Fu);
  }
  // This read stays within the string, because the bytes before it were all found to be non-zero.
  // Anything but the terminator means there is more than one code point.
  if (s[extra + 1] != 0) return false;
  static constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  // Refuses values written in more bytes than they need, those beyond Unicode's end, and the
  // surrogates. C0 80, for instance, decodes to 0, below the 0x80 that two bytes must reach.
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  *code_point = cp;
  return true;
}

}  // namespace host
