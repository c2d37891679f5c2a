// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS name rules shared by the file services of every host.
#include "pc/dos_names.h"

#include <algorithm>

#include "pc/dos_files.h"

namespace pc {

namespace {

char FoldCase(char c) {
  // Bytes outside A-Z, those of multi-byte UTF-8 characters included, pass unchanged, so folding
  // keeps a name's length.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

std::string FoldedName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool NameBefore(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
    const unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
    const unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Reached only by names that are equal once folded: "A" comes before "a".
  return a < b;  // std::string compares bytes as unsigned char
}

bool MatchPattern(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0;
  size_t star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for an empty run; its place and the name position are kept for a
      // retry.
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      // On a mismatch the latest star takes one more character. "*.c" on "a.b.c" first pairs the
      // dot at 1, fails at "b", then retries from 2 and matches the dot at 3.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string CutPath(const std::string& path) {
  return path.size() > kMaxPath ? path.substr(0, kMaxPath) : path;
}

}  // namespace pc
