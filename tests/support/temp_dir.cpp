// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary directories and byte fixtures for tests.
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace test_support {

// Gives each object its own directory and treats every name passed to it as relative to that
// directory. The constructor settles path_ once, in canonical form. File joins names to it, and
// Write, MakeDir and Read all go through File. The destructor then removes the tree, so paths
// handed out are good only while the object lives.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  const std::filesystem::path parent = base != nullptr && *base != '\0'
                                           ? std::filesystem::path(base)
                                           : std::filesystem::temp_directory_path();
  // A new directory of a random name, created exclusively (as mkdtemp does, on every host).
  std::random_device random;
  // create_directory returns false both for a name already taken and for an error such as a
  // missing parent. Either way another name is tried, and only the hundredth failure throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "dosgfx-test-%08x", static_cast<unsigned>(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(parent / name, ec)) {
      // Forward slashes on every host, so that tests can join names with '/'.
      path_ = std::filesystem::canonical(parent / name).generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters in a destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path file = File(name);
  // A name like "out/a.png" needs "out" first, since ofstream creates no directories.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one test covers both steps.
  if (!out) throw std::runtime_error("cannot write fixture " + file.string());
  return file.string();
}

std::string TempDir::MakeDir(const std::string& name) const {
  std::filesystem::create_directories(File(name));
  return File(name);
}

std::vector<uint8_t> TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  // A missing file and an empty one give the same result here.
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
