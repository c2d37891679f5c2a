// SPDX-License-Identifier: GPL-3.0-or-later
// Bounded input files through the file services' host-path open (regular files only, so no open
// can block on a FIFO or read a device).
#include "toolkit/input_file.h"

#include <sys/stat.h>

#include <algorithm>

#include "machine/files.h"
#include "toolkit/cli.h"

namespace toolkit {

InputFile::InputFile() : file_(new machine::ByteFile()) {}

InputFile::~InputFile() {
  machine::CloseQuietly(*file_);
}

bool InputFile::Open(const std::string& path, std::string* reason) {
  machine::DiscardIoResult();
  if (!machine::OpenHostFileForReading(*file_, path)) {
    const uint16_t code = machine::TakeIoResult();
    struct stat st;
    if (code == machine::kAccessDenied && stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        *reason = "is a directory";
        return false;
      }
      if (!S_ISREG(st.st_mode)) {
        *reason = "is not a regular file";
        return false;
      }
    }
    *reason = "cannot be read: " + machine::IoErrorText(code);
    return false;
  }
  length_ = machine::Length(*file_);
  const uint16_t code = machine::TakeIoResult();
  if (code != 0) {
    *reason = "cannot be read: " + machine::IoErrorText(code);
    machine::CloseQuietly(*file_);
    return false;
  }
  return true;
}

size_t InputFile::Read(uint8_t* destination, size_t count) {
  if (!error_.empty() || !machine::IsOpen(*file_)) return 0;
  size_t delivered = 0;
  while (delivered < count) {
    const uint32_t step = static_cast<uint32_t>(std::min<size_t>(count - delivered, 1u << 20));
    const uint32_t got = machine::ReadBytes(*file_, destination + delivered, step);
    delivered += got;
    const uint16_t code = machine::TakeIoResult();
    if (code != 0) {
      error_ = "cannot be read: " + machine::IoErrorText(code);
      break;
    }
    if (got < step) break;  // the end of the file
  }
  return delivered;
}

bool InputFile::Failed(std::string* reason) const {
  if (error_.empty()) return false;
  if (reason) *reason = error_;
  return true;
}

bool ReadBoundedFile(const std::string& path, uint64_t limit, const char* what, std::string* bytes,
                     std::string* reason) {
  InputFile file;
  if (!file.Open(path, reason)) return false;
  if (file.Length() > limit) {
    *reason = "is " + GroupedNumber(file.Length()) + " bytes, more than " + what + " can be";
    return false;
  }
  // A file that grows while it is read is read as long as it was when opened.
  bytes->assign(static_cast<size_t>(file.Length()), '\0');
  const size_t got = file.Read(reinterpret_cast<uint8_t*>(bytes->data()), bytes->size());
  if (file.Failed(reason)) return false;
  bytes->resize(got);
  return true;
}

}  // namespace toolkit
