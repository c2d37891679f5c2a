// SPDX-License-Identifier: GPL-3.0-or-later
// Every file under a directory with its bytes' SHA-256, inode and modification time: two listings
// are equal when nothing was written, replaced or touched in between.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "toolkit/sha256.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {

struct FileState {
  std::string Digest;
  ino_t Inode = 0;
  int64_t Mtime = 0;  // nanoseconds
  bool operator==(const FileState& o) const {
    return Digest == o.Digest && Inode == o.Inode && Mtime == o.Mtime;
  }
};

inline std::map<std::string, FileState> Listing(const std::string& root) {
  std::map<std::string, FileState> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    struct stat st;
    if (stat(entry.path().c_str(), &st) != 0) continue;
    const std::string bytes = ReadText(entry.path());
    files[std::filesystem::relative(entry.path(), root)] = {
        toolkit::Sha256Hex(bytes.data(), bytes.size()), st.st_ino,
        int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  }
  return files;
}

}  // namespace toolkit_test
