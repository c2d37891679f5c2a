// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting and joining paths in either style.
#include "paths/paths.h"

namespace paths {

namespace {

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The end of the name that starts at `from`: the next separator, or the end of the path.
size_t NameEnd(std::string_view path, size_t from, Style style) {
  while (from < path.size() && !IsSeparator(path[from], style)) ++from;
  return from;
}

}  // namespace

bool IsSeparator(char c, Style style) {
  return c == '/' || (style == Style::kWindows && c == '\\');
}

size_t RootLength(std::string_view path, Style style) {
  if (path.empty()) return 0;
  if (style == Style::kPosix) return path[0] == '/' ? 1 : 0;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    return path.size() >= 3 && IsSeparator(path[2], style) ? 3 : 2;
  }
  if (!IsSeparator(path[0], style)) return 0;
  if (path.size() < 2 || !IsSeparator(path[1], style)) return 1;
  // A share: two separators, the server, a separator, the share and its separator. Without a
  // server and a separator after it, the path names no share: its root is the drive's.
  const size_t server_end = NameEnd(path, 2, style);
  if (server_end == 2 || server_end == path.size()) return 1;
  const size_t end = NameEnd(path, server_end + 1, style);
  return end < path.size() ? end + 1 : end;
}

size_t NameStart(std::string_view path, Style style) {
  const size_t root = RootLength(path, style);
  size_t start = path.size();
  while (start > root && !IsSeparator(path[start - 1], style)) --start;
  return start;
}

std::string NameOf(std::string_view path, Style style) {
  return std::string(path.substr(NameStart(path, style)));
}

std::string TrimSeparators(std::string_view path, Style style) {
  const size_t root = RootLength(path, style);
  size_t end = path.size();
  while (end > root && IsSeparator(path[end - 1], style)) --end;
  return std::string(path.substr(0, end));
}

std::string AsDirectory(std::string_view directory, Style style) {
  std::string text(directory);
  if (style == Style::kWindows && text.size() == 2 && RootLength(text, style) == 2) text += '.';
  return text;
}

std::string DirectoryOf(std::string_view path, Style style) {
  const std::string directory = TrimSeparators(path.substr(0, NameStart(path, style)), style);
  return directory.empty() ? std::string(".") : AsDirectory(directory, style);
}

std::string Join(std::string_view directory, std::string_view name, Style style) {
  std::string joined(directory);
  if (directory.empty()) return std::string(name);
  const bool bare_drive = style == Style::kWindows && RootLength(directory, style) == 2 &&
                          directory.size() == 2 && directory[1] == ':';
  if (!IsSeparator(directory.back(), style) && !bare_drive) {
    char separator = '/';
    for (char c : directory) {
      if (IsSeparator(c, style)) separator = c;
    }
    joined.push_back(separator);
  }
  joined.append(name);
  return joined;
}

bool StaysInside(std::string_view path, Style style) {
  if (path.empty() || RootLength(path, style) != 0) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  if (style == Style::kWindows && path.find(':') != std::string_view::npos) return false;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = NameEnd(path, start, style);
    const std::string_view name = path.substr(start, end - start);
    if (name == "..") return false;
    // The system drops dots and spaces at the end of a name: ". ." or "..." may reach "..".
    if (style == Style::kWindows && name.find_first_not_of(". ") == std::string_view::npos &&
        name.find('.') != name.rfind('.')) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::string PathKey(std::string_view path) {
  std::string plain;
  for (char c : path) {
    if (!IsSeparator(c)) {
      plain.push_back(c);
    } else if (plain.empty() || plain.back() != '/') {
      plain.push_back('/');
    }
  }
  return NameKey(plain);
}

}  // namespace paths
