// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary streams on Windows: a new file of a random name in the temporary directory, deleted
// by the system when it is closed.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "support/temporary_stream.h"

namespace test_support {

std::FILE* TemporaryStream() {
  std::random_device random;
  const std::filesystem::path directory = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[40];
    std::swprintf(name, 40, L"dosgfx-stream-%08x-%08x", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    // Only a new file, never one that another program made.
    const int fd = _wopen((directory / name).c_str(),
                          _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) continue;
    std::FILE* f = _fdopen(fd, "w+b");
    if (f != nullptr) return f;
    _close(fd);
  }
  return nullptr;
}

}  // namespace test_support
