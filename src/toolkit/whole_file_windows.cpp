// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes of the toolkit on Windows: a new file of a random hidden name in the target's
// directory (created exclusively), written, closed and moved onto the target in one atomic
// replace. Ctrl+C, Ctrl+Break and the closing of the console remove the file in hand; a lock keeps
// that handler out while a name is handed over.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "paths/paths.h"
#include "toolkit/directory_steps.h"
#include "toolkit/whole_file.h"

namespace toolkit {

namespace {

constexpr size_t kPathRoom = 32768;
// The temporary files in hand (two while a pair is written), for the console handler.
wchar_t pending[2][kPathRoom];
bool has_pending[2] = {false, false};
SRWLOCK lock = SRWLOCK_INIT;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

// The system's text for an error, in UTF-8, without its final full stop and line end.
std::string Reason(const char* what, DWORD error_number) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error_number, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                           wide.back() == L' ')) {
    wide.pop_back();
  }
  std::string narrow;
  if (!wide.empty()) {
    const int size = static_cast<int>(wide.size());
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    narrow.assign(static_cast<size_t>(m > 0 ? m : 0), '\0');
    if (m > 0)
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, narrow.data(), m, nullptr, nullptr);
  }
  if (narrow.empty()) narrow = "error " + std::to_string(error_number);
  return std::string(what) + ": " + narrow;
}

// F408: console events that end the process remove the temporary file in hand.
BOOL WINAPI OnConsoleEvent(DWORD) {
  AcquireSRWLockExclusive(&lock);
  for (int slot = 0; slot < 2; ++slot) {
    if (has_pending[slot]) DeleteFileW(pending[slot]);
    has_pending[slot] = false;
  }
  ReleaseSRWLockExclusive(&lock);
  return FALSE;  // the system's handler ends the process
}

}  // namespace

void InstallTemporaryFileCleanup() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

namespace {

// Creates, writes and closes one temporary file beside `path`, kept in `slot` for the handler;
// *temporary is its name.
bool WriteTemporary(const std::string& path, const void* data, size_t size, int slot,
                    std::wstring* temporary, std::string* error) {
  const std::string directory = paths::DirectoryOf(path);
  std::random_device random;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD create_error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && create_error == ERROR_FILE_EXISTS; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".dosgfx-%08x", static_cast<unsigned>(random()));
    // F414: joined without a second separator, so that "\\R4.SCR" gives no share name.
    *temporary = Wide(paths::Join(directory, name));
    if (temporary->size() >= kPathRoom) {
      *error = "cannot write: the path is too long";
      return false;
    }
    // Held while the name is handed over, so the handler never sees half of it.
    AcquireSRWLockExclusive(&lock);
    file = CreateFileW(temporary->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    create_error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
      lstrcpynW(pending[slot], temporary->c_str(), kPathRoom);
      has_pending[slot] = true;
    }
    ReleaseSRWLockExclusive(&lock);
  }
  if (file == INVALID_HANDLE_VALUE) {
    *error = Reason("cannot create a file in its directory", create_error);
    return false;
  }
  bool ok = true;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (ok && size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) {
      ok = false;
      *error = Reason("write failed", GetLastError());
      break;
    }
    p += written;
    size -= written;
  }
  if (!CloseHandle(file) && ok) {
    ok = false;
    *error = Reason("write failed", GetLastError());
  }
  // The output is an ordinary file, like the other files of its directory.
  if (ok) SetFileAttributesW(temporary->c_str(), FILE_ATTRIBUTE_NORMAL);
  return ok;
}

// F402: one atomic replace, written through.
bool Replace(const std::wstring& temporary, const std::string& path, std::string* error) {
  if (MoveFileExW(temporary.c_str(), Wide(path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  *error = Reason("cannot replace it", GetLastError());
  return false;
}

// Drops `slot` from the handler's list, removing its file first when `remove`.
void Forget(int slot, const std::wstring& temporary, bool remove) {
  AcquireSRWLockExclusive(&lock);
  if (remove && has_pending[slot]) DeleteFileW(temporary.c_str());
  has_pending[slot] = false;
  ReleaseSRWLockExclusive(&lock);
}

// Pair writes into one directory take turns: the lock file is opened with no sharing, so a
// second holder waits until the first closes it, and it is deleted when closed (also when the
// process ends without closing it).
HANDLE TakePairLock(const std::string& directory, std::string* error) {
  const std::string name = paths::Join(directory, kPairLockName);  // F414: "\\" gives no share
  const std::wstring path = Wide(name);
  while (true) {
    const HANDLE lock =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) return lock;
    const DWORD code = GetLastError();
    // Held by another run, or being deleted by one that let go: wait a little and try again.
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) {
      *error = Reason(("cannot take the lock " + name).c_str(), code);
      return INVALID_HANDLE_VALUE;
    }
    // Denied with no such file there: the directory does not let us create it.
    if (code == ERROR_ACCESS_DENIED &&
        GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetLastError() == ERROR_FILE_NOT_FOUND) {
      *error = Reason(("cannot take the lock " + name).c_str(), code);
      return INVALID_HANDLE_VALUE;
    }
    Sleep(2);
  }
}

}  // namespace

