// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows host's paths: both separators, drives and shares, and names that the file system
// compares without regard to case.
#include <windows.h>

#include "paths/paths.h"

namespace paths {

Style HostStyle() {
  return Style::kWindows;
}

// The system's upper case of the UTF-16 form, in UTF-8. Bytes that are not UTF-8 name no file on
// Windows; they keep their own bytes with A-Z folded, so that the key is still a function of
// the name.
std::string NameKey(std::string_view name) {
  std::string key(name);
  const int size = static_cast<int>(name.size());
  const int n =
      size == 0 ? 0
                : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (n <= 0) {
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
  }
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), n);
  std::wstring upper(static_cast<size_t>(n), L'\0');
  const int m = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), n, upper.data(),
                              n, nullptr, nullptr, 0);
  if (m <= 0) return key;
  upper.resize(static_cast<size_t>(m));
  const int k = WideCharToMultiByte(CP_UTF8, 0, upper.data(), m, nullptr, 0, nullptr, nullptr);
  if (k <= 0) return key;
  key.assign(static_cast<size_t>(k), '\0');
  WideCharToMultiByte(CP_UTF8, 0, upper.data(), m, key.data(), k, nullptr, nullptr);
  return key;
}

}  // namespace paths
