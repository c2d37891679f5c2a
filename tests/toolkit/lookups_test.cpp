// SPDX-License-Identifier: GPL-3.0-or-later
// list, check and export read each directory once, however many of its lookups miss (no palette
// file, PCKs without TABs): the directory reads that strace sees do not grow with the files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// The directories that `dosgfx ARGS` opens, as strace sees the calls (workers included).
int DirectoryOpens(const test_support::TempDir& dir, const std::string& args) {
  const std::string log = dir.File(".strace");
  const std::string command = "cd '" + dir.Path() + "' && strace -f -qq -e trace=openat -o '" +
                              log + "' '" DOSGFX_BINARY_DIR "/dosgfx' " + args + " >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return -1;
  int opens = 0;
  for (const std::string& line : Lines(ReadText(log))) {
    if (line.find("O_DIRECTORY") != std::string::npos) ++opens;
  }
  return opens;
}

TEST(DosgfxLookups, EachDirectoryIsReadOnceWhateverTheLookupsMiss) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  test_support::TempDir dir;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.OBR", i);
    dir.Write(std::string("obr/") + name, Obr(4, 2));
    std::snprintf(name, sizeof name, "P%03d.PCK", i);
    dir.Write(std::string("pck/") + name, Bytes{0, 0xFF});  // no TAB beside it
  }
  struct Case {
    const char* Args;
    int MostOpens;  // the directory itself, the current one, OUTDIR
  };
  for (const Case& c : {Case{"list obr", 2}, Case{"check obr", 2}, Case{"list pck", 2},
                        Case{"check pck", 2}, Case{"export -j 1 -o out pck", 3}}) {
    SCOPED_TRACE(c.Args);
    const int opens = DirectoryOpens(dir, c.Args);
    ASSERT_GE(opens, 1);
    EXPECT_LE(opens, c.MostOpens);
  }
}

}  // namespace
}  // namespace toolkit_test
