// SPDX-License-Identifier: GPL-3.0-or-later
// File identity on Linux: device and inode.
#include "toolkit/file_identity.h"

#include <sys/stat.h>

namespace toolkit {

bool IdentityOf(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  identity->Volume = static_cast<uint64_t>(st.st_dev);
  identity->Index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity x, y;
  return IdentityOf(a, &x) && IdentityOf(b, &y) && x == y;
}

}  // namespace toolkit
