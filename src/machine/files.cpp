// SPDX-License-Identifier: GPL-3.0-or-later
// File, directory and command-line services of both programs, over the stand-in PC's DOS services:
// byte and text files with the pending I/O result, the fatal-error switch of the converter.
#include "machine/files.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "pc/dos_files.h"
#include "pc/path_status.h"
#include "pc/runtime.h"

namespace machine {

// Turns the pc layer's DOS calls into operations on file variables that share one pending error,
// held in `Files`. Opens, transfers, position calls, renames, deletes and plain closes do nothing
// while an error is pending, so a caller can run several in a row and take the first failure at
// the end with TakeIoResult. Files opened for reading go through a block whose counters must stay
// in step with the system's file position; files opened for writing bypass it. Directory searches,
// SameFile and TestWriteAccess answer directly and leave the pending error alone.
static_assert(kMaxPath == pc::kMaxPath);
// Attributes and error codes pass between the layers as plain numbers, without conversion, so each
// pair must be equal for callers' comparisons to hold.
static_assert(kAttrArchive == pc::kAttrArchive && kAttrHidden == pc::kAttrHidden &&
              kAttrDirectory == pc::kAttrDirectory && kAttrReadOnly == pc::kAttrReadOnly &&
              kAttrSystem == pc::kAttrSystem && kAttrVolume == pc::kAttrVolume);
static_assert(kFileNotFound == pc::kDosFileNotFound && kPathNotFound == pc::kDosPathNotFound &&
              kAccessDenied == pc::kDosAccessDenied && kNoMoreFiles == pc::kDosNoMoreFiles &&
              kFileExists == pc::kDosFileExists);
static_assert(std::is_same_v<FileHandle, FileHandle> && kNoFileHandle == kNoFileHandle);

namespace {

// Recorded by Usable itself, not returned by a pc call.
constexpr uint16_t kFileNotOpen = 103;

// The state of the file services, in one record reset by assignment.
struct FileServicesState {
  uint16_t IoResult = 0;       // the pending I/O result
  bool FatalIoErrors = false;  // the converter's switch: a system error ends the program
};

FileServicesState Files;

bool Pending() {
  return Files.IoResult != 0;
}

// Keeps the first error until it is taken.
void Record(uint16_t code) {
  // After a failed open with code 2, a later failure with 5 is dropped and TakeIoResult still
  // gives 2.
  if (code != 0 && Files.IoResult == 0) Files.IoResult = code;
}

// An error the system reported for a read, write, set position, close or delete.
void RecordSystemError(uint16_t code) {
  if (code == 0) return;
  // Errors of opens, creates, renames and of the position and length queries go to Record instead,
  // so they stay pending even with the fatal switch on.
  if (Files.FatalIoErrors) pc::RunError(code);
  Record(code);
}

std::string CutName(const std::string& name) {
  return name.size() > pc::kMaxPath ? name.substr(0, pc::kMaxPath) : name;
}

// Clears the three fields together: a deferred error belongs to the bytes of this block and must
// not outlive them. HostPosition is left to the caller, since only a close or a seek changes it.
void DropBuffer(ByteFile& file) {
  file.BufferFill = 0;
  file.BufferPos = 0;
  file.DeferredError = 0;
}

void DropHandle(ByteFile& file) {
  if (file.Handle != kNoFileHandle) pc::DosClose(file.Handle);  // error ignored: reopening
  file.Handle = kNoFileHandle;
  DropBuffer(file);
  file.HostPosition = 0;
}

// F13: files open for reading are read ahead in blocks; counts and positions are unchanged.
// Reading through the block. Requests at least a block long go straight to the destination.
uint32_t ReadBuffered(ByteFile& file, uint8_t* destination, uint32_t count) {
  uint32_t delivered = 0;
  while (delivered < count) {
    // Bytes already read ahead go out first, which keeps the file's order. A request for 100 bytes
    // with 30 left in the block takes those 30, then comes round again for 70.
    if (file.BufferPos < file.BufferFill) {
      uint32_t k = file.BufferFill - file.BufferPos;
      if (k > count - delivered) k = count - delivered;
      std::memcpy(destination + delivered, file.Buffer + file.BufferPos, k);
      file.BufferPos += k;
      delivered += k;
      continue;
    }
    // Reached only when the block is used up and the caller still wants bytes. The error is
    // cleared before it is reported, so it is reported once and a later read asks the system
    // again.
    if (file.DeferredError != 0) {
      const uint16_t code = file.DeferredError;
      file.DeferredError = 0;
      RecordSystemError(code);
      break;
    }
    const uint32_t wanted = count - delivered;
    // The block must count as empty before a direct read. With BufferFill left at 4096, a direct
    // read of 8192 bytes from position 4096 would put HostPosition at 12288, and SetPosition(9000)
    // would take the old block for bytes 8192 to 12288 and deliver stale data.
    file.BufferFill = 0;
    file.BufferPos = 0;
    uint32_t n = 0;
    // One system call settles a long request, even if it comes back short. For 10000 bytes with 96
    // left in the block, 96 are copied and the other 9904 are read straight to destination + 96.
    if (wanted >= sizeof(file.Buffer)) {
      const uint16_t code = pc::DosRead(file.Handle, destination + delivered, wanted, &n);
      file.HostPosition += n;
      delivered += n;
      RecordSystemError(code);
      break;
    }
    // A short request still reads a whole block: asking for 10 bytes reads up to 4096, and the
    // next turn of the loop copies 10 of them.
    const uint16_t code = pc::DosRead(file.Handle, file.Buffer, sizeof(file.Buffer), &n);
    file.HostPosition += n;
    file.BufferFill = n;
    if (code != 0) {
      if (n == 0) {
        RecordSystemError(code);
        break;
      }
      // Some bytes arrived before the error, so they are delivered first and the error waits until
      // a read needs more than they hold.
      file.DeferredError = code;
    }
    if (n == 0) break;  // end of file
  }
  return delivered;
}

// Binds `file` to `name` and opens it with `open`; a failure leaves it closed. True when opened.
template <typename OpenFn>
bool OpenByteFile(ByteFile& file, const std::string& name, bool writing, OpenFn open) {
  // Tested before DropHandle, so a pending error leaves the file that `file` already had open
  // untouched.
  if (Pending()) return false;
  DropHandle(file);
  file.Name = CutName(name);
  file.Writing = writing;
  // The handle goes into `file` only after success, so after a failed open Usable sees a closed
  // file.
  FileHandle handle = kNoFileHandle;
  const uint16_t code = open(file.Name, &handle);
  if (code != 0) {
    Record(code);
    return false;
  }
  file.Handle = handle;
  return true;
}

// True when the operation may go ahead: no result pending and the file open (else error 103).
bool Usable(FileHandle handle) {
  // The pending error is tested first: a read after a failed open keeps the open's error instead
  // of recording 103 over it.
  if (Pending()) return false;
  if (handle == kNoFileHandle) {
    Record(kFileNotOpen);
    return false;
  }
  return true;
}

// Refills the text buffer from the file; at the end or on an error the host end is reached.
void FillText(TextFile& file) {
  file.BufferPos = 0;
  file.BufferFill = 0;
  // Once set, HostEnd holds until OpenText clears it, so no further read is tried after the end or
  // an error.
  if (file.HostEnd) return;
  const uint32_t room = file.Limit - file.Consumed;
  if (room == 0) {
    file.HostEnd = true;
    return;
  }
  // The limit shortens the last read. With Limit 5000 the reads ask for 4096 and then 904 bytes,
  // and the third call finds no room and ends the text.
  const uint32_t wanted = room < sizeof(file.Buffer) ? room : sizeof(file.Buffer);
  uint32_t delivered = 0;
  const uint16_t code = pc::DosRead(file.Handle, file.Buffer, wanted, &delivered);
  file.BufferFill = delivered;
  file.Consumed += delivered;
  if (code != 0) {
    file.HostEnd = true;
    RecordSystemError(code);
  } else if (delivered == 0) {
    file.HostEnd = true;
  }
}

}  // namespace

std::string IoErrorText(uint16_t code) {
  switch (code) {
    case pc::kDosInvalidFunction:
      return "Invalid function";
    case pc::kDosFileNotFound:
      return "No such file or directory";
    case pc::kDosPathNotFound:
      return "Path not found";
    case pc::kDosTooManyOpenFiles:
      return "Too many open files";
    case pc::kDosAccessDenied:
      return "Permission denied";
    case pc::kDosInvalidHandle:
      return "Invalid handle";
    case pc::kDosInvalidAccess:
      return "Invalid access";
    case pc::kDosSeekError:
      return "Seek error";
    case pc::kDosWriteFault:
      return "Write fault";
    case pc::kDosReadFault:
      return "Read fault";
    case pc::kDosGeneralFailure:
      return "General failure";
    case pc::kDosFileExists:
      return "File exists";
    case kFileNotOpen:
      return "File not open";
    default:
      // Codes without a text of their own still show their number: 18 gives "error 18".
      return "error " + std::to_string(code);
  }
}

void StartFiles() {
  // Only the shared state is reset; files that are open stay open in their own variables.
  Files = FileServicesState{};
}

void DiscardIoResult() {
  Files.IoResult = 0;
}

uint16_t TakeIoResult() {
  const uint16_t code = Files.IoResult;
  Files.IoResult = 0;
  return code;
}

void SetFatalIoErrors(bool on) {
  Files.FatalIoErrors = on;
}

bool OpenForReading(ByteFile& file, const std::string& name) {
  return OpenByteFile(file, name, false, [](const std::string& path, FileHandle* handle) {
    return pc::DosOpen(path, false, handle);
  });
}

// Follows the steps of OpenByteFile without calling it, because that function cuts the name to
// kMaxPath.
bool OpenHostFileForReading(ByteFile& file, const std::string& host_path) {
  if (Pending()) return false;
  DropHandle(file);
  file.Name = host_path;
  file.Writing = false;
  FileHandle handle = kNoFileHandle;
  const uint16_t code = pc::HostOpenForReading(host_path, &handle);
  if (code != 0) {
    Record(code);
    return false;
  }
  file.Handle = handle;
  return true;
}

bool CreateForWriting(ByteFile& file, const std::string& name) {
  return OpenByteFile(file, name, true, [](const std::string& path, FileHandle* handle) {
    return pc::DosCreate(path, handle);
  });
}

bool CreateNewForWriting(ByteFile& file, const std::string& name) {
  return OpenByteFile(file, name, true, [](const std::string& path, FileHandle* handle) {
    return pc::DosCreateNew(path, handle);
  });
}

uint32_t ReadBytes(ByteFile& file, void* destination, uint32_t count) {
  if (!Usable(file.Handle)) return 0;
  // Only files opened for reading use the block. In a file being written, WriteBytes moves the
  // system's position, and a block read ahead would no longer match it.
  if (!file.Writing) return ReadBuffered(file, static_cast<uint8_t*>(destination), count);
  uint32_t delivered = 0;
  RecordSystemError(pc::DosRead(file.Handle, destination, count, &delivered));
  return delivered;
}

uint32_t WriteBytes(ByteFile& file, const void* source, uint32_t count) {
  if (!Usable(file.Handle)) return 0;
  uint32_t written = 0;
  RecordSystemError(pc::DosWrite(file.Handle, source, count, &written));
  // A count below the one asked for, with code 0, leaves no error pending, so the caller must
  // compare the two.
  return written;
}

void SetPosition(ByteFile& file, uint32_t position) {
  if (!Usable(file.Handle)) return;
  if (!file.Writing) {
    // The block covers the file from block_start to HostPosition. With HostPosition 8192 and
    // BufferFill 4096 it starts at 4096: position 5000 only sets BufferPos to 904, while 4000
    // needs a seek. The end itself, 8192, is allowed and leaves the block used up.
    const uint32_t block_start = file.HostPosition - file.BufferFill;
    if (position >= block_start && position <= file.HostPosition) {
      file.BufferPos = position - block_start;  // inside the block: no system call
      return;
    }
    // The block is dropped before the seek, after which HostPosition alone is the position that
    // Position and the next read build on.
    DropBuffer(file);
  }
  uint32_t at = 0;
  const uint16_t code = pc::DosSeek(file.Handle, position, 0, &at);
  if (code == 0) file.HostPosition = at;
  RecordSystemError(code);
}

uint32_t Position(ByteFile& file) {
  if (!Usable(file.Handle)) return 0;
  // The system's position is at the end of the block, so the bytes not yet delivered are
  // subtracted: 4096 - (4096 - 10) gives 10 after a first read of 10 bytes.
  if (!file.Writing) return file.HostPosition - (file.BufferFill - file.BufferPos);
  uint32_t at = 0;
  Record(pc::DosSeek(file.Handle, 0, 1, &at));
  return at;
}

uint32_t Length(ByteFile& file) {
  if (!Usable(file.Handle)) return 0;
  uint32_t length = 0;
  Record(pc::DosFileLength(file.Handle, &length));
  return length;
}

bool AtEnd(ByteFile& file) {
  if (!Usable(file.Handle)) return true;
  if (!file.Writing) {
    // Undelivered bytes settle the question without a system call; otherwise the length is asked
    // for afresh each time.
    if (file.BufferPos < file.BufferFill) return false;
    uint32_t length = 0;
    const uint16_t code = pc::DosFileLength(file.Handle, &length);
    Record(code);
    // A failed query counts as the end, so a loop that reads until AtEnd stops.
    return code != 0 || file.HostPosition >= length;
  }
  uint32_t at = 0, length = 0;
  const uint16_t seek_code = pc::DosSeek(file.Handle, 0, 1, &at);
  const uint16_t length_code = pc::DosFileLength(file.Handle, &length);
  Record(seek_code != 0 ? seek_code : length_code);
  if (seek_code != 0 || length_code != 0) return true;
  return at >= length;
}

void CloseQuietly(ByteFile& file) {
  DiscardIoResult();  // a pending result would turn the close into nothing
  if (IsOpen(file)) Close(file);
  DiscardIoResult();
}

void Close(ByteFile& file) {
  if (!Usable(file.Handle)) return;
  const uint16_t code = pc::DosClose(file.Handle);
  // The handle is given up even when the close reports an error, so it is never closed twice.
  file.Handle = kNoFileHandle;
  DropBuffer(file);
  file.HostPosition = 0;
  RecordSystemError(code);
}

void Delete(const std::string& name) {
  if (Pending()) return;
  RecordSystemError(pc::DosDelete(CutName(name)));
}

void Rename(const std::string& from, const std::string& to) {
  if (Pending()) return;
  Record(pc::DosRename(CutName(from), CutName(to)));
}

bool SameFile(const std::string& a, const std::string& b) {
  return pc::DosSameFile(CutName(a), CutName(b));
}

bool IsOpen(const ByteFile& file) {
  return file.Handle != kNoFileHandle;
}

uint16_t TestWriteAccess(const std::string& name) {
  pc::DosHandle probe = pc::kNoHandle;
  const uint16_t code = pc::DosOpen(CutName(name), true, &probe);
  // Only a successful open has a handle to close, and the result of that close does not affect the
  // answer.
  if (code == 0) pc::DosClose(probe);  // opened only to test the access; nothing was written
  return code;
}

std::string HostPath(const std::string& name) {
  return pc::ResolvePath(name);
}

bool OpenText(TextFile& file, const std::string& name) {
  if (Pending()) return false;
  if (file.Handle != kNoFileHandle) pc::DosClose(file.Handle);  // error ignored: reopening
  file.Handle = kNoFileHandle;
  file.Name = CutName(name);
  file.BufferFill = 0;
  file.BufferPos = 0;
  file.HostEnd = false;
  file.Consumed = 0;
  // Each open lifts the limit, so LimitText has to be called after OpenText.
  file.Limit = UINT32_MAX;
  FileHandle handle = kNoFileHandle;
  const uint16_t code = pc::DosOpen(file.Name, false, &handle);
  if (code != 0) {
    Record(code);
    return false;
  }
  file.Handle = handle;
  return true;
}

void ReadLine(TextFile& file, std::string& line) {
  line.clear();
  if (!Usable(file.Handle)) return;
  // One character more than a line holds is kept, so that the CR of a CR LF right after the 255th
  // character is still recognised; what lies beyond is skipped up to the LF.
  constexpr size_t kKept = kMaxLineLength + 1;
  // Set when characters were dropped; the last one kept is then not the end of the line, and a CR
  // there is no line ending.
  bool skipped = false;
  while (true) {
    if (file.BufferPos >= file.BufferFill) {
      FillText(file);
      if (file.BufferFill == 0) break;  // end of file: the last line had no end
    }
    const char* begin = file.Buffer + file.BufferPos;
    const char* end = file.Buffer + file.BufferFill;
    const char* p = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    if (p == nullptr) p = end;
    // Shrinks as the pieces of a line that spans several blocks are joined. At 0 nothing more is
    // kept, but the search for the LF goes on, so the next call starts on a new line.
    const size_t room = kKept - line.size();
    const size_t length = static_cast<size_t>(p - begin);
    line.append(begin, length < room ? length : room);
    if (length > room) skipped = true;
    file.BufferPos = static_cast<uint32_t>(p - file.Buffer);
    if (p < end) {
      ++file.BufferPos;  // the LF
      break;
    }
  }
  // Tested after the whole line is joined, so a CR that ends one block with its LF opening the
  // next is still removed. For 255 characters and CR LF, 256 are kept and the CR goes, leaving
  // 255.
  if (!skipped && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
}

void LimitText(TextFile& file, uint32_t bytes) {
  // Takes effect at the next refill; bytes already in the buffer are still delivered, so set it
  // before the first read.
  file.Limit = bytes;
}

bool TextAtEnd(TextFile& file) {
  if (!Usable(file.Handle)) return true;
  if (file.BufferPos < file.BufferFill) return false;
  // The end shows only by trying to read, so this may fill the buffer for the next ReadLine.
  // Callers test it before each line, because ReadLine gives an empty line both for a blank line
  // and at the end.
  FillText(file);
  return file.BufferFill == 0;
}

void CloseTextQuietly(TextFile& file) {
  DiscardIoResult();
  if (file.Handle != kNoFileHandle) CloseText(file);
  DiscardIoResult();
}

void CloseText(TextFile& file) {
  if (!Usable(file.Handle)) return;
  const uint16_t code = pc::DosClose(file.Handle);
  file.Handle = kNoFileHandle;
  RecordSystemError(code);
}

// Defined here, where pc::DosSearch is a complete type, as the unique_ptr needs in order to delete
// it; the header only declares it.
SearchRecord::SearchRecord() = default;
SearchRecord::~SearchRecord() = default;
SearchRecord::SearchRecord(SearchRecord&&) noexcept = default;
SearchRecord& SearchRecord::operator=(SearchRecord&&) noexcept = default;

uint16_t FindFirst(const std::string& pattern, uint8_t attributes, SearchRecord& record) {
  // A record used before keeps its search object, and the new search starts in it.
  if (!record.Dos) record.Dos = std::make_unique<pc::DosSearch>();
  const uint16_t code = pc::DosFindFirst(pattern, attributes, record.Dos.get());
  record.Name = code == 0 ? record.Dos->Name : std::string();
  return code;
}

uint16_t FindNext(SearchRecord& record) {
  // A record that never started a search, or was moved from, reports that there are no more files.
  if (!record.Dos) {
    record.Name.clear();
    return pc::kDosNoMoreFiles;
  }
  const uint16_t code = pc::DosFindNext(record.Dos.get());
  record.Name = code == 0 ? record.Dos->Name : std::string();
  return code;
}

std::string CurrentDirectory() {
  return pc::DosCurrentDirectory();
}

int ParamCount() {
  return pc::ParamCount();
}

std::string ParamStr(int index) {
  if (index < 0 || index > pc::ParamCount()) return std::string();
  return pc::ParamStr(index);
}

bool FileExists(const std::string& path) {
  // Too long a path is refused rather than cut, since the cut name could be that of another file.
  // A wildcard would make the search below succeed on any match.
  if (path.empty() || path.size() > pc::kMaxPath || path.find_first_of("*?") != std::string::npos) {
    return false;
  }
  pc::DosSearch search;
  return pc::DosFindFirst(path, pc::kAttrArchive | pc::kAttrHidden, &search) == 0;
}

bool NamesNonDirectory(const std::string& path) {
  return pc::HostPathKind(path) == pc::PathKind::NotDirectory;
}

std::string ReachableDirectory(const std::string& directory) {
  return pc::ReachableDirectory(directory);
}

void WriteLine(const std::string& text) {
  // Written by length, so a zero byte in the text does not end the line early.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fwrite("\r\n", 1, 2, stdout);
}

void WriteErrorLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace machine
