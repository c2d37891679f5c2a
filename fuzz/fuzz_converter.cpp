// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as the converter's input file, converted in-process to OBR and to GRF. Whatever
// the bytes, the run must end with exit code 0 and exactly the input plus an output of the size
// that the BMP's header gives, with that width and height in its size bytes, or with exit code 1
// and nothing but the input.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "converter/converter.h"

namespace {

// A private working directory, made the current one; the converter's messages go to /dev/null.
const std::string& WorkDirectory() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_converter_XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    if (chdir(name) != 0) std::abort();
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) std::abort();
    close(null);
    return std::string(name);
  }();
  static const bool removed_at_exit = std::atexit([] {
                                        std::error_code ec;
                                        std::filesystem::remove_all(WorkDirectory(), ec);
                                      }) == 0;
  (void)removed_at_exit;
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  const int fd = open("IN.BMP", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

std::set<std::string> Names() {
  std::set<std::string> names;
  DIR* d = opendir(".");
  if (d == nullptr) std::abort();
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The picture size that the BMP's header states, as the converter must have taken it.
bool HeaderSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
  if (size < 26) return false;
  if (Le(data + 14, 4) == 12) {
    *width = Le(data + 18, 2);
    *height = Le(data + 20, 2);
  } else {
    const int32_t h = static_cast<int32_t>(Le(data + 22, 4));
    *width = Le(data + 18, 4);
    *height = static_cast<uint32_t>(h < 0 ? -static_cast<int64_t>(h) : h);
  }
  return *width >= 1 && *width <= 320 && *height >= 1 && *height <= 200;
}

void RunOnce(const uint8_t* data, size_t size, bool grf) {
  const char* argv_obr[] = {"converter", "IN.BMP"};
  const char* argv_grf[] = {"converter", "IN.BMP", "g"};
  const int code =
      grf ? converter::RunConverter(3, argv_grf) : converter::RunConverter(2, argv_obr);
  const std::string output = grf ? "IN.GRF" : "IN.OBR";
  const std::set<std::string> names = Names();
  if (code == 1) {
    if (names != std::set<std::string>{"IN.BMP"}) std::abort();
    return;
  }
  if (code != 0) std::abort();
  if (names != std::set<std::string>{"IN.BMP", output}) std::abort();
  uint32_t width = 0, height = 0;
  if (!HeaderSize(data, size, &width, &height)) std::abort();
  const uintmax_t expected = (grf ? 773u : 4u) + uintmax_t{width} * height;
  if (std::filesystem::file_size(output) != expected) std::abort();
  // The size bytes, big-endian: the width and height of the header, or for GRF each less one.
  uint8_t head[4];
  FILE* f = std::fopen(output.c_str(), "rb");
  if (f == nullptr || std::fread(head, 1, 4, f) != 4) std::abort();
  std::fclose(f);
  const uint32_t less = grf ? 1 : 0;
  if (uint32_t{head[0]} << 8 != ((width - less) & 0xFF00) || head[1] != ((width - less) & 0xFF) ||
      uint32_t{head[2]} << 8 != ((height - less) & 0xFF00) || head[3] != ((height - less) & 0xFF)) {
    std::abort();
  }
  unlink(output.c_str());
}

}  // namespace

// Every refused input writes its reason line to standard error: the target's standard error is
// closed (libFuzzer keeps its own output and the sanitizers' reports on a copy of it).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args(*argv, *argv + *argc);
  static char close_stderr[] = "-close_fd_mask=2";
  args.insert(args.begin() + 1, close_stderr);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WorkDirectory();
  WriteInput(data, size);
  RunOnce(data, size, false);
  RunOnce(data, size, true);
  return 0;
}
