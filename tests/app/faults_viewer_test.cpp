// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer when its files change under it after the catalogue was built: a picture deleted,
// shrunk or replaced by a directory, a TAB companion removed, the held image file shrunk. Each
// such entry shows the failure screen (all colour 255), the keys go on, and Esc exits with 0.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pc/runtime.h"
#include "viewer_fixtures.h"

namespace viewer_test {
namespace {

namespace k = test_support::keys;
using Screen = std::array<uint8_t, 64000>;

Screen Picture(int width, int height, uint8_t colour) {
  Screen screen = FilledScreen(255);
  for (int y = 0; y < height && y < 200; ++y) {
    for (int x = 0; x < width && x < 320; ++x) screen[y * 320 + x] = colour;
  }
  return screen;
}

class ViewerFaultTest : public ViewerTest {};

TEST_F(ViewerFaultTest, FilesChangedAfterTheCatalogueShowTheFailureScreenAndKeysGoOn) {
  const Screen a = Picture(8, 8, 1), b = Picture(8, 8, 2), c = FilledScreen(3);
  const Screen fail = FilledScreen(255);
  struct Case {
    const char* Name;
    bool Pck;                                   // P.PCK and its TAB are in the directory too
    std::function<void(const TempDir&)> Fault;  // after the first entry is shown
    std::vector<uint16_t> Keys;                 // Esc is added
    std::vector<Screen> Screens;                // at each key wait after the fault
  };
  auto truncate_to = [](const TempDir& d, const char* name, off_t size) {
    ASSERT_EQ(truncate(d.File(name).c_str(), size), 0);
  };
  const Case cases[] = {
      {"deleted",
       false,
       [](const TempDir& d) { std::filesystem::remove(d.File("B.OBR")); },
       {k::kDown, k::kDown, k::kUp, k::kUp},
       {fail, c, fail, a}},
      {"shrunk into its header",
       false,
       [&](const TempDir& d) { truncate_to(d, "B.OBR", 3); },
       {k::kDown, k::kDown, k::kUp},
       {fail, c, fail}},
      {"shrunk into its pixels",
       false,
       [&](const TempDir& d) { truncate_to(d, "C.SCR", 63999); },
       {k::kDown, k::kDown, k::kUp, k::kDown},
       {b, fail, b, fail}},
      {"replaced by a directory",
       false,
       [](const TempDir& d) {
         std::filesystem::remove(d.File("B.OBR"));
         std::filesystem::create_directory(d.File("B.OBR"));
       },
       {k::kDown, k::kDown, k::kUp},
       {fail, c, fail}},
      // A.OBR is held; the move to the deleted B.OBR opens A.OBR again, which is then shrunk
      // while held and read from its start on the way back.
      {"held file shrunk",
       false,
       [&](const TempDir& d) {
         std::filesystem::remove(d.File("B.OBR"));
         truncate_to(d, "A.OBR", 10);
       },
       {k::kDown, k::kUp, k::kDown, k::kDown},
       {fail, fail, fail, c}},
      // The catalogue lists P.PCK first; the way back to it opens it again, without its TAB.
      {"TAB companion removed",
       true,
       [](const TempDir& d) { std::filesystem::remove(d.File("P.TAB")); },
       {k::kDown, k::kUp, k::kDown},
       {a, fail, a}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TempDir dir;
    dir.Write("A.OBR", Obr(8, 8, 1));
    dir.Write("B.OBR", Obr(8, 8, 2));
    dir.Write("C.SCR", Scr(3));
    const bool pck = tc.Pck;
    if (pck) WritePck(dir, "P", "PCK", 3);
    std::vector<uint16_t> keys = tc.Keys;
    keys.push_back(k::kEsc);
    RunSetup setup = ScriptFor(keys);
    setup.Args = {dir.Path()};
    setup.OnKeyWait = [&](size_t index) {
      if (index == 0) tc.Fault(dir);
    };
    const ViewerRun run = Start(setup);
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_EQ(run.Shots.size(), keys.size()) << "every key came back to the key loop";
    EXPECT_TRUE(run.Shots[0].Video == (pck ? PageScreen({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}) : a))
        << "the first entry, shown before the fault";
    for (size_t i = 0; i < tc.Screens.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "after key " << i + 1);
      EXPECT_TRUE(run.Shots[i + 1].Video == tc.Screens[i]);
      const bool failed = tc.Screens[i] == fail;
      EXPECT_EQ(run.Waits[i + 1].LoadedEntry == app::kNoEntry, failed);
    }
  }
}

// The monitor looks at its events between the reads of a load and ends the program there for a
// window close or a signal; here the host ends it at its 20th look, in the middle of loading a
// picture of 1 MiB (256 reads): the exit actions run, and the program never waits for a key.
TEST_F(ViewerFaultTest, ACloseDuringALoadEndsTheViewerInOrder) {
  pics.Write("BIG.DAT", Dat(32768));
  RunSetup setup = ScriptFor({k::kEsc});
  size_t looks = 0;
  host.SetOnBusy([&looks] {
    if (++looks == 20) pc::Halt(0);
  });
  const ViewerRun run = Start(setup);
  host.SetOnBusy(nullptr);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(looks, 20u);
  EXPECT_TRUE(run.Shots.empty()) << "the viewer waited for a key";
  ASSERT_FALSE(host.Modes().empty());
  EXPECT_EQ(host.Modes().back().Mode, 0x03) << "text mode at exit";
}

}  // namespace
}  // namespace viewer_test
