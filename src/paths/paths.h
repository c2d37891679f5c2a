// SPDX-License-Identifier: GPL-3.0-or-later
// Paths as the host reads them. On Linux '/' separates and a leading '/' is the root; on Windows
// '/' and '\' both separate, and a path may begin with a drive ("C:", "C:\") or a share
// ("\\server\share\"). Every module splits and joins paths here, so that a backslash or a drive
// letter means the same to the toolkit, the viewer and the converter. Style is a parameter so that
// both readings can be tested on either host; it defaults to the host's.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace paths {

enum class Style { kPosix, kWindows };

// The style of the host this build runs on.
Style HostStyle();

bool IsSeparator(char c, Style style = HostStyle());

// The length of the path's root: 0 for a relative path; "/" on Linux; on Windows "\" (or "/"),
// "C:" (the current directory of that drive), "C:\" and "\\server\share\". Two separators
// that a server name and a separator do not follow ("\\R5.SCR") name no share: the root is "\".
size_t RootLength(std::string_view path, Style style = HostStyle());

// Where the last name begins: after the root and after the last separator.
size_t NameStart(std::string_view path, Style style = HostStyle());

// The last name of the path; empty when the path ends with a separator or is a root.
std::string NameOf(std::string_view path, Style style = HostStyle());

// The directory that holds the last name: what is before it, without the separators in between;
// a root as it stands; "." when nothing is before the name, and "C:." for a name right after a
// bare drive. So the directory, a separator and the name always name the path's file.
std::string DirectoryOf(std::string_view path, Style style = HostStyle());

// A directory path that a separator and a name can follow: "C:." for a bare drive (a separator
// after "C:" would lead to the drive's root instead of its current directory), else as it is.
std::string AsDirectory(std::string_view directory, Style style = HostStyle());

// The path without separators at its end; a root keeps its own.
std::string TrimSeparators(std::string_view path, Style style = HostStyle());

// `name` inside `directory`, with one separator between them: the directory's own last separator,
// else '/'. None is added after a separator or after a bare drive ("C:"); an empty directory gives
// `name` alone. So a root never turns into a share name ("\" and "x" give "\x", not "\/x").
std::string Join(std::string_view directory, std::string_view name, Style style = HostStyle());

// True for a relative path that stays inside the directory it starts from: not empty, no root, no
// ".." among its names, no NUL byte; on Windows no ':' (a drive, or a stream of a file) and no
// name of only dots and spaces with two dots or more, which the system may read as "..".
bool StaysInside(std::string_view path, Style style = HostStyle());

// A file name in the form the host's file system compares names in: unchanged on Linux; on
// Windows upper-cased by the system's own case table, so that names that differ only in case,
// which name one file there, give the same key.
std::string NameKey(std::string_view name);

// A relative path in that form, with each run of separators as one '/': two paths with the same
// key name the same file from the same directory ("X.d\000.PNG" and "X.d/000.png" on Windows).
std::string PathKey(std::string_view path);

}  // namespace paths
