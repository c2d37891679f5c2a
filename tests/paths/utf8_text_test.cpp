// SPDX-License-Identifier: GPL-3.0-or-later
// The UTF-8 repair that titles and JSON texts of names use.
#include "paths/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One U+FFFD for each maximal subpart of an ill-formed sequence, as the Unicode standard
// recommends (and Python's "replace" does).
TEST(Utf8Text, RepairReplacesEachMaximalSubpart) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\u00e9\u2014\U0001F600", "\u00e9\u2014\U0001F600"},  // 2, 3 and 4 bytes, kept
      {"\x80", "\uFFFD"},                                    // a lone continuation byte
      {"\xc0\xaf", "\uFFFD\uFFFD"},                          // C0 and C1 never lead
      {"\xe0\x80\x80", "\uFFFD\uFFFD\uFFFD"},                // overlong: E0 needs A0..BF
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},                // a surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},      // above U+10FFFF
      {"\xe2\x80", "\uFFFD"},                                // cut short: one for the subpart
      {"\xe2\x80x", "\uFFFDx"},
      {"\xf0\x9f\x98", "\uFFFD"},
      {"a\xff"
       "b\xfe",
       "a\uFFFDb\uFFFD"},
      {std::string("\0z", 2), std::string("\0z", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::ValidUtf8(c.In), c.Out) << c.In;
    EXPECT_EQ(paths::IsUtf8(c.In), c.In == c.Out) << c.In;
  }
}

}  // namespace
