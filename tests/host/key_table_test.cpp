// SPDX-License-Identifier: GPL-3.0-or-later
// The key table and the key events around it: BIOS key words by physical key with the shift,
// CapsLock and NumLock columns; the layout's character; the hotkeys.
#include "host/key_table.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

#include "host/key_input.h"

namespace {

using host::KeyModifiers;

// The braces fill Shift, Ctrl, Alt, CapsLock and NumLock in that order, the same order in which
// KeyInputTest builds its modifiers. The values are positional, so a change to the order of the
// fields in KeyModifiers would silently turn these constants into other keys.
constexpr KeyModifiers kNone = {false, false, false, false, false};
constexpr KeyModifiers kShift = {true, false, false, false, false};
constexpr KeyModifiers kCtrl = {false, true, false, false, false};
constexpr KeyModifiers kAlt = {false, false, true, false, false};
constexpr KeyModifiers kCaps = {false, false, false, true, false};
// Both flags are set because their effects on a letter cancel: A gives 0x1E41 with either one
// alone and 0x1E61 again with both.
constexpr KeyModifiers kCapsShift = {true, false, false, true, false};
constexpr KeyModifiers kNum = {false, false, false, false, true};
constexpr KeyModifiers kNumShift = {true, false, false, false, true};

// One key press and the word it must give. The high byte is the scan code and the low byte the
// character: 0x1E61 is scan code 0x1E with 0x61, "a". A low byte of 0 means the key has no
// character, as for F1 (0x3B00), while a whole word of 0 means no key at all.
struct WordCase {
  SDL_Scancode key;
  KeyModifiers modifiers;
  uint16_t word;
};

TEST(KeyTable, GivesTheBiosKeyWord) {
  const WordCase cases[] = {
      // Grey arrows as the BIOS stores them, whatever is held.
      {SDL_SCANCODE_UP, kNone, 0x48E0},
      {SDL_SCANCODE_LEFT, kNum, 0x4BE0},
      {SDL_SCANCODE_RIGHT, kShift, 0x4DE0},
      {SDL_SCANCODE_DOWN, kNone, 0x50E0},
      {SDL_SCANCODE_HOME, kNone, 0x47E0},
      {SDL_SCANCODE_END, kNone, 0x4FE0},
      {SDL_SCANCODE_PAGEUP, kNone, 0x49E0},
      {SDL_SCANCODE_PAGEDOWN, kNone, 0x51E0},
      {SDL_SCANCODE_INSERT, kNone, 0x52E0},
      {SDL_SCANCODE_DELETE, kNone, 0x53E0},
      {SDL_SCANCODE_KP_ENTER, kNone, 0xE00D},
      {SDL_SCANCODE_KP_DIVIDE, kNone, 0xE02F},
      // Keypad 8, 4, 6, 2: cursor words with NumLock off, digits with it on; Shift inverts.
      {SDL_SCANCODE_KP_8, kNone, 0x4800},
      {SDL_SCANCODE_KP_4, kNone, 0x4B00},
      {SDL_SCANCODE_KP_6, kNone, 0x4D00},
      {SDL_SCANCODE_KP_2, kNone, 0x5000},
      {SDL_SCANCODE_KP_8, kNum, 0x4838},
      {SDL_SCANCODE_KP_4, kNum, 0x4B34},
      {SDL_SCANCODE_KP_6, kNum, 0x4D36},
      {SDL_SCANCODE_KP_2, kNum, 0x5032},
      {SDL_SCANCODE_KP_8, kNumShift, 0x4800},
      {SDL_SCANCODE_KP_8, kShift, 0x4838},
      {SDL_SCANCODE_KP_0, kNum, 0x5230},
      {SDL_SCANCODE_KP_PERIOD, kNone, 0x5300},
      // Keypad operators carry the main keys' characters.
      {SDL_SCANCODE_KP_PLUS, kNone, 0x4E2B},
      {SDL_SCANCODE_KP_MINUS, kNum, 0x4A2D},
      {SDL_SCANCODE_KP_MULTIPLY, kNone, 0x372A},
      // Main keys.
      {SDL_SCANCODE_MINUS, kNone, 0x0C2D},
      {SDL_SCANCODE_MINUS, kShift, 0x0C5F},
      {SDL_SCANCODE_EQUALS, kShift, 0x0D2B},
      {SDL_SCANCODE_SPACE, kNone, 0x3920},
      {SDL_SCANCODE_ESCAPE, kNone, 0x011B},
      {SDL_SCANCODE_RETURN, kNone, 0x1C0D},
      {SDL_SCANCODE_BACKSPACE, kNone, 0x0E08},
      {SDL_SCANCODE_TAB, kNone, 0x0F09},
      {SDL_SCANCODE_TAB, kShift, 0x0F00},
      {SDL_SCANCODE_1, kNone, 0x0231},
      {SDL_SCANCODE_1, kShift, 0x0221},
      {SDL_SCANCODE_0, kShift, 0x0B29},
      {SDL_SCANCODE_SLASH, kShift, 0x353F},
      {SDL_SCANCODE_GRAVE, kNone, 0x2960},
      {SDL_SCANCODE_F1, kNone, 0x3B00},
      {SDL_SCANCODE_F10, kNone, 0x4400},
      {SDL_SCANCODE_F1, kShift, 0x5400},
      {SDL_SCANCODE_F11, kNone, 0x8500},
      // Letters: Shift and CapsLock cancel out; Ctrl gives the control code, Alt no character.
      {SDL_SCANCODE_A, kNone, 0x1E61},
      {SDL_SCANCODE_A, kShift, 0x1E41},
      {SDL_SCANCODE_A, kCaps, 0x1E41},
      {SDL_SCANCODE_A, kCapsShift, 0x1E61},
      {SDL_SCANCODE_A, kCtrl, 0x1E01},
      {SDL_SCANCODE_Z, kCtrl, 0x2C1A},
      {SDL_SCANCODE_A, kAlt, 0x1E00},
      {SDL_SCANCODE_M, kNone, 0x326D},
      {SDL_SCANCODE_1, kCaps, 0x0231},  // CapsLock leaves other keys alone
      // Keys that put nothing in the ring.
      {SDL_SCANCODE_LSHIFT, kNone, 0},
      {SDL_SCANCODE_RCTRL, kNone, 0},
      {SDL_SCANCODE_NUMLOCKCLEAR, kNone, 0},
      {SDL_SCANCODE_CAPSLOCK, kNone, 0},
  };
  // EXPECT, not ASSERT, lets the loop go on after a mismatch, so that one run lists each wrong
  // row. The loop hides which row failed, hence the scan code and lock states in the message.
  for (const WordCase& c : cases) {
    EXPECT_EQ(host::TranslateKey(c.key, c.modifiers), c.word)
        << "scancode " << c.key << " shift=" << c.modifiers.Shift
        << " caps=" << c.modifiers.CapsLock << " num=" << c.modifiers.NumLock;
  }
}

// A row copied without changing its words would shadow another key: every key has its own word
// (the ISO "#" key is the US backslash key on another keyboard).
TEST(KeyTable, EveryKeyHasItsOwnWord) {
  // Maps each unshifted word to the first key that had it, so that a clash can name both keys.
  std::map<uint16_t, SDL_Scancode> seen;
  // Walks the whole scan code range instead of a list of keys, so a row added to the table later
  // is checked without a change here. Codes without a row are skipped.
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const auto key = static_cast<SDL_Scancode>(code);
    const host::KeyRow* row = host::FindKeyRow(key);
    if (row == nullptr) continue;
    EXPECT_EQ(row->Key, key);
    // A nonzero scan code byte also keeps the word itself from being 0, the value that
    // TranslateKey gives for a key that puts nothing in the ring.
    EXPECT_NE(row->Normal & 0xFF00, 0) << "scancode " << key;
    // This key shares its word with the backslash key, so it must be left out before the emplace
    // below, which would report it as a duplicate. Its row has already passed the two checks
    // above.
    if (key == SDL_SCANCODE_NONUSHASH) continue;
    // emplace does not overwrite: when the word is already there, fresh is false and it points to
    // the earlier entry, whose key goes into the message.
    auto [it, fresh] = seen.emplace(row->Normal, key);
    EXPECT_TRUE(fresh) << "scancode " << key << " and " << it->second;
  }
  // Without a lower bound the test would also pass if FindKeyRow returned null for each code, as
  // the loop would then check nothing.
  EXPECT_GE(seen.size(), 90u);  // the whole of a 101-key keyboard, not a few rows
}

