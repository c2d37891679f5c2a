// SPDX-License-Identifier: GPL-3.0-or-later
// The UTF-8 check and repair of names.
#include "paths/utf8_text.h"

#include <cstddef>
#include <cstdint>

namespace paths {

namespace {

// The length of the well-formed sequence that starts at `at`, or 0 when there is none;
// *valid_prefix is then how many bytes form the start of one (at least 1), the part that one U+FFFD
// stands for.
size_t SequenceAt(const std::string& text, size_t at, size_t* valid_prefix) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  *valid_prefix = 1;
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return 0;
    const uint8_t b = byte(at + k);
    const uint8_t lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) return 0;
    *valid_prefix = k + 1;
  }
  return length;
}

}  // namespace

bool IsUtf8(const std::string& text) {
  size_t at = 0, prefix = 0;
  while (at < text.size()) {
    const size_t n = SequenceAt(text, at, &prefix);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0, prefix = 0;
  while (at < text.size()) {
    const size_t n = SequenceAt(text, at, &prefix);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      at += prefix;
      continue;
    }
    out.append(text, at, n);
    at += n;
  }
  return out;
}

}  // namespace paths
