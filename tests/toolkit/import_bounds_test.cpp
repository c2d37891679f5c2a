// SPDX-License-Identifier: GPL-3.0-or-later
// Import reads its inputs with bounds: only regular files, the type told from the first bytes,
// each picture's size checked from its header before it is decoded, a sidecar's size and count
// before its pictures are looked for. Each hostile input runs dosgfx in a child whose address
// space is limited, far below what reading the input whole would take, with an alarm against a
// hang: it must end by itself with its reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "toolkit/toolkit_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define DOSGFX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOSGFX_TEST_ASAN 1
#endif
#endif

namespace toolkit_test {
namespace {

// Enough for dosgfx and one picture of the largest legal size; a sanitizer's shadow memory
// needs the address space unlimited.
#ifndef DOSGFX_TEST_ASAN
constexpr rlim_t kAddressSpace = rlim_t{256} << 20;
#endif
constexpr unsigned kHangSeconds = 60;

struct Limited {
  bool Ended = false;  // by itself, not by the alarm or a signal
  int Code = -1;
  std::string Err;
};

Limited RunLimited(const std::string& cwd, const std::vector<std::string>& args) {
  const std::string err = cwd + "/.bounds.err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(99);
#ifndef DOSGFX_TEST_ASAN
    const struct rlimit limit = {kAddressSpace, kAddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(98);
#endif
    alarm(kHangSeconds);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
      _exit(97);
    }
    std::vector<const char*> argv = {"dosgfx"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(DOSGFX_BINARY_DIR "/dosgfx", const_cast<char* const*>(argv.data()));
    _exit(96);
  }
  int status = 0;
  Limited out;
  if (waitpid(pid, &status, 0) != pid) return out;
  out.Ended = WIFEXITED(status);
  out.Code = out.Ended ? WEXITSTATUS(status) : -1;
  out.Err = ReadText(err);
  return out;
}

// A PNG of w x h, all one grey: a few kilobytes that would decode to w x h x 4 bytes.
void WriteFlatPng(const std::string& path, uint32_t w, uint32_t h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  std::vector<png_byte> row(w, 128);
  for (uint32_t y = 0; y < h; ++y) png_write_row(p, row.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  std::fclose(f);
}

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string SidecarHead() {
  return R"({"format":"dosgfx-export","version":2,"source":"H.PCK","kind":"PCK",)"
         R"("palette":"vga-default","images":[)";
}

TEST(ImportBounds, HostileInputsAreRefusedWithoutBeingRead) {
  test_support::TempDir dir;
  dir.Write("paleta1.pal", JascPalette(PaletteValues()));
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  {
    // 1 GiB that is not a picture (sparse, so the disk holds nothing of it).
    const int fd = open(dir.File("big.png").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
    close(fd);
  }
  WriteFlatPng(dir.File("huge.png"), 4096, 4096);
  {
    // The huge picture 40 times over, in a sidecar of a few kilobytes.
    std::string text = SidecarHead();
    for (int i = 0; i < 40; ++i) {
      // (Appended piece by piece: GCC 12 at -O3 misreads a literal + temporary string.)
      text += i ? R"(,{"index":)" : R"({"index":)";
      text += std::to_string(i);
      text += R"(,"file":"huge.png","top_offset":0})";
    }
    dir.Write("forty.json", text + "]}");
  }
  {
    // 2^20 entries of a compact sidecar, more than 4 MiB; and 100,000 in less than 4 MiB.
    for (const auto& [name, count] : {std::pair<const char*, int>{"million.json", 1 << 20},
                                      std::pair<const char*, int>{"many.json", 100000}}) {
      std::string text = SidecarHead();
      for (int i = 0; i < count; ++i) {
        text += i ? R"(,{"index":)" : R"({"index":)";
        text += std::to_string(i);
        text += R"(,"file":"x.png"})";
      }
      dir.Write(name, text + "]}");
    }
  }
  struct stat st;
  ASSERT_EQ(stat(dir.File("million.json").c_str(), &st), 0);
  const uint64_t million_bytes = static_cast<uint64_t>(st.st_size);
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    int Code;
    std::string Err;  // the first line of standard error
  } cases[] = {
      {"a device",
       {"import", "-o", "A.SCR", "/dev/zero"},
       2,
       "dosgfx: /dev/zero: is not a regular file"},
      {"a FIFO", {"import", "-o", "A.SCR", "fifo"}, 2, "dosgfx: fifo: is not a regular file"},
      {"1 GiB of no picture",
       {"import", "-o", "A.SCR", "big.png"},
       2,
       "dosgfx: big.png: neither a PNG nor a BMP file"},
      {"4096 x 4096",
       {"import", "-o", "A.SCR", "huge.png"},
       2,
       "dosgfx: huge.png: is 4096 x 4096, an SCR needs 320 x 200"},
      {"4096 x 4096, 40 times in a sidecar",
       {"import", "-o", "A.PCK", "forty.json"},
       2,
       "dosgfx: ./huge.png: is 4096 x 4096, a PCK sprite needs 31 pixels wide and at most 33,825 "
       "rows"},
      {"a sidecar of 2^20 entries",
       {"import", "-o", "A.PCK", "million.json"},
       2,
       "dosgfx: million.json: is " + Grouped(million_bytes) + " bytes, more than a sidecar can be"},
      {"a sidecar of 100,000 entries",
       {"import", "-o", "A.PCK", "many.json"},
       2,
       "dosgfx: many.json: 100,000 sprites given, a PCK holds 1 to 512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Limited r = RunLimited(dir.Path(), c.Args);
    ASSERT_TRUE(r.Ended) << "ended by a signal (the alarm, or memory ran out): " << r.Err;
    EXPECT_EQ(r.Code, c.Code) << r.Err;
    EXPECT_EQ(Lines(r.Err).empty() ? "" : Lines(r.Err)[0], c.Err);
    EXPECT_TRUE(dir.Read("A.SCR").empty() && dir.Read("A.PCK").empty());
  }
  // The 40 entries each say so, once.
  const Limited forty = RunLimited(dir.Path(), {"import", "-o", "A.PCK", "forty.json"});
  EXPECT_EQ(Lines(forty.Err).size(), 40u);
}

}  // namespace
}  // namespace toolkit_test
