// SPDX-License-Identifier: GPL-3.0-or-later
// Host paths on Windows: the file's attributes (the system resolves names case-insensitively
// itself); no short name for a long directory.
#include <windows.h>

#include "pc/path_status.h"
#include "pc/wide_text.h"

namespace pc {

PathKind HostPathKind(const std::string& path) {
  bool ok = false;
  const std::wstring wide = WideFromUtf8(path, &ok);
  if (!ok || wide.empty()) return PathKind::Missing;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Directory
                                                      : PathKind::NotDirectory;
}

std::string ReachableDirectory(const std::string& directory) {
  return directory;
}

}  // namespace pc