std::string WhyNotReplaceable(const std::string& path) {
  // Opened for writing without writing, as the converter tests its output.
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return std::string();
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::string();
  return Reason("exists and cannot be replaced", code);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
  *error = WhyNotReplaceable(path);
  if (!error->empty()) return false;
  std::wstring temporary;
  bool ok = WriteTemporary(path, data, size, 0, &temporary, error);
  if (ok) {
    AcquireSRWLockExclusive(&lock);  // the rename and the forgetting are one step for the handler
    ok = Replace(temporary, path, error);
    if (!ok) DeleteFileW(temporary.c_str());
    has_pending[0] = false;
    ReleaseSRWLockExclusive(&lock);
    return ok;
  }
  Forget(0, temporary, true);
  return false;
}

bool WriteStandardOutput(const void* data, size_t size, std::string* error) {
  if ((size > 0 && std::fwrite(data, 1, size, stdout) != size) || std::fflush(stdout) != 0) {
    *error = std::string("write failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool KeepBackup(const std::string& path, std::string* error) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  const std::wstring backup = Wide(path + "~");
  const std::wstring link_name = Wide(paths::Join(
      paths::DirectoryOf(path), ".dosgfx-backup-" + std::to_string(GetCurrentProcessId())));
  DeleteFileW(link_name.c_str());
  // A hard link where the volume has them (NTFS), else a copy; then one atomic replace of an older
  // backup.
  if (!CreateHardLinkW(link_name.c_str(), wide.c_str(), nullptr) &&
      !CopyFileW(wide.c_str(), link_name.c_str(), TRUE)) {
    *error = Reason(("cannot keep it as " + path + "~").c_str(), GetLastError());
    return false;
  }
  if (!MoveFileExW(link_name.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *error = Reason(("cannot keep it as " + path + "~").c_str(), GetLastError());
    DeleteFileW(link_name.c_str());
    return false;
  }
  return true;
}

bool WriteWholeFilePair(const std::string& first_path, const void* first, size_t first_size,
                        const std::string& second_path, const void* second, size_t second_size,
                        std::string* failed_path, std::string* error) {
  for (const std::string* path : {&first_path, &second_path}) {
    *failed_path = *path;
    *error = WhyNotReplaceable(*path);
    if (!error->empty()) return false;
  }
  *failed_path = first_path;
  const HANDLE lock = TakePairLock(paths::DirectoryOf(first_path), error);
  if (lock == INVALID_HANDLE_VALUE) return false;
  std::wstring first_name, second_name;
  bool ok = WriteTemporary(first_path, first, first_size, 0, &first_name, error);
  if (ok) {
    *failed_path = second_path;
    ok = WriteTemporary(second_path, second, second_size, 1, &second_name, error);
  }
  if (ok) {
    // Both are complete: the two renames follow one another with nothing in between.
    *failed_path = first_path;
    ok = Replace(first_name, first_path, error);
    if (ok) {
      Forget(0, first_name, false);
      *failed_path = second_path;
      ok = Replace(second_name, second_path, error);
    }
  }
  Forget(0, first_name, !ok);
  Forget(1, second_name, !ok);
  CloseHandle(lock);
  return ok;
}

PathState DirectoryState(const std::string& path, std::string* why) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathState::Missing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathState::Directory;
  *why = "exists and is not a directory";
  return PathState::Blocked;
}

bool CreateOneDirectory(const std::string& path, std::string* why) {
  const std::wstring wide = Wide(path);
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *why = Reason("cannot create the directory", GetLastError());
    return false;
  }
  return true;
}

}  // namespace toolkit
