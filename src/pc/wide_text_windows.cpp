// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 and UTF-16 conversion through the system's own converter (strict: invalid UTF-8 fails).
#include <windows.h>

#include <cwchar>

#include "pc/wide_text.h"

namespace pc {

std::wstring WideFromUtf8(const std::string& text, bool* ok) {
  if (ok != nullptr) *ok = true;
  // Empty text returns early with ok still true, because the converter fails on a length of 0 and
  // that would count as invalid UTF-8.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // The first call only measures. The length is passed explicitly, so no terminator is counted and
  // n is exactly the size of the result: the two bytes C3 A9 give n = 1.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) {
    if (ok != nullptr) *ok = false;
    return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // Unlike the other direction this one is lenient: with flags 0 an unpaired surrogate comes out
  // as U+FFFD instead of failing.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

std::string Utf8FromWide(const wchar_t* text) {
  return text == nullptr ? std::string() : Utf8FromWide(std::wstring(text, std::wcslen(text)));
}

}  // namespace pc
