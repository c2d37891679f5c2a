// SPDX-License-Identifier: GPL-3.0-or-later
// File identity on Windows: the volume serial number and the file index of an open handle
// (st_ino is always 0 there, so a stat tells no two files apart).
#include <windows.h>

#include "pc/wide_text.h"
#include "toolkit/file_identity.h"

namespace toolkit {

// F413: identity by GetFileInformationByHandle.
bool IdentityOf(const std::string& path, FileIdentity* identity) {
  bool ok = false;
  const std::wstring wide = pc::WideFromUtf8(path, &ok);
  if (!ok || wide.empty()) return false;
  // Attributes only, every sharing mode: a file that another program holds open has an identity.
  const HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!got) return false;
  identity->Volume = info.dwVolumeSerialNumber;
  identity->Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity x, y;
  return IdentityOf(a, &x) && IdentityOf(b, &y) && x == y;
}

}  // namespace toolkit
