// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 and UTF-16 text for the Windows host: the programs keep every name in UTF-8, and the
// Windows files pass them to the wide system calls. Only Windows-side files include this.
#pragma once
#include <string>

namespace pc {

// Invalid UTF-8 gives an empty result and `*ok` false (when given).
std::wstring WideFromUtf8(const std::string& text, bool* ok = nullptr);
std::string Utf8FromWide(const std::wstring& text);
std::string Utf8FromWide(const wchar_t* text);

}  // namespace pc
