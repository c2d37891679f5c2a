// SPDX-License-Identifier: GPL-3.0-or-later
// The --watch thread on the host's own file notification: one notification for each burst of
// changes that matter (a write through a temporary file and a rename, a PCK and its TAB), none for
// changes that do not.
#include "host/file_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> notified{0};
void Notified() {
  ++notified;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Waits until `count` notifications came (at most 3 s), then as long again as a burst lasts, so
// that a second one would have come.
int NotificationsAfter(int count) {
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (notified < count && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * host::kLongestBurstMs));
  return notified.exchange(0);
}

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("ROBOT.OBR", "old");
    dir.Write("ROBOTS.PCK", "old");
    dir.Write("ROBOTS.TAB", "old");
    dir.Write("OTHER.SCR", "old");
    std::string error;
    ASSERT_TRUE(host::StartFileWatch(Notified, &error)) << error;
    Watch("ROBOT.OBR");
  }
  void TearDown() override { host::StopFileWatch(); }
  void Watch(const char* name) {
    pc::ShownState shown;
    shown.Directory = dir.Path();
    shown.Name = name;
    shown.Palette = pc::ShownPalette::File1;
    shown.Reported = true;
    host::WatchFor(host::SpecForShown(shown));
    std::this_thread::sleep_for(50ms);  // the watcher takes what to watch
    notified = 0;
  }
  // An import's write: a temporary file beside it, renamed over it.
  void Replace(const std::string& name) {
    WriteFile(dir.File(".dosgfx-tmp"), "new contents");
    std::filesystem::rename(dir.File(".dosgfx-tmp"), dir.File(name));
  }
  test_support::TempDir dir;
};

TEST_F(FileWatchTest, AWriteThroughATemporaryFileIsOneChange) {
  Replace("ROBOT.OBR");
  EXPECT_EQ(NotificationsAfter(1), 1);
  WriteFile(dir.File("ROBOT.OBR"), "written in place");
  EXPECT_EQ(NotificationsAfter(1), 1);
}

TEST_F(FileWatchTest, APckAndItsTabAreOneChange) {
  Watch("ROBOTS.PCK");
  Replace("ROBOTS.TAB");
  std::this_thread::sleep_for(std::chrono::milliseconds(host::kQuietMs / 2));
  Replace("ROBOTS.PCK");
  EXPECT_EQ(NotificationsAfter(1), 1);
}

TEST_F(FileWatchTest, FilesThatJoinOrLeaveAreChangesAndOthersAreNot) {
  Replace("OTHER.SCR");  // replaced, not shown: nothing to show
  WriteFile(dir.File("viewer-0001.png"), "a screenshot");
  WriteFile(dir.File("notes.txt"), "notes");
  EXPECT_EQ(NotificationsAfter(0), 0);
  WriteFile(dir.File("NEW.SCR"), "joins");
  EXPECT_EQ(NotificationsAfter(1), 1);
  std::filesystem::remove(dir.File("OTHER.SCR"));
  EXPECT_EQ(NotificationsAfter(1), 1);
}

TEST_F(FileWatchTest, TheDirectoryTheViewerMovesToIsWatchedInstead) {
  test_support::TempDir other;
  pc::ShownState shown;
  shown.Directory = other.Path();
  shown.Reported = true;
  host::WatchFor(host::SpecForShown(shown));
  std::this_thread::sleep_for(50ms);
  notified = 0;
  Replace("ROBOT.OBR");  // in the directory no longer viewed
  EXPECT_EQ(NotificationsAfter(0), 0);
  WriteFile(other.File("A.DAT"), "joins");
  EXPECT_EQ(NotificationsAfter(1), 1);
}

}  // namespace
