// SPDX-License-Identifier: GPL-3.0-or-later
// MakeDirectories on either platform, from the steps of toolkit/directory_steps.h.
#include "paths/paths.h"
#include "toolkit/directory_steps.h"
#include "toolkit/whole_file.h"

namespace toolkit {

namespace {

// Creates `path` and its missing parents. False with the path that could not be made a directory
// and why.
bool MakeAll(const std::string& path, std::string* failed, std::string* why) {
  switch (DirectoryState(path, why)) {
    case PathState::Directory:
      return true;
    case PathState::Blocked:
      *failed = path;
      return false;
    case PathState::Missing:
      break;
  }
  // The parent first, unless the path is one name or a name right after the root.
  const std::string trimmed = paths::TrimSeparators(path);
  if (paths::NameStart(trimmed) > paths::RootLength(trimmed)) {
    if (!MakeAll(paths::DirectoryOf(trimmed), failed, why)) return false;
  }
  if (!CreateOneDirectory(path, why)) {
    *failed = path;
    return false;
  }
  std::string ignored;
  if (DirectoryState(path, &ignored) != PathState::Directory) {
    *failed = path;
    *why = "exists and is not a directory";
    return false;
  }
  return true;
}

}  // namespace

bool MakeDirectories(const std::string& path, std::string* error) {
  if (path.empty()) return true;
  std::string failed, why;
  if (MakeAll(path, &failed, &why)) return true;
  // A parent that stops it is named: "cannot be created: afile exists and is not a directory".
  *error = failed == path ? why : "cannot be created: " + failed + " " + why;
  return false;
}

}  // namespace toolkit
