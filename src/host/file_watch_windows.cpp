// SPDX-License-Identifier: GPL-3.0-or-later
// The --watch thread on Windows: ReadDirectoryChangesW, overlapped, on the viewed and the current
// directory, and an event that wakes it for new names to watch or the end; it waits with no
// time-out unless a burst is open.
#include <windows.h>

#include <thread>
#include <vector>

#include "host/file_watch.h"
#include "pc/wide_text.h"

namespace host {

namespace {

// File-name changes cover creating, deleting and renaming files; last-write and size changes both
// arrive as FILE_ACTION_MODIFIED. Directory names are left out of the filter, so making or
// renaming a subdirectory is not reported as such.
constexpr DWORD kFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// One directory's watch: its handle and the overlapped read in progress.
struct DirectoryWatch {
  // INVALID_HANDLE_VALUE here marks the watch as closed; Run leaves such a watch out of its wait.
  HANDLE Directory = INVALID_HANDLE_VALUE;
  HANDLE Done = nullptr;  // the overlapped read's event
  // While a read is pending the system writes to this structure and to Buffer, so neither may move
  // or be reused until the read has completed or its cancellation has been waited for.
  OVERLAPPED Read = {};
  alignas(DWORD) unsigned char Buffer[16384];
};

// Shared between the callers' threads and the watcher thread: callers go through Requests and
// Wake, while the directories are opened, read and closed on the thread alone.
struct Watcher {
  HANDLE Wake = nullptr;
  std::thread Thread;
  void (*Tell)() = nullptr;
  WatchRequests Requests;
  // The thread's own.
  WatchRules Rules;
  bool Armed = false;
  DirectoryWatch Viewed, Current;
  bool CurrentIsViewed = false;
};

Watcher watcher;

// Done is a manual-reset event, so it has to be cleared here, or the next wait would return at
// once for the read already handled.
bool StartRead(DirectoryWatch& watch) {
  ResetEvent(watch.Done);
  watch.Read = OVERLAPPED{};
  watch.Read.hEvent = watch.Done;
  return ReadDirectoryChangesW(watch.Directory, watch.Buffer, sizeof watch.Buffer, FALSE, kFilter,
                               nullptr, &watch.Read, nullptr) != 0;
}

// Cancelling only asks for the end of the read. The blocking GetOverlappedResult waits until the
// system has let go of Buffer and Read, and only then are the handles closed. Closing a closed
// watch does nothing.
void Close(DirectoryWatch& watch) {
  if (watch.Directory != INVALID_HANDLE_VALUE) {
    CancelIoEx(watch.Directory, &watch.Read);
    DWORD ignored;
    GetOverlappedResult(watch.Directory, &watch.Read, &ignored, TRUE);
    CloseHandle(watch.Directory);
  }
  if (watch.Done != nullptr) CloseHandle(watch.Done);
  watch.Directory = INVALID_HANDLE_VALUE;
  watch.Done = nullptr;
}

bool Open(DirectoryWatch& watch, const std::string& path) {
  bool ok = false;
  const std::wstring wide = pc::WideFromUtf8(path, &ok);
  if (!ok) return false;
  // Backup semantics are what lets CreateFileW open a directory. Sharing delete access lets other
  // programs rename or remove the directory while it is watched.
  watch.Directory = CreateFileW(
      wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  watch.Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (watch.Directory == INVALID_HANDLE_VALUE || watch.Done == nullptr || !StartRead(watch)) {
    Close(watch);
    return false;
  }
  return true;
}

// Compares volume and file index rather than path text, so "." and a full path to the same place
// are equal. A handle that is not open equals nothing.
bool SameDirectory(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE &&
         GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  bool ok = false;
  const std::wstring wide = pc::WideFromUtf8(directory + "\\*", &ok);
  if (!ok) return names;
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileW(wide.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(pc::Utf8FromWide(data.cFileName));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

// A new spec for the same directory keeps the reads running and only resets the rules. Otherwise
// both watches are opened before the names are listed, so that a file created in between is not
// missed.
void Arm(const WatchSpec& spec) {
  if (!watcher.Armed || spec.Directory != watcher.Rules.Spec().Directory) {
    Close(watcher.Viewed);
    Close(watcher.Current);
    Open(watcher.Viewed, spec.Directory);
    Open(watcher.Current, ".");
    watcher.CurrentIsViewed = SameDirectory(watcher.Viewed.Directory, watcher.Current.Directory);
    // One watch is enough for one directory; two would deliver each change twice.
    if (watcher.CurrentIsViewed) Close(watcher.Current);
    watcher.Armed = true;
  }
  watcher.Rules.Reset(spec, NamesIn(spec.Directory));
}

// The changes one read delivered; true when one of them matters. The read is started again.
bool TakeChanges(DirectoryWatch& watch, bool viewed) {
  DWORD bytes = 0;
  if (!GetOverlappedResult(watch.Directory, &watch.Read, &bytes, FALSE)) {
    StartRead(watch);
    return false;
  }
  bool matters = bytes == 0;  // the system's buffer overflowed: changes were lost
  for (DWORD at = 0; bytes != 0 && at < bytes;) {
    const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch.Buffer + at);
    // FileNameLength counts bytes and the name has no terminator: 20 bytes make a name of 10
    // characters.
    const std::string name =
        pc::Utf8FromWide(std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR)));
    Change change = Change::Written;
    bool known = true;
    switch (info->Action) {
      case FILE_ACTION_ADDED:
        change = Change::Added;
        break;
      case FILE_ACTION_REMOVED:
        change = Change::Removed;
        break;
      case FILE_ACTION_MODIFIED:
        change = Change::Written;
        break;
      case FILE_ACTION_RENAMED_OLD_NAME:
        change = Change::MovedOut;
        break;
      case FILE_ACTION_RENAMED_NEW_NAME:
        change = Change::MovedIn;
        break;
      default:
        known = false;
        break;
    }
    if (known && watcher.Rules.Matters(change, name, viewed)) matters = true;
    if (info->NextEntryOffset == 0) break;
    // NextEntryOffset is relative to the current record: with offsets 32 and then 0, records are
    // read at 0 and 32, and the loop ends.
    at += info->NextEntryOffset;
  }
  // Started only after the last record is parsed, because the new read fills the same buffer.
  // Changes made in the meantime are kept by the system for the open handle.
  StartRead(watch);
  return matters;
}

void Run() {
  Burst burst;
  for (;;) {
    WatchSpec spec;
    bool changed;
    if (!watcher.Requests.Take(&spec, &changed)) break;
    if (changed) Arm(spec);
    // Asleep until the system has something, unless a burst is open.
    const int wait_ms = burst.WaitMs(Burst::Clock::now());
    const DWORD timeout = wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms);
    // Wake stays at index 0 and the open watches follow without gaps. If only Current is open,
    // count is 2 and result 1 leads to watches[1], which is Current.
    HANDLE handles[3] = {watcher.Wake};
    DirectoryWatch* watches[3] = {nullptr};
    DWORD count = 1;
    for (DirectoryWatch* watch : {&watcher.Viewed, &watcher.Current}) {
      if (watch->Directory == INVALID_HANDLE_VALUE) continue;
      handles[count] = watch->Done;
      watches[count] = watch;
      ++count;
    }
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, timeout);
    // A wake-up or a time-out matches neither branch: the first is handled by Take at the top of
    // the loop, the second by the burst check below.
    if (result >= WAIT_OBJECT_0 + 1 && result < WAIT_OBJECT_0 + count) {
      DirectoryWatch* watch = watches[result - WAIT_OBJECT_0];
      if (TakeChanges(*watch, watch == &watcher.Viewed || watcher.CurrentIsViewed)) {
        burst.Add(Burst::Clock::now());
      }
    } else if (result == WAIT_FAILED) {
      break;
    }
    if (burst.Ended(Burst::Clock::now())) watcher.Tell();
  }
  Close(watcher.Viewed);
  Close(watcher.Current);
}

}  // namespace

bool StartFileWatch(void (*notify)(), std::string* error) {
  StopFileWatch();
  // Auto-reset: the wait that sees the signal also clears it, and a signal set before the thread
  // waits is kept.
  watcher.Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (watcher.Wake == nullptr) {
    *error = "no event for the watcher (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  watcher.Tell = notify;
  watcher.Requests.Clear();
  watcher.Armed = false;
  watcher.Rules = WatchRules{};
  watcher.Thread = std::thread(Run);
  return true;
}

void WatchFor(const WatchSpec& spec) {
  if (!watcher.Thread.joinable()) return;
  // The request is stored before the event is set, so that the woken thread finds it.
  watcher.Requests.Give(spec);
  SetEvent(watcher.Wake);
}

// Joins before closing Wake, which the thread may still be waiting on; the thread closes the
// directories itself as it leaves Run. It must not be called from the notify callback, which runs
// on the thread being joined. With nothing started it does nothing.
void StopFileWatch() {
  if (watcher.Thread.joinable()) {
    watcher.Requests.End();
    SetEvent(watcher.Wake);
    watcher.Thread.join();
  }
  if (watcher.Wake != nullptr) CloseHandle(watcher.Wake);
  watcher.Wake = nullptr;
}

}  // namespace host
