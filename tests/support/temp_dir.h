// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary directory for tests, removed with everything in it when the object goes away, and
// helpers to write byte fixtures into it and read files back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class TempDir {
 public:
  TempDir();  // a new empty directory under $TMPDIR (or /tmp)
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute path, without a trailing '/'.
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const;
  // Writes `bytes` to Path()/name (parent directories created), replacing any such file, and
  // returns the file's full path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string Write(const std::string& name, const std::string& bytes) const;
  // Makes the directory Path()/name (and its parents); returns its full path.
  std::string MakeDir(const std::string& name) const;
  // The bytes of Path()/name; empty when it cannot be read.
  std::vector<uint8_t> Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace test_support
