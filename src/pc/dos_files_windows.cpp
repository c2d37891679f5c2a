// SPDX-License-Identifier: GPL-3.0-or-later
// DOS file and directory services of the stand-in PC on Windows files, through the wide system
// calls with names in UTF-8. Both '/' and '\' separate; a drive letter is part of the path; the
// 255-character cut and the search rules are those of the Linux host. Files are opened with every
// sharing mode, so that a file held by one program can still be read, replaced or removed by
// another, as on Linux. Handles are slots of a fixed table.
#include <windows.h>

#include <algorithm>
#include <climits>

#include "paths/paths.h"
#include "pc/dos_files.h"
#include "pc/dos_names.h"
#include "pc/dos_search.h"
#include "pc/host.h"
#include "pc/wide_text.h"

namespace pc {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kHandleSlots = 512;
HANDLE handles[kHandleSlots];  // null: free
DosReadHook read_hook = nullptr;

enum class Op { kOther, kRead, kWrite };

uint16_t DosErrorFromWindows(DWORD err, Op op) {
  switch (err) {
    case ERROR_SUCCESS:
      return kDosOk;
    case ERROR_FILE_NOT_FOUND:
      return kDosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_CANT_RESOLVE_FILENAME:
      return kDosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kDosTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_DELETE_PENDING:
      return kDosAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kDosInvalidHandle;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return kDosFileExists;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK:
      return kDosSeekError;
    default:
      if (op == Op::kRead) return kDosReadFault;
      if (op == Op::kWrite) return kDosWriteFault;
      return kDosGeneralFailure;
  }
}

uint16_t LastError(Op op = Op::kOther) {
  return DosErrorFromWindows(GetLastError(), op);
}

// A DOS path as the system is to read it: cut to 255 characters, and F414: separators in a row
// at its start that name no share ("\\/R5.SCR", which the root directory, a separator and a name
// give) stand for the root of the current drive, which is all they can mean.
std::string HostText(const std::string& dos_path) {
  std::string path = CutPath(dos_path);
  if (paths::RootLength(path) == 1) {
    size_t end = 1;
    while (end < path.size() && paths::IsSeparator(path[end])) ++end;
    path.erase(1, end - 1);
  }
  return path;
}

// The wide form of a DOS path (HostText); false for text that is not UTF-8.
bool WidePath(const std::string& dos_path, std::wstring* wide) {
  bool ok = false;
  *wide = WideFromUtf8(HostText(dos_path), &ok);
  return ok && !wide->empty();
}

HANDLE Slot(DosHandle handle) {
  if (handle < 0 || handle >= kHandleSlots) return nullptr;
  return handles[handle];
}

// F12, F401: hidden are names that start with "." and entries marked hidden or system.
bool IsHidden(const std::string& name, DWORD attributes) {
  return (!name.empty() && name[0] == '.') ||
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

uint32_t ClampSize(uint64_t size) {
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

// Opens a path and refuses what is not a file on a disk (directories, the console, NUL and the
// other devices), so that no open blocks and no directory is read as a file.
uint16_t OpenRegular(const std::string& path, DWORD access, DWORD disposition, DosHandle* handle) {
  *handle = kNoHandle;
  std::wstring wide;
  if (!WidePath(path, &wide)) return kDosPathNotFound;
  int slot = 0;
  while (slot < kHandleSlots && handles[slot] != nullptr) ++slot;
  if (slot == kHandleSlots) return kDosTooManyOpenFiles;
  const HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A device that cannot be opened here (the console of a program without one) is refused as
    // the devices that can be opened are.
    const DWORD err = GetLastError();
    if (err == ERROR_INVALID_HANDLE) return kDosAccessDenied;
    return DosErrorFromWindows(err, Op::kOther);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    return kDosAccessDenied;
  }
  handles[slot] = h;
  *handle = slot;
  return kDosOk;
}

// True when the link at `wide` leads to a file that can be opened (a broken link is not listed).
bool LinkTargetIsFile(const std::wstring& wide) {
  const HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool file = GetFileInformationByHandle(h, &info) &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(h);
  return file;
}

}  // namespace

// F400: both separators, drive letters; each component found is spelled as the file system
// stores it (the system itself resolves names case-insensitively).
std::string ResolvePath(const std::string& dos_path) {
  const std::string path = HostText(dos_path);
  std::string result;
  bool lost = false;
  // The root (drive, share) is kept as written.
  size_t start = paths::RootLength(path);
  result = path.substr(0, start);
  if (start == path.size()) return result;
  while (true) {
    size_t end = start;
    while (end < path.size() && !paths::IsSeparator(path[end])) ++end;
    const std::string part = path.substr(start, end - start);
    const bool wildcard = part.find_first_of("*?") != std::string::npos;
    if (!part.empty() && part != "." && part != ".." && !lost && !wildcard) {
      std::wstring wide;
      WIN32_FIND_DATAW data;
      HANDLE h = INVALID_HANDLE_VALUE;
      if (WidePath(result + part, &wide)) {
        h = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                             0);
      }
      if (h == INVALID_HANDLE_VALUE) {
        lost = true;
        result += part;
      } else {
        FindClose(h);
        result += Utf8FromWide(data.cFileName);
      }
    } else {
      result += part;
      if (wildcard) lost = true;
    }
    if (end >= path.size()) break;
    result += path[end];
    start = end + 1;
  }
  return result;
}

