// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshot failures on Linux: a file-size limit, /dev/full, a missing directory, every name
// taken; a failed write leaves nothing behind and its number free.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "host/screenshot.h"
#include "host/screenshot_fixture.h"
#include "support/temp_dir.h"

namespace {

using screenshot_test::Pattern;
using screenshot_test::Screen;

TEST(Screenshot, AFailedWriteLeavesItsNumberFree) {
  test_support::TempDir dir;
  const Screen s = Pattern();
  // Files may not grow past 100 bytes: the PNG's write fails (EFBIG, with SIGXFSZ ignored).
  struct rlimit former;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &former), 0);
  void (*former_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = former;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string path, error;
  const bool written =
      host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error);
  setrlimit(RLIMIT_FSIZE, &former);
  std::signal(SIGXFSZ, former_handler);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("viewer-0001.png"), std::string::npos) << error;
  EXPECT_TRUE(dir.Read("viewer-0001.png").empty());
  ASSERT_TRUE(host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error));
  EXPECT_EQ(path, dir.File("viewer-0001.png"));
}

TEST(Screenshot, FailuresLeaveNothingBehind) {
  const Screen s = Pattern();
  std::string path, error;
  EXPECT_FALSE(host::SaveScreenshot("/nonexistent-directory-for-shots", s.pixels.data(),
                                    s.palette.data(), &path, &error));
  EXPECT_NE(error.find("/nonexistent-directory-for-shots/viewer-0001.png"), std::string::npos)
      << error;

  // A full disk: the encoder's write fails and says so, in the one message the viewer prints
  // (libpng prints no "libpng error" line of its own).
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  error.clear();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host::WriteIndexedPng(fd, s.pixels.data(), 320, 200, s.palette.data(), &error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  close(fd);
  EXPECT_NE(error.find("write failed"), std::string::npos) << error;

  // Every name taken: no file is written over.
  test_support::TempDir dir;
  for (int n = 1; n <= host::kMaxShotNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "viewer-%04d.png", n);
    close(open(dir.File(name).c_str(), O_WRONLY | O_CREAT, 0644));
  }
  error.clear();
  EXPECT_FALSE(host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(dir.Read("viewer-0001.png").empty());
}

}  // namespace
