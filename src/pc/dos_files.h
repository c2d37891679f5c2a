// SPDX-License-Identifier: GPL-3.0-or-later
// DOS file and directory services of the stand-in PC, on host files. Paths use '/' and are cut to
// 255 characters; every component of a path is resolved as DOS would find it on a case-insensitive
// disk: the exact name first, else the first case-insensitive match in case-insensitive ASCII
// order. The directory search yields regular, non-hidden files only (hidden: the name starts with
// "."), matches "*" and "?" case-insensitively against the whole name, and returns names in
// case-insensitive ASCII order (A-Z folded to a-z), ties in byte order. Only regular files are
// opened; a directory, FIFO or device is refused with access denied. Every operation returns a DOS
// error number, 0 for success.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

constexpr size_t kMaxPath = 255;

// DOS error numbers that these services return.
enum DosError : uint16_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccess = 12,
  kDosNoMoreFiles = 18,
  kDosSeekError = 25,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosFileExists = 80,
};

// Directory-entry attributes.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

using DosHandle = int;
constexpr DosHandle kNoHandle = -1;

// The host path that a DOS path names (cut to 255 characters, components resolved as above; a
// component that matches nothing is kept as written).
std::string ResolvePath(const std::string& dos_path);

// Where the last component of a path begins (paths::NameStart): after the last separator ('/' on
// Linux; '/', '\\' or a drive's colon on Windows), 0 when there is none.
size_t FileNameStart(const std::string& path);

uint16_t DosOpen(const std::string& path, bool write, DosHandle* handle);  // at byte 0
uint16_t DosCreate(const std::string& path, DosHandle* handle);            // new or emptied
uint16_t DosCreateNew(const std::string& path, DosHandle* handle);         // fails if it exists
// A host path opened for reading as it is spelled (no name resolution, no cut): the toolkit's
// inputs. Regular files only, as DosOpen.
uint16_t HostOpenForReading(const std::string& host_path, DosHandle* handle);
// Lets the installed host look at its events first (pc::BetweenReads), then reads.
uint16_t DosRead(DosHandle handle, void* destination, uint32_t count, uint32_t* delivered);
uint16_t DosWrite(DosHandle handle, const void* source, uint32_t count, uint32_t* written);
// whence: 0 from the start, 1 from the current position, 2 from the end.
uint16_t DosSeek(DosHandle handle, int64_t offset, int whence, uint32_t* position);
uint16_t DosFileLength(DosHandle handle, uint32_t* length);
uint16_t DosClose(DosHandle handle);
uint16_t DosDelete(const std::string& path);
uint16_t DosRename(const std::string& from, const std::string& to);
// True when both paths exist and name the same file (device and inode).
bool DosSameFile(const std::string& a, const std::string& b);

// A directory search in progress (interrupt 0x21 functions 0x4E and 0x4F). The first call lists
// every match at once; regular files always, hidden ones only when the mask has kAttrHidden,
// directories only when it has kAttrDirectory. "*.*" matches every name.
struct DosSearch {
  std::vector<std::string> Matches;    // names found by the first call, in search order
  std::vector<uint8_t> AttributeList;  // per match
  std::vector<uint32_t> Sizes;         // per match, in bytes (clamped to 32 bits)
  size_t Next = 0;
  std::string Name;  // the name of the current match, without directory
  uint8_t Attributes = 0;
  uint32_t Size = 0;
};
uint16_t DosFindFirst(const std::string& pattern, uint8_t attributes, DosSearch* search);
uint16_t DosFindNext(DosSearch* search);

// Many lookups in few directories (the toolkit's commands over thousands of files): with listings
// kept, each directory is read once, and every case-insensitive lookup and every search in it is
// answered from that listing, so that a command's lookups take time in proportion to the files,
// not to their square. Only for a caller that does not change the directories meanwhile. Off by
// default, as the viewer runs: a directory is read afresh at each lookup and search, as DOS does.
// Turning it either way forgets what was kept.
void KeepDirectoryListings(bool on);

// Test hook: called after every host read that DosRead makes, with the handle and the bytes that
// read delivered (0 at the end of the file), so that a test can change a file between two reads as
// another program may. nullptr (the default) for none.
using DosReadHook = void (*)(DosHandle handle, uint32_t delivered);
void SetDosReadHook(DosReadHook hook);

// The current directory as the absolute host path.
std::string DosCurrentDirectory();

}  // namespace pc