size_t FileNameStart(const std::string& path) {
  return paths::NameStart(path);
}

uint16_t DosOpen(const std::string& path, bool write, DosHandle* handle) {
  return OpenRegular(path, write ? GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING, handle);
}

uint16_t HostOpenForReading(const std::string& host_path, DosHandle* handle) {
  return OpenRegular(host_path, GENERIC_READ, OPEN_EXISTING, handle);
}

uint16_t DosCreate(const std::string& path, DosHandle* handle) {
  return OpenRegular(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, handle);
}

uint16_t DosCreateNew(const std::string& path, DosHandle* handle) {
  return OpenRegular(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, handle);
}

uint16_t DosRead(DosHandle handle, void* destination, uint32_t count, uint32_t* delivered) {
  *delivered = 0;
  const HANDLE h = Slot(handle);
  if (h == nullptr) return kDosInvalidHandle;
  BetweenReads();
  uint8_t* out = static_cast<uint8_t*>(destination);
  while (*delivered < count) {
    DWORD n = 0;
    const bool ok = ReadFile(h, out + *delivered, count - *delivered, &n, nullptr);
    const DWORD err = GetLastError();
    if (read_hook != nullptr) read_hook(handle, ok ? n : 0);
    if (!ok) {
      if (err == ERROR_HANDLE_EOF) break;
      return DosErrorFromWindows(err, Op::kRead);
    }
    if (n == 0) break;  // end of file: a short count, not an error
    *delivered += n;
  }
  return kDosOk;
}

uint16_t DosWrite(DosHandle handle, const void* source, uint32_t count, uint32_t* written) {
  *written = 0;
  const HANDLE h = Slot(handle);
  if (h == nullptr) return kDosInvalidHandle;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  while (*written < count) {
    DWORD n = 0;
    if (!WriteFile(h, in + *written, count - *written, &n, nullptr)) {
      const DWORD err = GetLastError();
      // A full disk is a short count, as DOS reports it, not an error.
      if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) break;
      // A handle open for reading only: the invalid handle, as on Linux.
      if (err == ERROR_ACCESS_DENIED) return kDosInvalidHandle;
      return DosErrorFromWindows(err, Op::kWrite);
    }
    if (n == 0) break;
    *written += n;
  }
  return kDosOk;
}

