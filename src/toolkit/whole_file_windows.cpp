// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes of the toolkit on Windows: a new file of a random hidden name in the target's
// directory (created exclusively), written, closed and moved onto the target in one atomic
// replace. Ctrl+C, Ctrl+Break and the closing of the console remove the file in hand; a lock keeps
// that handler out while a name is handed over.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <random>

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

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos)
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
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

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
  const std::wstring directory = Wide(DirectoryOf(path));
  std::random_device random;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD create_error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && create_error == ERROR_FILE_EXISTS; ++attempt) {
    wchar_t name[32];
    std::swprintf(name, 32, L"\\.dosgfx-%08x", static_cast<unsigned>(random()));
    *temporary = directory + name;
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

}  // namespace

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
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

bool WriteWholeFilePair(const std::string& first_path, const void* first, size_t first_size,
                        const std::string& second_path, const void* second, size_t second_size,
                        std::string* failed_path, std::string* error) {
  std::wstring first_name, second_name;
  *failed_path = first_path;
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
  return ok;
}

bool MakeDirectories(const std::string& path, std::string* error) {
  if (path.empty()) return true;
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    *error = "exists and is not a directory";
    return false;
  }
  const size_t last = path.find_last_not_of("/\\");
  const size_t slash =
      last == std::string::npos ? std::string::npos : path.find_last_of("/\\", last);
  if (slash != std::string::npos && slash > 0 && !(slash == 2 && path[1] == ':')) {
    if (!MakeDirectories(path.substr(0, slash), error)) return false;
  }
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *error = Reason("cannot create the directory", GetLastError());
    return false;
  }
  if (!IsDirectory(wide)) {
    *error = "exists and is not a directory";
    return false;
  }
  return true;
}

}  // namespace toolkit
