// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's first parameter (and a dropped path) told from a directory by the host's file
// status, on the scripted host: FIFOs, directories that may be searched but not read, paths
// longer than DOS paths, names that are not UTF-8 (the Linux file system's cases).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "viewer_fixtures.h"

namespace viewer_test {
namespace {

using test_support::keys::kDown;
using test_support::keys::kEsc;

// F314, F315, F316: the first parameter is told from a directory by the host's file status: a
// FIFO, a file in a directory that may be searched but not read, a path longer than DOS paths,
// a directory named by bytes that are not UTF-8.
TEST_F(ViewerTest, TheFirstParameterIsAFileByTheHostsFileStatus) {
  pics.Write("A.SCR", Scr(7));
  pics.Write("B.SCR", Scr(8));
  ASSERT_EQ(mkfifo(pics.File("PIPE.SCR").c_str(), 0600), 0);
  std::string deep = pics.Path();
  while (deep.size() < 262) deep += "/" + std::string(40, 'd');
  std::filesystem::create_directories(deep);
  std::ofstream(deep + "/FAR.SCR", std::ios::binary) << std::string(64000, '\x05');
  const std::string latin = pics.MakeDir("D\xe9\xff");
  std::ofstream(latin + "/L.SCR", std::ios::binary) << std::string(64000, '\x06');
  const std::string unlisted = pics.MakeDir("unlisted");
  std::ofstream(unlisted + "/U.SCR", std::ios::binary) << std::string(64000, '\x0B');
  std::ofstream(unlisted + "/V.SCR", std::ios::binary) << std::string(64000, '\x0C');
  ASSERT_EQ(chmod(unlisted.c_str(), 0311), 0);
  const bool privileged = geteuid() == 0;  // reads every directory: no unlisted one to test

  const struct {
    const char* Name;
    std::string Parameter;
    std::string Directory;
    const char* Shown;
    uint8_t Colour;
  } cases[] = {
      {"a FIFO", pics.File("PIPE.SCR"), pics.Path(), "A.SCR", 7},
      {"a file at the end of a long path", deep + "/FAR.SCR", deep, "FAR.SCR", 5},
      {"a long path that names a directory", deep, deep, "FAR.SCR", 5},
      {"a directory named by other bytes", latin + "/L.SCR", latin, "L.SCR", 6},
      {"a file in an unlisted directory", unlisted + "/V.SCR", unlisted, "V.SCR", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (privileged && c.Directory == unlisted) continue;
    RunSetup setup = ScriptFor({kDown, kEsc});
    setup.Args = {c.Parameter};
    ViewerRun run = Start(setup);
    ASSERT_EQ(run.Waits.size(), 2u);
    EXPECT_EQ(run.Waits[0].Shown.Directory, c.Directory);
    EXPECT_EQ(run.Waits[0].Shown.Name, c.Shown);
    EXPECT_TRUE(run.Waits[0].Shown.Loads);
    EXPECT_EQ(run.Shots[0].Video, FilledScreen(c.Colour));
  }
  chmod(unlisted.c_str(), 0755);
}

// F313, F314: a dropped FIFO is a file too: its directory is viewed from the first entry.
TEST_F(ViewerTest, ADroppedFifoViewsItsDirectory) {
  pics.Write("A.SCR", Scr(7));
  TempDir other;
  other.Write("X.SCR", Scr(3));
  ASSERT_EQ(mkfifo(other.File("P.SCR").c_str(), 0600), 0);
  RunSetup setup = ScriptFor({kEsc});
  setup.Reloads = {{0, other.File("P.SCR")}};
  ViewerRun run = Start(setup);
  ASSERT_EQ(run.Waits.size(), 2u);
  EXPECT_EQ(run.Waits[1].Shown.Directory, other.Path());
  EXPECT_EQ(run.Waits[1].Shown.Name, "X.SCR");
  EXPECT_EQ(run.Shots[1].Video, FilledScreen(3));
}

}  // namespace
}  // namespace viewer_test
