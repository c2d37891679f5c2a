// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS name rules that the file services share on every host: the 255-character path cut,
// ASCII case folding, the search order of names and the "*" and "?" pattern match.
#pragma once
#include <string>

namespace pc {

// F1: a path is cut to 255 characters (bytes of its text) where it is formed.
std::string CutPath(const std::string& path);
// `name` with A-Z folded to a-z: equal for names that EqualNoCase calls equal.
std::string FoldedName(const std::string& name);
// True when the names are equal with A-Z folded to a-z.
bool EqualNoCase(const std::string& a, const std::string& b);
// Case-insensitive ASCII order, ties broken by byte order so that the order is total.
bool NameBefore(const std::string& a, const std::string& b);
// Whole-name match: '*' any run (also empty), '?' exactly one character, case-insensitive.
bool MatchPattern(const std::string& pattern, const std::string& name);

}  // namespace pc
