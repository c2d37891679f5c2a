// SPDX-License-Identifier: GPL-3.0-or-later
// Host paths on Linux: stat(2), which never opens the file (a FIFO does not block it), and the
// directory held open under /proc/self/fd.
#include "pc/path_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos_files.h"

namespace pc {

namespace {

int held_directory = -1;  // the directory that ReachableDirectory's last short path names

// A directory whose files' paths (a separator and a name of 12) stay within the cut.
constexpr size_t kLongestReachable = kMaxPath - 13;

}  // namespace

PathKind HostPathKind(const std::string& path) {
  if (path.empty()) return PathKind::Missing;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // A longer path would be cut by the resolution; its exact name was all there was to try.
    if (path.size() > kMaxPath || stat(ResolvePath(path).c_str(), &st) != 0) {
      return PathKind::Missing;
    }
  }
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::NotDirectory;
}

std::string ReachableDirectory(const std::string& directory) {
  if (held_directory >= 0) {
    close(held_directory);
    held_directory = -1;
  }
  if (directory.size() <= kLongestReachable) return directory;
  const int fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return directory;
  const std::string short_path = "/proc/self/fd/" + std::to_string(fd);
  struct stat by_short, by_fd;
  if (stat(short_path.c_str(), &by_short) != 0 || fstat(fd, &by_fd) != 0 ||
      by_short.st_ino != by_fd.st_ino || by_short.st_dev != by_fd.st_dev) {
    close(fd);  // no /proc here
    return directory;
  }
  held_directory = fd;
  return short_path;
}

}  // namespace pc
