// SPDX-License-Identifier: GPL-3.0-or-later
// Names are bytes and need not be UTF-8 (old game folders hold Latin-1 and CP437 names), while a
// window title and JSON text must be: the check and the repair that every place showing a name
// uses, by the well-formed byte sequences of the Unicode standard.
#pragma once
#include <string>

namespace paths {

// True when `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);

// `text` with every ill-formed sequence replaced by U+FFFD, one for each maximal subpart (the
// standard's recommended practice, which Python's "replace" also follows).
std::string ValidUtf8(const std::string& text);

}  // namespace paths
