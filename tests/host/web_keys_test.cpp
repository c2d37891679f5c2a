// SPDX-License-Identifier: GPL-3.0-or-later
// The web page's keys: KeyboardEvent.code to the key table's positions, and keydown events (code,
// key and what is held) to the key words the desktop gives for the same keys on the same layout.
#include "host/web_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using host::HostKey;
using host::KeyPosition;

// Checks how a browser's keydown becomes a DOS key word. The first test looks up the code string
// alone and expects a key position, or 0 where the code names no key. The parameterised test feeds
// one whole event per KeyCase to a fresh KeyInput whose words go to Record, then compares two
// outcomes: the hotkey returned by the call and the words collected once the input is flushed. The
// collecting vector is shared by the cases, so each run clears it before its event.
TEST(WebKeys, CodesNameTheKeyPositions) {
  const struct {
    const char* code;
    // Zero stands for no key. The last rows expect it for codes that are nearly right: F01 has a
    // leading zero, Keya a lowercase letter, Digit10 one digit too many.
    KeyPosition position;
  } cases[] = {
      {"KeyA", host::Letter('A')},
      {"KeyZ", host::Letter('Z')},
      {"Digit1", host::Digit(1)},
      {"Digit0", host::Digit(0)},
      {"Numpad0", host::Keypad(0)},
      {"Numpad9", host::Keypad(9)},
      {"F1", host::Function(1)},
      {"F10", host::Function(10)},
      {"F12", host::kPosF12},
      {"ArrowUp", host::kPosUp},
      {"ArrowLeft", host::kPosLeft},
      {"Enter", host::kPosReturn},
      {"NumpadEnter", host::kPosKpEnter},
      {"NumpadAdd", host::kPosKpPlus},
      {"NumpadSubtract", host::kPosKpMinus},
      {"NumpadDecimal", host::kPosKpPeriod},
      {"Equal", host::kPosEquals},
      {"Quote", host::kPosApostrophe},
      {"Backquote", host::kPosGrave},
      {"IntlBackslash", host::kPosNonUsBackslash},
      {"NumLock", host::kPosNumLock},
      {"PrintScreen", host::kPosPrintScreen},
      {"OSLeft", host::kPosLeftMeta},
      {"AltRight", host::kPosRightAlt},
      // Codes of no PC key, and near misses of real ones.
      {"F13", 0},
      {"F0", 0},
      {"F01", 0},
      {"Keya", 0},
      {"KeyAB", 0},
      {"Digit10", 0},
      {"Numpad10", 0},
      {"NumpadEqual", 0},
      {"Unidentified", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(host::KeyPositionOfCode(c.code), c.position) << c.code;
  // The lookup has to accept a null pointer and treat it like an unknown code.
  EXPECT_EQ(host::KeyPositionOfCode(nullptr), 0);
}

// Record is given nothing but the word, so what it collects has to live outside the test body.
// Words are appended as they arrive, so the comparison covers their number and their order.
std::vector<uint16_t> delivered;
void Record(uint16_t word) {
  delivered.push_back(word);
}

// One bit each, so a case can combine them in a byte: Ctrl, Alt and AltGraph together are 2 + 4 +
// 8 = 14. Only the bit 128 is left in a uint8_t.
enum Held : uint8_t {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kAltGraph = 8,
  kCaps = 16,
  kHostNumLock = 32,
  kRepeat = 64,
};

// One keydown and what must come of it. A row with a hotkey expects no words, so the key must not
// reach the program as well; Shift alone and a repeated F12 expect neither.
struct KeyCase {
  const char* name;
  const char* code;
  const char* key;  // KeyboardEvent.key as the layout gives it
  uint8_t held;
  // Separate from kHostNumLock because the two can differ: KeypadMinus sets this flag with nothing
  // held.
  bool numlock;  // the BIOS flag
  // The scan code is in the high byte and the character in the low one: 0x1E41 is scan code 0x1E
  // with 'A', 0x41. The separate cursor keys carry 0xE0 in place of the character, keypad Enter in
  // place of the scan code.
  std::vector<uint16_t> words;
  HostKey hotkey;
};

// GoogleTest finds this through the namespace of KeyCase and shows a parameter by its name instead
// of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class WebKeyDownTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WebKeyDownTest, GivesTheDesktopsKeyWord) {
  const KeyCase& c = GetParam();
  host::KeyInput input;
  host::StartKeyInput(input, Record);
  delivered.clear();
  // Filled by position, so the order must match the members of WebKeyState. Every initialiser is a
  // bool, so a swapped pair would still compile.
  const host::WebKeyState state = {
      (c.held & kShift) != 0,    (c.held & kCtrl) != 0, (c.held & kAlt) != 0,
      (c.held & kAltGraph) != 0, (c.held & kCaps) != 0, (c.held & kHostNumLock) != 0,
      (c.held & kRepeat) != 0,
  };
  EXPECT_EQ(host::WebKeyDown(input, c.code, c.key, state, c.numlock), c.hotkey);
  // The words are compared only after the flush, so one that the input still holds back is counted
  // too.
  host::FlushKeyInput(input);
  EXPECT_EQ(delivered, c.words);
}

// The row names become parts of test names, so they must be unique and use only letters and
// digits. Ctrl with 'a' (0x61) keeps the low five bits, giving 0x01 beside scan code 0x10 of KeyQ.
// The UTF-8 bytes C3 BC are a u umlaut, 0x81 in the DOS code page. A character the code page
// lacks, or a dead key, gives way to the US character of the position: 'e' (0x65) for the euro
// sign, '[' (0x5B) for Dead.
INSTANTIATE_TEST_SUITE_P(
    Events, WebKeyDownTest,
    ::testing::Values(
        // The viewer's keys.
        KeyCase{"ArrowDown", "ArrowDown", "ArrowDown", 0, false, {0x50E0}, HostKey::None},
        KeyCase{"ArrowRightWithShift",
                "ArrowRight",
                "ArrowRight",
                kShift,
                false,
                {0x4DE0},
                HostKey::None},
        KeyCase{"Space", "Space", " ", 0, false, {0x3920}, HostKey::None},
        KeyCase{"Escape", "Escape", "Escape", 0, false, {0x011B}, HostKey::None},
        KeyCase{"UsShiftEqualsIsPlus", "Equal", "+", kShift, false, {0x0D2B}, HostKey::None},
        KeyCase{"UsMinus", "Minus", "-", 0, false, {0x0C2D}, HostKey::None},
        KeyCase{"KeypadPlus", "NumpadAdd", "+", 0, false, {0x4E2B}, HostKey::None},
        KeyCase{"KeypadMinus", "NumpadSubtract", "-", 0, true, {0x4A2D}, HostKey::None},
        // Other layouts: the scan code of the position, the character of the layout.
        KeyCase{"GermanPlus", "BracketRight", "+", 0, false, {0x1B2B}, HostKey::None},
        KeyCase{
            "GermanShiftPlusIsStar", "BracketRight", "*", kShift, false, {0x1B2A}, HostKey::None},
        KeyCase{"GermanMinus", "Slash", "-", 0, false, {0x352D}, HostKey::None},
        KeyCase{"GermanUmlaut", "BracketLeft", "\xC3\xBC", 0, false, {0x1A81}, HostKey::None},
        KeyCase{"GermanAltGraphQIsAt",
                "KeyQ",
                "@",
                kCtrl | kAlt | kAltGraph,
                false,
                {0x1040},
                HostKey::None},
        KeyCase{"FrenchLetterAtUsQ", "KeyQ", "a", 0, false, {0x1061}, HostKey::None},
        KeyCase{"FrenchShiftLetter", "KeyQ", "A", kShift, false, {0x1041}, HostKey::None},
        KeyCase{"CapsLockLetter", "KeyA", "A", kCaps, false, {0x1E41}, HostKey::None},
        KeyCase{"CtrlLetterFromTheLayout", "KeyQ", "a", kCtrl, false, {0x1001}, HostKey::None},
        KeyCase{"AltLetter", "KeyA", "a", kAlt, false, {0x1E00}, HostKey::None},
        KeyCase{"EuroNotInTheCodePage",
                "KeyE",
                "\xE2\x82\xAC",
                kAltGraph,
                false,
                {0x1265},
                HostKey::None},
        KeyCase{
            "DeadKeyTypesTheUsCharacter", "BracketLeft", "Dead", 0, false, {0x1A5B}, HostKey::None},
        // The keypad follows the BIOS NumLock flag, whatever the browser's key says.
        KeyCase{
            "KeypadDigitWithNumLock", "Numpad8", "8", kHostNumLock, true, {0x4838}, HostKey::None},
        KeyCase{
            "KeypadCursorWithoutNumLock", "Numpad8", "ArrowUp", 0, false, {0x4800}, HostKey::None},
        KeyCase{"KeypadEnter", "NumpadEnter", "Enter", 0, false, {0xE00D}, HostKey::None},
        KeyCase{"RepeatIsAKey", "ArrowUp", "ArrowUp", kRepeat, false, {0x48E0}, HostKey::None},
        // The page's hotkeys, as the window's.
        KeyCase{"F12", "F12", "F12", 0, false, {}, HostKey::Screenshot},
        KeyCase{"F12Repeat", "F12", "F12", kRepeat, false, {}, HostKey::None},
        KeyCase{"PrintScreen", "PrintScreen", "PrintScreen", 0, false, {}, HostKey::Screenshot},
        KeyCase{"AltEnter", "Enter", "Enter", kAlt, false, {}, HostKey::ToggleFullscreen},
        KeyCase{"NumLock", "NumLock", "NumLock", 0, false, {}, HostKey::ToggleNumLock},
        KeyCase{"ShiftAlone", "ShiftLeft", "Shift", kShift, false, {}, HostKey::None},
        KeyCase{"UnknownCode", "Unidentified", "a", 0, false, {}, HostKey::None}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