// The key positions are the USB usage numbers, which SDL's scan codes are: the SDL monitor passes
// its scan codes on unchanged, and the web page maps the browser's key codes onto the same names.
TEST(KeyTable, PositionsAreSdlScanCodes) {
  // Pairs SDL's own constant with the host's position for the same key. The ends of each run are
  // listed because 0 comes after 9 in this numbering, not before 1: SDL has 1 at 30, 9 at 38 and 0
  // at 39, and on the keypad 1 at 89, 9 at 97 and 0 at 98. Digit(0) and Keypad(0) therefore cannot
  // be reckoned as one below the key for 1.
  const std::pair<int, host::KeyPosition> cases[] = {
      {SDL_SCANCODE_A, host::Letter('A')},
      {SDL_SCANCODE_M, host::Letter('M')},
      {SDL_SCANCODE_Z, host::Letter('Z')},
      {SDL_SCANCODE_1, host::Digit(1)},
      {SDL_SCANCODE_9, host::Digit(9)},
      {SDL_SCANCODE_0, host::Digit(0)},
      {SDL_SCANCODE_KP_1, host::Keypad(1)},
      {SDL_SCANCODE_KP_9, host::Keypad(9)},
      {SDL_SCANCODE_KP_0, host::Keypad(0)},
      {SDL_SCANCODE_F1, host::Function(1)},
      {SDL_SCANCODE_F10, host::Function(10)},
      {SDL_SCANCODE_F12, host::kPosF12},
      {SDL_SCANCODE_RETURN, host::kPosReturn},
      {SDL_SCANCODE_ESCAPE, host::kPosEscape},
      {SDL_SCANCODE_BACKSPACE, host::kPosBackspace},
      {SDL_SCANCODE_TAB, host::kPosTab},
      {SDL_SCANCODE_SPACE, host::kPosSpace},
      {SDL_SCANCODE_MINUS, host::kPosMinus},
      {SDL_SCANCODE_EQUALS, host::kPosEquals},
      {SDL_SCANCODE_LEFTBRACKET, host::kPosLeftBracket},
      {SDL_SCANCODE_RIGHTBRACKET, host::kPosRightBracket},
      {SDL_SCANCODE_BACKSLASH, host::kPosBackslash},
      {SDL_SCANCODE_NONUSHASH, host::kPosNonUsHash},
      {SDL_SCANCODE_SEMICOLON, host::kPosSemicolon},
      {SDL_SCANCODE_APOSTROPHE, host::kPosApostrophe},
      {SDL_SCANCODE_GRAVE, host::kPosGrave},
      {SDL_SCANCODE_COMMA, host::kPosComma},
      {SDL_SCANCODE_PERIOD, host::kPosPeriod},
      {SDL_SCANCODE_SLASH, host::kPosSlash},
      {SDL_SCANCODE_CAPSLOCK, host::kPosCapsLock},
      {SDL_SCANCODE_PRINTSCREEN, host::kPosPrintScreen},
      {SDL_SCANCODE_SCROLLLOCK, host::kPosScrollLock},
      {SDL_SCANCODE_PAUSE, host::kPosPause},
      {SDL_SCANCODE_INSERT, host::kPosInsert},
      {SDL_SCANCODE_HOME, host::kPosHome},
      {SDL_SCANCODE_PAGEUP, host::kPosPageUp},
      {SDL_SCANCODE_DELETE, host::kPosDelete},
      {SDL_SCANCODE_END, host::kPosEnd},
      {SDL_SCANCODE_PAGEDOWN, host::kPosPageDown},
      {SDL_SCANCODE_RIGHT, host::kPosRight},
      {SDL_SCANCODE_LEFT, host::kPosLeft},
      {SDL_SCANCODE_DOWN, host::kPosDown},
      {SDL_SCANCODE_UP, host::kPosUp},
      {SDL_SCANCODE_NUMLOCKCLEAR, host::kPosNumLock},
      {SDL_SCANCODE_KP_DIVIDE, host::kPosKpDivide},
      {SDL_SCANCODE_KP_MULTIPLY, host::kPosKpMultiply},
      {SDL_SCANCODE_KP_MINUS, host::kPosKpMinus},
      {SDL_SCANCODE_KP_PLUS, host::kPosKpPlus},
      {SDL_SCANCODE_KP_ENTER, host::kPosKpEnter},
      {SDL_SCANCODE_KP_PERIOD, host::kPosKpPeriod},
      {SDL_SCANCODE_NONUSBACKSLASH, host::kPosNonUsBackslash},
      {SDL_SCANCODE_LCTRL, host::kPosLeftCtrl},
      {SDL_SCANCODE_LSHIFT, host::kPosLeftShift},
      {SDL_SCANCODE_LALT, host::kPosLeftAlt},
      {SDL_SCANCODE_LGUI, host::kPosLeftMeta},
      {SDL_SCANCODE_RCTRL, host::kPosRightCtrl},
      {SDL_SCANCODE_RSHIFT, host::kPosRightShift},
      {SDL_SCANCODE_RALT, host::kPosRightAlt},
      {SDL_SCANCODE_RGUI, host::kPosRightMeta},
  };
  for (const auto& [sdl, position] : cases) EXPECT_EQ(sdl, position) << "scancode " << sdl;
}

