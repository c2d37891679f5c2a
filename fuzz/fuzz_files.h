// SPDX-License-Identifier: GPL-3.0-or-later
// Scratch files of the fuzz targets: one private directory under /tmp per process, removed at
// exit, and whole-file writes that stop the run when the host refuses them.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& ScratchDirectory() {
  static const std::string dir = [] {
    char templ[] = "/tmp/dosgfx-fuzz-XXXXXX";
    if (mkdtemp(templ) == nullptr) abort();
    return std::string(templ);
  }();
  static const bool removed_at_exit = atexit([] {
                                        std::error_code ec;
                                        std::filesystem::remove_all(ScratchDirectory(), ec);
                                      }) == 0;
  (void)removed_at_exit;
  return dir;
}

inline void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) abort();
  if (std::fclose(f) != 0) abort();
}

}  // namespace fuzz