uint16_t DosSeek(DosHandle handle, int64_t offset, int whence, uint32_t* position) {
  *position = 0;
  const HANDLE h = Slot(handle);
  if (h == nullptr) return kDosInvalidHandle;
  if (whence < 0 || whence > 2) return kDosInvalidFunction;
  static const DWORD kMethod[3] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance, at;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(h, distance, &at, kMethod[whence])) return LastError();
  *position = ClampSize(static_cast<uint64_t>(at.QuadPart));
  return kDosOk;
}

uint16_t DosFileLength(DosHandle handle, uint32_t* length) {
  *length = 0;
  const HANDLE h = Slot(handle);
  if (h == nullptr) return kDosInvalidHandle;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return LastError();
  *length = ClampSize(static_cast<uint64_t>(size.QuadPart));
  return kDosOk;
}

uint16_t DosClose(DosHandle handle) {
  const HANDLE h = Slot(handle);
  if (h == nullptr) return kDosInvalidHandle;
  handles[handle] = nullptr;  // released even when the close reports an error; never retried
  if (!CloseHandle(h)) return LastError();
  return kDosOk;
}

uint16_t DosDelete(const std::string& path) {
  std::wstring wide;
  if (!WidePath(path, &wide)) return kDosPathNotFound;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return kDosAccessDenied;
  }
  if (!DeleteFileW(wide.c_str())) return LastError();
  return kDosOk;
}

// F402: one atomic replace of the directory entry, written through before it reports success. A
// target that another program holds open cannot be replaced on Windows (access denied; F409).
uint16_t DosRename(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  if (!WidePath(from, &wide_from) || !WidePath(to, &wide_to)) return kDosPathNotFound;
  if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastError();
  }
  return kDosOk;
}

bool DosSameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::string* names[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    std::wstring wide;
    if (!WidePath(*names[i], &wide)) return false;
    const HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info[i]);
    CloseHandle(h);
    if (!ok) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

uint16_t DosFindFirst(const std::string& pattern, uint8_t attributes, DosSearch* search) {
  *search = DosSearch();
  const std::string cut = HostText(pattern);
  const size_t name_start = paths::NameStart(cut);
  const std::string dir_part = cut.substr(0, name_start);
  std::string name_pattern = cut.substr(name_start);
  if (name_pattern == "*.*") name_pattern = "*";  // DOS: every name, with or without a dot
  bool ok = false;
  const std::wstring wide_dir = WideFromUtf8(dir_part, &ok);
  if (!ok) return kDosPathNotFound;
  // Every entry of the directory; the DOS pattern is matched here, by the same rules as on Linux,
  // not by the system's own wildcards (which also match short names).
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileExW((wide_dir + L"*").c_str(), FindExInfoBasic, &data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES) return kDosNoMoreFiles;
    if (err == ERROR_DIRECTORY) return kDosPathNotFound;
    return DosErrorFromWindows(err, Op::kOther);
  }
  std::vector<DosFound> found;
  do {
    const std::string name = Utf8FromWide(data.cFileName);
    if (name.empty() || name == "." || name == "..") continue;
    if (!MatchPattern(name_pattern, name)) continue;
    const bool hidden = IsHidden(name, data.dwFileAttributes);
    if (hidden && !(attributes & kAttrHidden)) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) continue;
    uint8_t attr = hidden ? kAttrHidden : 0;
    const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory) {
      if (!(attributes & kAttrDirectory)) continue;
      attr |= kAttrDirectory;
    } else {
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
          !LinkTargetIsFile(wide_dir + data.cFileName)) {
        continue;
      }
      attr |= kAttrArchive;
    }
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    found.push_back({name, attr, directory ? 0 : ClampSize(size)});
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return StartSearchResults(found, search);
}

void SetDosReadHook(DosReadHook hook) {
  read_hook = hook;
}

// F403: the current directory with its drive letter, as the system spells it.
std::string DosCurrentDirectory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::string();
  std::wstring buffer(n, L'\0');
  const DWORD written = GetCurrentDirectoryW(n, buffer.data());
  if (written == 0 || written >= n) return std::string();
  buffer.resize(written);
  return Utf8FromWide(buffer);
}

}  // namespace pc