TEST(KeyTable, UnicodeToCodePage437) {
  // Covers characters that keep their value ('+', 0x7F), ones that move (0xFC becomes 0x81) and
  // ones that code page 437 lacks. 0xD7 shows that a code point below 0x100 can still be unknown,
  // so a range check alone would not do.
  const struct {
    uint32_t code_point;
    bool known;
    uint8_t character;
  } cases[] = {
      {'+', true, '+'},
      {0x7F, true, 0x7F},
      {0xFC, true, 0x81} /* u umlaut */,
      {0xC7, true, 0x80},
      {0xDF, true, 0xE1} /* sharp s */,
      {0xB0, true, 0xF8} /* degree */,
      {0xA0, true, 0xFF},
      {0x20AC, false, 0} /* euro */,
      {0xD7, false, 0} /* times */,
  };
  for (const auto& c : cases) {
    // Set afresh for each case, so that a result left from the case before cannot make this one
    // pass.
    uint8_t character = 0;
    EXPECT_EQ(host::UnicodeToCp437(c.code_point, &character), c.known) << c.code_point;
    // For an unknown code point only the return value is checked; what is left in the output is
    // not part of the contract tested here.
    if (c.known) {
      EXPECT_EQ(character, c.character) << c.code_point;
    }
  }
}

