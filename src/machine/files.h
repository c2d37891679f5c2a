// SPDX-License-Identifier: GPL-3.0-or-later
// File, directory and command-line services of both programs: byte files and text files bound to a
// name, with the pending I/O result; directory search; current directory; command-line
// parameters; standard output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pc {
struct DosSearch;
}

namespace machine {

// F1: the longest path the services take; a longer name is cut to it, as DOS cuts it.
constexpr size_t kMaxPath = 255;

// Directory-entry attributes of the directory search.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// DOS error numbers that callers compare with.
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kFileExists = 80;

// The error number in plain English ("Permission denied", "No such file or directory", ...).
std::string IoErrorText(uint16_t code);

// A DOS file handle; kNoFileHandle while the file is closed.
using FileHandle = int;
constexpr FileHandle kNoFileHandle = -1;

// A byte file variable: closed, or open for reading or writing. A file open for reading is read
// ahead in blocks, so that small reads, end-of-file tests and short steps back cost no system
// call; positions and counts are those of the file, as without the block.
struct ByteFile {
  FileHandle Handle = kNoFileHandle;
  std::string Name;
  bool Writing = false;
  uint8_t Buffer[4096];
  uint32_t BufferFill = 0;     // bytes in Buffer
  uint32_t BufferPos = 0;      // the next byte to deliver
  uint32_t HostPosition = 0;   // file position of the end of Buffer
  uint16_t DeferredError = 0;  // a read error met while reading ahead, reported once the bytes
                               // before it have been delivered
};

// A text file variable, read line by line (lines end with CR LF or LF).
struct TextFile {
  FileHandle Handle = kNoFileHandle;
  std::string Name;
  char Buffer[4096];
  uint32_t BufferFill = 0;
  uint32_t BufferPos = 0;
  bool HostEnd = false;
  uint32_t Consumed = 0;        // bytes read from the file so far
  uint32_t Limit = UINT32_MAX;  // the text ends after this many bytes of the file (LimitText)
};

// The longest line that ReadLine delivers: a DOS string's 255 characters. The rest of a longer line
// is skipped, as a DOS read of a line into a string does (F104).
constexpr size_t kMaxLineLength = 255;

// Start state of the file services: no pending result, fatal I/O errors off.
void StartFiles();

// The pending I/O result: 0 when none. While it is not 0, the byte-file operations do nothing and
// deliver 0 bytes. Taking it returns it and clears it; a caller that only wants it gone discards
// it.
[[nodiscard]] uint16_t TakeIoResult();
void DiscardIoResult();

// In the converter, an error that the system reports for a read, write, set position, close or
// delete (not a short transfer) ends the program with the fatal run-time error report
// (pc::RunError). Off by default, as in the viewer.
void SetFatalIoErrors(bool on);

// The opens and creates are true when this call opened the file; otherwise its error is pending
// (or a result already pending kept it from trying).
[[nodiscard]] bool OpenForReading(ByteFile& file, const std::string& name);  // at byte 0
// A host path as it is spelled, neither resolved nor cut (the toolkit's inputs), at byte 0.
[[nodiscard]] bool OpenHostFileForReading(ByteFile& file, const std::string& host_path);
// A new file, or an existing one emptied.
[[nodiscard]] bool CreateForWriting(ByteFile& file, const std::string& name);
// Creates a new file that must not exist yet (for the converter's temporary output).
[[nodiscard]] bool CreateNewForWriting(ByteFile& file, const std::string& name);
[[nodiscard]] uint32_t ReadBytes(ByteFile& file, void* destination, uint32_t count);    // delivered
[[nodiscard]] uint32_t WriteBytes(ByteFile& file, const void* source, uint32_t count);  // written
void SetPosition(ByteFile& file, uint32_t position);
[[nodiscard]] uint32_t Position(ByteFile& file);
[[nodiscard]] uint32_t Length(ByteFile& file);
[[nodiscard]] bool AtEnd(ByteFile& file);
void Close(ByteFile& file);
// Closes the file if it is open, whatever result was pending; leaves no result pending, open or
// not.
void CloseQuietly(ByteFile& file);
void Delete(const std::string& name);
// Renames `from` to `to`, replacing `to` if it exists (one atomic step on the same directory).
void Rename(const std::string& from, const std::string& to);
// True when both names exist and are the same file (by identity, not by spelling).
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);
bool IsOpen(const ByteFile& file);
// Whether the existing file `name` may be opened for writing, tested by opening it and closing it
// again without writing: 0 when it may, kFileNotFound when there is no such file, else the error
// number (a write-protected file or a directory: kAccessDenied). Leaves no pending result.
[[nodiscard]] uint16_t TestWriteAccess(const std::string& name);
// The host path that `name` resolves to, as the operations above find it.
std::string HostPath(const std::string& name);

[[nodiscard]] bool OpenText(TextFile& file, const std::string& name);  // as the opens above
// The next line without its CR LF or LF, cut to kMaxLineLength characters; an empty line at the
// end of the file.
void ReadLine(TextFile& file, std::string& line);
// Makes the text end, as at the end of the file, after its first `bytes` bytes (from the open on),
// so that a reader's work is bounded whatever the file's size (F104).
void LimitText(TextFile& file, uint32_t bytes);
[[nodiscard]] bool TextAtEnd(TextFile& file);
void CloseText(TextFile& file);
// Closes the text file if it is open, whatever result was pending, and leaves none pending.
void CloseTextQuietly(TextFile& file);

// Directory search: 0 while there is a match, whose name is then in `Name`.
struct SearchRecord {
  SearchRecord();
  ~SearchRecord();
  SearchRecord(SearchRecord&&) noexcept;
  SearchRecord& operator=(SearchRecord&&) noexcept;
  std::string Name;
  std::unique_ptr<pc::DosSearch> Dos;  // the search in progress, made by FindFirst
};
[[nodiscard]] uint16_t FindFirst(const std::string& pattern, uint8_t attributes,
                                 SearchRecord& record);
[[nodiscard]] uint16_t FindNext(SearchRecord& record);

std::string CurrentDirectory();

// Command-line parameters, from 1; empty when absent.
int ParamCount();
std::string ParamStr(int index);

// Writes `text` to standard output as a line ended by CR LF.
void WriteLine(const std::string& text);
// Writes `text` to standard error as a line ended by LF.
void WriteErrorLine(const std::string& text);

// True when `path` names an ordinary file (resolved as a file name is on open; no wildcards).
bool FileExists(const std::string& path);
// True when `path` names something that is not a directory (a regular file, a FIFO, a device), by
// the host's own file status: the exact name first, else as a file name resolves on open. Unlike
// FileExists it sees files in a directory that may be searched but not listed, and paths longer
// than DOS paths.
bool NamesNonDirectory(const std::string& path);
// `directory`, or where its path is too long for the services to reach its files (and the host has
// one), a short path naming the same directory until the next call.
std::string ReachableDirectory(const std::string& directory);

}  // namespace machine
