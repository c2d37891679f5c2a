// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's two steps of MakeDirectories (whole_file.cpp, whole_file_windows.cpp), which
// make_directories.cpp makes a path of directories from.
#pragma once
#include <string>

namespace toolkit {

enum class PathState {
  Directory,  // a directory, links followed
  Missing,    // nothing: a directory may be made there
  Blocked,    // something else, which stays; `why` says what
};

// What stands at `path`.
PathState DirectoryState(const std::string& path, std::string* why);

// Creates the directory `path`, whose parent exists. True when the system made it or said it
// exists; else false with the reason.
bool CreateOneDirectory(const std::string& path, std::string* why);

}  // namespace toolkit