TEST(KeyTable, SingleCodePointOfUtf8) {
  // The good cases have sequences of one to four bytes. C3 BC gives (0x03 << 6) | 0x3C = 0xFC; E2
  // 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC. C0 AB would decode to 0x2B, "+", but in one byte
  // more than needed, and ED A0 80 to 0xD800. The literal before the "a" is closed first because
  // "a" is a hex digit and would otherwise be read as part of the \xBC escape.
  const struct {
    const char* text;
    bool ok;
    uint32_t code_point;
  } cases[] = {
      {"+", true, '+'},
      {"\xC3\xBC", true, 0xFC},
      {"\xE2\x82\xAC", true, 0x20AC},
      {"\xF0\x9F\x98\x80", true, 0x1F600},
      {"", false, 0},
      {"ab", false, 0},
      {"\xC3", false, 0},  // cut short
      {"\xC3\xBC"
       "a",
       false, 0},                  // two code points
      {"\xC0\xAB", false, 0},      // overlong "+"
      {"\xED\xA0\x80", false, 0},  // a surrogate
      {"\xBC", false, 0},          // a continuation byte first
      {"\xF8\x88\x80\x80\x80", false, 0},
  };
  for (const auto& c : cases) {
    uint32_t code_point = 0;
    EXPECT_EQ(host::SingleCodePoint(c.text, &code_point), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(code_point, c.code_point) << c.text;
    }
  }
  // Left without a value because the call must return false and nothing reads the output
  // afterwards.
  uint32_t unused;
  EXPECT_FALSE(host::SingleCodePoint(nullptr, &unused));
}

// Key events in, key words out.
std::vector<uint16_t> delivered;
// The callback given to StartKeyInput. It has no context argument, so the words go to a vector
// shared by the cases, which each case must clear before its events.
void Record(uint16_t word) {
  delivered.push_back(word);
}

// The keys held with a press.
enum Held : uint8_t { kHeldShift = 1, kHeldCtrl = 2, kHeldAlt = 4 };

