// SPDX-License-Identifier: GPL-3.0-or-later
// The identity of a file: the same identity is the same file, whatever name it goes by (a link,
// another case, another spelling of its path). On Linux the device and inode; on Windows the
// volume serial number and the file index.
#pragma once
#include <cstdint>
#include <string>

namespace toolkit {

struct FileIdentity {
  uint64_t Volume = 0;
  uint64_t Index = 0;
  bool operator==(const FileIdentity& other) const {
    return Volume == other.Volume && Index == other.Index;
  }
};

// False when nothing that can be looked at has that name.
bool IdentityOf(const std::string& path, FileIdentity* identity);

// True when both paths exist and name the same file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace toolkit
