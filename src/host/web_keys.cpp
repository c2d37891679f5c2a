// SPDX-License-Identifier: GPL-3.0-or-later
// The page's key codes and keydown events.
#include "host/web_keys.h"

#include <cstring>

namespace host {

namespace {

struct NamedCode {
  const char* Code;
  KeyPosition Position;
};

// The codes that are not a letter, a digit, a keypad digit or a function key.
constexpr NamedCode kNamedCodes[] = {
    {"Enter", kPosReturn},
    {"Escape", kPosEscape},
    {"Backspace", kPosBackspace},
    {"Tab", kPosTab},
    {"Space", kPosSpace},
    {"Minus", kPosMinus},
    {"Equal", kPosEquals},
    {"BracketLeft", kPosLeftBracket},
    {"BracketRight", kPosRightBracket},
    {"Backslash", kPosBackslash},  // also the ISO key left of Enter ("#" on a UK keyboard)
    {"Semicolon", kPosSemicolon},
    {"Quote", kPosApostrophe},
    {"Backquote", kPosGrave},
    {"Comma", kPosComma},
    {"Period", kPosPeriod},
    {"Slash", kPosSlash},
    {"CapsLock", kPosCapsLock},
    {"PrintScreen", kPosPrintScreen},
    {"ScrollLock", kPosScrollLock},
    {"Pause", kPosPause},
    {"Insert", kPosInsert},
    {"Home", kPosHome},
    {"PageUp", kPosPageUp},
    {"Delete", kPosDelete},
    {"End", kPosEnd},
    {"PageDown", kPosPageDown},
    {"ArrowRight", kPosRight},
    {"ArrowLeft", kPosLeft},
    {"ArrowDown", kPosDown},
    {"ArrowUp", kPosUp},
    {"NumLock", kPosNumLock},
    {"NumpadDivide", kPosKpDivide},
    {"NumpadMultiply", kPosKpMultiply},
    {"NumpadSubtract", kPosKpMinus},
    {"NumpadAdd", kPosKpPlus},
    {"NumpadEnter", kPosKpEnter},
    {"NumpadDecimal", kPosKpPeriod},
    {"IntlBackslash", kPosNonUsBackslash},
    {"ControlLeft", kPosLeftCtrl},
    {"ShiftLeft", kPosLeftShift},
    {"AltLeft", kPosLeftAlt},
    {"MetaLeft", kPosLeftMeta},
    {"OSLeft", kPosLeftMeta},  // older browsers' name of the same key
    {"ControlRight", kPosRightCtrl},
    {"ShiftRight", kPosRightShift},
    {"AltRight", kPosRightAlt},
    {"MetaRight", kPosRightMeta},
    {"OSRight", kPosRightMeta},
};

bool StartsWith(const char* text, const char* prefix, const char** rest) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(text, prefix, n) != 0) return false;
  *rest = text + n;
  return true;
}

// A whole number of one or two digits, the whole of `text`; -1 otherwise.
int SmallNumber(const char* text) {
  if (text[0] < '0' || text[0] > '9') return -1;
  if (text[1] == 0) return text[0] - '0';
  if (text[1] < '0' || text[1] > '9' || text[2] != 0 || text[0] == '0') return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

KeyPosition KeyPositionOfCode(const char* code) {
  if (code == nullptr) return 0;
  const char* rest;
  if (StartsWith(code, "Key", &rest) && rest[0] >= 'A' && rest[0] <= 'Z' && rest[1] == 0) {
    return Letter(rest[0]);
  }
  if (StartsWith(code, "Digit", &rest) && rest[1] == 0) {
    const int d = SmallNumber(rest);
    return d >= 0 ? Digit(d) : 0;
  }
  if (StartsWith(code, "Numpad", &rest) && rest[0] >= '0' && rest[0] <= '9') {
    const int d = rest[1] == 0 ? SmallNumber(rest) : -1;
    return d >= 0 ? Keypad(d) : 0;
  }
  if (StartsWith(code, "F", &rest)) {
    const int n = SmallNumber(rest);
    if (n >= 1 && n <= 12) return Function(n);
  }
  for (const NamedCode& named : kNamedCodes) {
    if (std::strcmp(named.Code, code) == 0) return named.Position;
  }
  return 0;
}

HostKey WebKeyDown(KeyInput& input, const char* code, const char* key, const WebKeyState& state,
                   bool numlock) {
  const KeyPosition position = KeyPositionOfCode(code);
  // The key's character is its key code, as SDL's key code is the character a key types
  // unshifted: letters lower case (the key table's rules give them their case again).
  uint32_t code_point = 0;
  int32_t keycode = -1;  // no character: the key table's US column
  if (key != nullptr && SingleCodePoint(key, &code_point)) {
    keycode =
        static_cast<int32_t>(code_point >= 'A' && code_point <= 'Z' ? code_point + 32 : code_point);
  }
  KeyModifiers modifiers = {state.Shift, state.Ctrl, state.Alt, state.CapsLock, numlock};
  if (state.AltGraph) modifiers.Ctrl = modifiers.Alt = false;
  const HostKey hotkey = KeyDown(input, position, keycode, modifiers, state.Repeat);
  // A typing key waits for its text: the page's key text is it.
  if (input.Pending && key != nullptr) TextInput(input, key);
  return hotkey;
}

}  // namespace host