// One step of a case's input. A press uses key, keycode, held and repeat; a text event uses utf8
// alone, and the test loop does not look at its other fields.
struct Event {
  bool text;  // a text event, else a key press
  SDL_Scancode key;
  SDL_Keycode keycode;
  // A sum of Held bits, which the test loop turns into the Shift, Ctrl and Alt flags.
  uint8_t held;
  bool repeat;
  const char* utf8;
};

// key is the position on the keyboard and keycode what the layout has there without Shift. The two
// differ on purpose in many cases: SDL_SCANCODE_Q with 'a' is the French key where a US keyboard
// has Q.
Event Press(SDL_Scancode key, SDL_Keycode keycode, uint8_t held = 0, bool repeat = false) {
  return {false, key, keycode, held, repeat, nullptr};
}
Event Text(const char* utf8) {
  return {true, SDL_SCANCODE_UNKNOWN, 0, 0, false, utf8};
}

// Events in, and the two results expected from them. Words and hotkeys are kept in separate lists,
// each in order, so a case does not fix the order between a word and a hotkey.
struct InputCase {
  const char* name;
  std::vector<Event> events;
  // Holds for every press of the case, and stays as it is even after a press that returns
  // ToggleNumLock.
  bool numlock;
  std::vector<uint16_t> words;
  std::vector<host::HostKey> hotkeys;
};

// Test names and failure messages show the case by its name, not as raw bytes.
void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.name;
}

// Has no state of its own; the input under test is made anew in the test body.
class KeyInputTest : public ::testing::TestWithParam<InputCase> {};

// Plays the events of one case through a new KeyInput. Words come out through Record, hotkeys as
// the return value of KeyDown, and both lists are compared once the events are done.
TEST_P(KeyInputTest, DeliversWordsAndTakesOutHotkeys) {
  const InputCase& c = GetParam();
  host::KeyInput input;
  host::StartKeyInput(input, Record);
  // Cleared before the first event, as the vector still holds the words of the case that ran
  // before in the same process.
  delivered.clear();
  std::vector<host::HostKey> hotkeys;
  for (const Event& e : c.events) {
    if (e.text) {
      host::TextInput(input, e.utf8);
    } else {
      // CapsLock is always off here; its effect is checked in the word table test above.
      const KeyModifiers modifiers = {(e.held & kHeldShift) != 0, (e.held & kHeldCtrl) != 0,
                                      (e.held & kHeldAlt) != 0, false, c.numlock};
      host::HostKey k = host::KeyDown(input, e.key, e.keycode, modifiers, e.repeat);
      if (k != host::HostKey::None) hotkeys.push_back(k);
    }
  }
  // A press may be followed by a text event that changes its character, so its word cannot be
  // final at KeyDown. In GermanShiftPlusTypesStar the text turns the word into 0x1B2A. When no
  // text follows, as in GermanPlusWithoutText, the flush is what ends the wait; without it the
  // last key's word could be missing from the comparison.
  host::FlushKeyInput(input);
  EXPECT_EQ(delivered, c.words);
  EXPECT_EQ(hotkeys, c.hotkeys);
}

using host::HostKey;

