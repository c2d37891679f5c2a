// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's inputs (pictures, palette files, sidecars) read with bounds: only regular files,
// opened by the path as given (never cut, never another file's name), and never more bytes than
// the caller allows, so that a device, a FIFO or a huge file is refused at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace machine {
struct ByteFile;
}

namespace toolkit {

class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path`. False with the reason ("is a directory", "is not a regular file", "cannot be
  // read: No such file or directory") when it is not a regular file that can be read.
  bool Open(const std::string& path, std::string* reason);
  // The file's length when it was opened (4 GiB - 1 for anything longer).
  uint64_t Length() const { return length_; }
  // Up to `count` bytes into `destination`; fewer at the end of the file. After a read error it
  // delivers nothing more and Failed() gives the reason.
  size_t Read(uint8_t* destination, size_t count);
  bool Failed(std::string* reason) const;

 private:
  std::unique_ptr<machine::ByteFile> file_;
  uint64_t length_ = 0;
  std::string error_;
};

// The whole file `path`, refused without reading it when it is longer than `limit` bytes
// ("is 1,073,741,824 bytes, more than WHAT can be"). False with the reason.
bool ReadBoundedFile(const std::string& path, uint64_t limit, const char* what, std::string* bytes,
                     std::string* reason);

}  // namespace toolkit
