// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's clean-up helper on Windows console events. Ctrl+C, Ctrl+Break, closing the
// console window, log-off and shut-down call the handler on a thread of their own; it removes the
// registered file and hands the event on, so that the system ends the process as it would have.
// A lock that HoldInterrupts takes keeps the handler out while a file is created and registered,
// or renamed and forgotten. The file services open every file with delete sharing, so the file
// can be removed while the converter still holds it open.
#include <windows.h>

#include <string>

#include "converter/interrupt_cleanup.h"

namespace converter {
namespace {

constexpr DWORD kPathRoom = 32768;  // the longest path the wide system calls take

wchar_t registered_path[kPathRoom];
bool armed = false;
bool installed = false;
bool holding = false;
SRWLOCK lock = SRWLOCK_INIT;

// F404: every console event that ends the process removes the file first.
BOOL WINAPI OnConsoleEvent(DWORD) {
  AcquireSRWLockExclusive(&lock);
  if (armed) {
    armed = false;
    DeleteFileW(registered_path);
  }
  ReleaseSRWLockExclusive(&lock);
  return FALSE;  // the next handler (in the end the system's) ends the process
}

}  // namespace

bool RemoveOnInterrupt(const std::string& host_path) {
  const int size = static_cast<int>(host_path.size());
  const int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host_path.data(), size, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host_path.data(), size, wide.data(), n);
  wchar_t absolute[kPathRoom];
  const DWORD length = GetFullPathNameW(wide.c_str(), kPathRoom, absolute, nullptr);
  if (length == 0 || length >= kPathRoom) return false;

  const bool take = !holding;  // while held, this thread has the lock already
  if (take) AcquireSRWLockExclusive(&lock);
  lstrcpynW(registered_path, absolute, kPathRoom);
  armed = true;
  if (!installed) installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  if (take) ReleaseSRWLockExclusive(&lock);
  return true;
}

void ForgetOnInterrupt() {
  const bool take = !holding;
  if (take) AcquireSRWLockExclusive(&lock);
  armed = false;
  registered_path[0] = L'\0';
  if (installed) {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    installed = false;
  }
  if (take) ReleaseSRWLockExclusive(&lock);
}

void HoldInterrupts() {
  if (holding) return;
  AcquireSRWLockExclusive(&lock);
  holding = true;
}

void ReleaseInterrupts() {
  if (!holding) return;
  holding = false;
  ReleaseSRWLockExclusive(&lock);
}

}  // namespace converter