// The scan code comes from the position and the character from the text or, failing that, the
// keycode: "a" at US Q is 0x1061, and with Ctrl 0x1001. Text counts only for a press still
// waiting: in TextWithoutKeyPressIsNoKey "x" comes before any press and "y" after the space has
// taken its own text, so 0x3920 alone remains. In Hotkeys the repeats of F12, NumLock and F5 add
// nothing, and only the plain Return gives a word. The lambda uses the case names as test names,
// so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Events, KeyInputTest,
    ::testing::Values(
        // On a German layout the key right of the u umlaut (the US "]" key) types "+": it is the
        // scroll key there, with the scan code of its position.
        InputCase{"GermanPlusWithText",
                  {Press(SDL_SCANCODE_RIGHTBRACKET, '+'), Text("+")},
                  false,
                  {0x1B2B},
                  {}},
        InputCase{
            "GermanPlusWithoutText", {Press(SDL_SCANCODE_RIGHTBRACKET, '+')}, false, {0x1B2B}, {}},
        InputCase{"GermanShiftPlusTypesStar",
                  {Press(SDL_SCANCODE_RIGHTBRACKET, '+', kHeldShift), Text("*")},
                  false,
                  {0x1B2A},
                  {}},
        InputCase{
            "GermanMinusKey", {Press(SDL_SCANCODE_SLASH, '-'), Text("-")}, false, {0x352D}, {}},
        InputCase{"GermanUmlautInCodePage437",
                  {Press(SDL_SCANCODE_LEFTBRACKET, 0xFC), Text("\xC3\xBC")},
                  false,
                  {0x1A81},
                  {}},
        InputCase{"UsShiftEqualsWithText",
                  {Press(SDL_SCANCODE_EQUALS, '=', kHeldShift), Text("+")},
                  false,
                  {0x0D2B},
                  {}},
        InputCase{"UsShiftEqualsWithoutText",
                  {Press(SDL_SCANCODE_EQUALS, '=', kHeldShift)},
                  false,
                  {0x0D2B},
                  {}},
        InputCase{
            "FrenchLetterAtUsQ", {Press(SDL_SCANCODE_Q, 'a'), Text("a")}, false, {0x1061}, {}},
        InputCase{"FrenchShiftLetterWithoutText",
                  {Press(SDL_SCANCODE_Q, 'a', kHeldShift)},
                  false,
                  {0x1041},
                  {}},
        InputCase{"CtrlLetterIgnoresText",
                  {Press(SDL_SCANCODE_Q, 'a', kHeldCtrl), Text("a")},
                  false,
                  {0x1001},
                  {}},
        InputCase{"AltLetterIgnoresText",
                  {Press(SDL_SCANCODE_A, 'a', kHeldAlt), Text("a")},
                  false,
                  {0x1E00},
                  {}},
        InputCase{"TextNotInCodePageKeepsKeycode",
                  {Press(SDL_SCANCODE_E, 'e'), Text("\xE2\x82\xAC")},
                  false,
                  {0x1265},
                  {}},
        InputCase{"TextOfTwoCharactersKeepsKeycode",
                  {Press(SDL_SCANCODE_E, 'e'), Text("ab")},
                  false,
                  {0x1265},
                  {}},
        InputCase{"TextWithoutKeyPressIsNoKey",
                  {Text("x"), Press(SDL_SCANCODE_SPACE, ' '), Text(" "), Text("y")},
                  false,
                  {0x3920},
                  {}},
        InputCase{"KeyWithoutTextBeforeTheNextKey",
                  {Press(SDL_SCANCODE_B, 'b'), Press(SDL_SCANCODE_C, 'c'), Text("c")},
                  false,
                  {0x3062, 0x2E63},
                  {}},
        InputCase{
            "RepeatsAreKeys",
            {Press(SDL_SCANCODE_DOWN, SDLK_DOWN), Press(SDL_SCANCODE_DOWN, SDLK_DOWN, 0, true),
             Press(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), Text("+")},
            false,
            {0x50E0, 0x50E0, 0x4E2B},
            {}},
        InputCase{
            "KeypadFollowsTheBiosNumLock",
            {Press(SDL_SCANCODE_KP_8, SDLK_KP_8), Text("8"), Press(SDL_SCANCODE_KP_2, SDLK_KP_2)},
            true,
            {0x4838, 0x5032},
            {}},
        InputCase{"Hotkeys",
                  {Press(SDL_SCANCODE_F12, SDLK_F12), Press(SDL_SCANCODE_F12, SDLK_F12, 0, true),
                   Press(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, kHeldShift),
                   Press(SDL_SCANCODE_RETURN, SDLK_RETURN, kHeldAlt),
                   Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kHeldAlt),
                   Press(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR),
                   Press(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0, true),
                   Press(SDL_SCANCODE_F5, SDLK_F5), Press(SDL_SCANCODE_F5, SDLK_F5, 0, true),
                   Press(SDL_SCANCODE_F5, SDLK_F5, kHeldShift),
                   Press(SDL_SCANCODE_RETURN, SDLK_RETURN)},
                  false,
                  {0x1C0D},
                  {HostKey::Screenshot, HostKey::Screenshot, HostKey::ToggleFullscreen,
                   HostKey::ToggleFullscreen, HostKey::ToggleNumLock, HostKey::Reload,
                   HostKey::Reload}},
        InputCase{"ModifierKeysGiveNothing",
                  {Press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Press(SDL_SCANCODE_LALT, SDLK_LALT),
                   Press(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK)},
                  false,
                  {},
                  {}}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

}  // namespace
