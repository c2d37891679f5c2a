// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the path helper in both styles (on either host), and of the host's own style and name
// keys.
#include "paths/paths.h"

#include <gtest/gtest.h>

namespace {

using paths::Style;
// Feeds tables of literal paths to the path helper and compares the results as text. Most calls
// pass the style explicitly, so the rules of both systems are checked on whichever host runs the
// tests. The last test leaves the style out and works out from HostStyle whether two spellings
// should count as the same file.
constexpr Style kPosix = Style::kPosix;
constexpr Style kWindows = Style::kWindows;

// The root is a length in bytes at the front of the path. Directory and name do not simply add up
// to the path: the separators between them are dropped unless they belong to the root, and a
// missing directory reads as ".".
struct SplitCase {
  Style style;
  const char* path;
  size_t root;
  const char* directory;
  const char* name;
  const char* trimmed;
};

TEST(Paths, SplitsIntoRootDirectoryAndName) {
  // A share's root covers server, share and the separator after them: 2 + 6 + 1 + 5 + 1 = 15 for
  // \\server\share\. Two leading separators with just one name behind them, as in \\R5.SCR, are a
  // plain root of length 1. A drive needs a letter, so "1:" is an ordinary directory name.
  const SplitCase cases[] = {
      // Linux: '/' alone; a backslash is part of a name.
      {kPosix, "", 0, ".", "", ""},
      {kPosix, "ROBOT.OBR", 0, ".", "ROBOT.OBR", "ROBOT.OBR"},
      {kPosix, "s/ROBOT.OBR", 0, "s", "ROBOT.OBR", "s/ROBOT.OBR"},
      {kPosix, "s\\ROBOT.OBR", 0, ".", "s\\ROBOT.OBR", "s\\ROBOT.OBR"},
      {kPosix, "/R5.SCR", 1, "/", "R5.SCR", "/R5.SCR"},
      {kPosix, "//R5.SCR", 1, "/", "R5.SCR", "//R5.SCR"},
      {kPosix, "/", 1, "/", "", "/"},
      {kPosix, "a//b/", 0, "a//b", "", "a//b"},
      {kPosix, "a//b", 0, "a", "b", "a//b"},
      {kPosix, "out/", 0, "out", "", "out"},
      {kPosix, "C:\\R5.SCR", 0, ".", "C:\\R5.SCR", "C:\\R5.SCR"},
      // Windows: both separators, drives and shares.
      {kWindows, "ROBOT.OBR", 0, ".", "ROBOT.OBR", "ROBOT.OBR"},
      {kWindows, "s\\ROBOT.OBR", 0, "s", "ROBOT.OBR", "s\\ROBOT.OBR"},
      {kWindows, "s/ROBOT.OBR", 0, "s", "ROBOT.OBR", "s/ROBOT.OBR"},
      {kWindows, "x\\y/z.bmp", 0, "x\\y", "z.bmp", "x\\y/z.bmp"},
      {kWindows, "a.b\\X.PCK", 0, "a.b", "X.PCK", "a.b\\X.PCK"},
      {kWindows, "out\\ROBOTS.PCK\\", 0, "out\\ROBOTS.PCK", "", "out\\ROBOTS.PCK"},
      {kWindows, "C:\\R5.SCR", 3, "C:\\", "R5.SCR", "C:\\R5.SCR"},
      {kWindows, "c:/pics/house.bmp", 3, "c:/pics", "house.bmp", "c:/pics/house.bmp"},
      {kWindows, "C:R5.SCR", 2, "C:.", "R5.SCR", "C:R5.SCR"},
      {kWindows, "C:", 2, "C:.", "", "C:"},
      {kWindows, "C:\\", 3, "C:\\", "", "C:\\"},
      {kWindows, "C:\\\\", 3, "C:\\", "", "C:\\"},
      {kWindows, "\\R4.SCR", 1, "\\", "R4.SCR", "\\R4.SCR"},
      {kWindows, "/R4.SCR", 1, "/", "R4.SCR", "/R4.SCR"},
      {kWindows, "\\", 1, "\\", "", "\\"},
      {kWindows, "\\\\server\\share\\R.SCR", 15, "\\\\server\\share\\", "R.SCR",
       "\\\\server\\share\\R.SCR"},
      {kWindows, "//server/share", 14, "//server/share", "", "//server/share"},
      {kWindows, "\\\\R5.SCR", 1, "\\", "R5.SCR", "\\\\R5.SCR"},
      {kWindows, "\\/R5.SCR", 1, "\\", "R5.SCR", "\\/R5.SCR"},
      {kWindows, "\\\\\\R5.SCR", 1, "\\", "R5.SCR", "\\\\\\R5.SCR"},
      {kWindows, "\\\\server\\", 9, "\\\\server\\", "", "\\\\server\\"},
      {kWindows, "\\\\?\\C:\\R.SCR", 7, "\\\\?\\C:\\", "R.SCR", "\\\\?\\C:\\R.SCR"},
      {kWindows, "1:\\R.SCR", 0, "1:", "R.SCR", "1:\\R.SCR"},
  };
  for (const SplitCase& c : cases) {
    const char* style = c.style == kPosix ? "posix: " : "windows: ";
    EXPECT_EQ(paths::RootLength(c.path, c.style), c.root) << style << c.path;
    EXPECT_EQ(paths::DirectoryOf(c.path, c.style), c.directory) << style << c.path;
    EXPECT_EQ(paths::NameOf(c.path, c.style), c.name) << style << c.path;
    EXPECT_EQ(paths::TrimSeparators(c.path, c.style), c.trimmed) << style << c.path;
    // The name must be the exact tail of the path, also when it is empty: for "a//b/" it starts at
    // 5, the full length.
    EXPECT_EQ(paths::NameStart(c.path, c.style) + paths::NameOf(c.path, c.style).size(),
              std::string(c.path).size())
        << style << c.path;
  }
  // A bare Windows drive means the current directory on that drive. The added dot keeps that
  // meaning when a separator follows, where "C:" plus a separator would name the drive's root.
  // Under the Linux rules "C:" is an ordinary name and stays as it is.
  for (const char* drive : {"C:", "z:"}) {
    EXPECT_EQ(paths::AsDirectory(drive, kWindows), std::string(drive) + ".");
    EXPECT_EQ(paths::AsDirectory(drive, kPosix), drive);
  }
  // Just a drive letter and colon with nothing behind them gets the dot; a root, a drive with a
  // name and the empty string come back unchanged.
  for (const char* kept : {"C:\\", "C:x", "\\", ".", "out", ""}) {
    EXPECT_EQ(paths::AsDirectory(kept, kWindows), kept);
  }
  EXPECT_EQ(paths::TrimSeparators("out//", kPosix), "out");
  EXPECT_EQ(paths::TrimSeparators("out\\/", kWindows), "out");
  EXPECT_EQ(paths::TrimSeparators("out\\", kPosix), "out\\");
}

TEST(Paths, JoinsWithOneSeparatorAndNeverMakesAShareOfARoot) {
  // A separator is added unless the directory is empty, already ends in one or is a bare drive. On
  // Windows the added one repeats the last separator in the directory, so "a\b/c" gets a slash and
  // "s4\sub" a backslash; with none to copy, as in "out", it is a slash.
  const struct {
    Style style;
    const char* directory;
    const char* joined;  // with the name "X.PNG"
  } cases[] = {
      {kPosix, "", "X.PNG"},
      {kPosix, ".", "./X.PNG"},
      {kPosix, "out", "out/X.PNG"},
      {kPosix, "out/", "out/X.PNG"},
      {kPosix, "/", "/X.PNG"},
      {kPosix, "out\\", "out\\/X.PNG"},
      {kWindows, "out", "out/X.PNG"},
      {kWindows, "out/", "out/X.PNG"},
      {kWindows, "out\\", "out\\X.PNG"},
      {kWindows, "s4\\sub", "s4\\sub\\X.PNG"},
      {kWindows, "a\\b/c", "a\\b/c/X.PNG"},
      {kWindows, "\\", "\\X.PNG"},
      {kWindows, "/", "/X.PNG"},
      {kWindows, "C:", "C:X.PNG"},
      {kWindows, "C:\\", "C:\\X.PNG"},
      {kWindows, "C:\\pics", "C:\\pics\\X.PNG"},
      {kWindows, "\\\\server\\share", "\\\\server\\share\\X.PNG"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::Join(c.directory, "X.PNG", c.style), c.joined)
        << (c.style == kPosix ? "posix: " : "windows: ") << c.directory;
  }
}

TEST(Paths, OnlyRelativeNamesWithoutParentStepsStayInside) {
  // Parent steps are refused even where the result would stay inside, as in "a/..". Windows also
  // refuses colons, which introduce a drive or a stream, and components made of dots and spaces,
  // because it drops trailing ones and ".. " could turn into "..". To Linux these are ordinary
  // names.
  const struct {
    const char* path;
    bool posix;
    bool windows;
  } cases[] = {
      {"000.png", true, true},
      {"ROBOTS.PCK/000.png", true, true},
      {"ROBOTS.PCK\\000.png", true, true},
      {"./a.png", true, true},
      {"a//b.png", true, true},
      {"..a.png", true, true},
      {"a..png", true, true},
      {"", false, false},
      {"..", false, false},
      {"../secret.png", false, false},
      {"a/../../secret.png", false, false},
      {"a/..", false, false},
      {"/etc/passwd", false, false},
      {"..\\secret.png", true, false},
      {"a\\..\\..\\secret.png", true, false},
      {"\\secret.png", true, false},
      {"\\\\server\\share\\secret.png", true, false},
      {"C:\\secret.png", true, false},
      {"C:secret.png", true, false},
      {"a.png:stream", true, false},
      {"...\\secret.png", true, false},
      {".. \\secret.png", true, false},
      {". .\\secret.png", true, false},
      {"...", true, false},
      {"a. png", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::StaysInside(c.path, kPosix), c.posix) << "posix: " << c.path;
    EXPECT_EQ(paths::StaysInside(c.path, kWindows), c.windows) << "windows: " << c.path;
  }
  // The explicit length keeps the zero byte in the string; built from the bare literal it would
  // end there and test just "a".
  EXPECT_FALSE(paths::StaysInside(std::string("a\0b", 3), kPosix));
  EXPECT_FALSE(paths::StaysInside(std::string("a\0b", 3), kWindows));
}

TEST(Paths, TheHostsStyleAndNameKeys) {
  const bool windows = paths::HostStyle() == kWindows;
  EXPECT_EQ(paths::IsSeparator('\\'), windows);
  EXPECT_TRUE(paths::IsSeparator('/'));
  EXPECT_EQ(paths::DirectoryOf("s\\ROBOT.OBR"), windows ? "s" : ".");
  // Names that differ only in case are one file on Windows, two on Linux.
  const struct {
    const char* a;
    const char* b;
  } pairs[] = {{"robot.obr", "ROBOT.OBR"},
               {"Robot.Obr", "rOBOT.oBR"},
               {"\xC3\xA4pfel.scr", "\xC3\x84PFEL.SCR"},  // a-umlaut, A-umlaut
               {"\xD0\xB4\xD0\xBE\xD0\xBC.obr", "\xD0\x94\xD0\x9E\xD0\x9C.OBR"}};  // Cyrillic
  // Comparing the equality with the host flag covers both systems in one line: the keys have to
  // match on Windows and have to differ elsewhere.
  for (const auto& p : pairs) {
    EXPECT_EQ(paths::NameKey(p.a) == paths::NameKey(p.b), windows) << p.a << " / " << p.b;
    EXPECT_EQ(paths::NameKey(p.a), paths::NameKey(p.a));
  }
  // The last literal is split because "b" is a hex digit and would otherwise be read as part of
  // the \xB6 escape. It also shows that an accent, unlike case, keeps names apart.
  for (const char* distinct : {"robot.ob", "robot.obs",
                               "r\xC3\xB6"
                               "bot.obr"}) {
    EXPECT_NE(paths::NameKey("robot.obr"), paths::NameKey(distinct)) << distinct;
  }
  // Paths: separators as the host reads them, runs of them as one.
  EXPECT_EQ(paths::PathKey("X.d//000.png"), paths::PathKey("X.d/000.png"));
  EXPECT_EQ(paths::PathKey("X.d\\000.png") == paths::PathKey("X.d/000.png"), windows);
  EXPECT_EQ(paths::PathKey("X.D/000.PNG") == paths::PathKey("x.d/000.png"), windows);
  EXPECT_NE(paths::PathKey("X.d/000.png"), paths::PathKey("X.d/001.png"));
  // The separator has to leave a trace in the key; if it were dropped, these two paths would
  // collide.
  EXPECT_NE(paths::PathKey("X.d/000.png"), paths::PathKey("X.d000.png"));
  // Bytes that are not UTF-8 still give a key of their own.
  EXPECT_NE(paths::NameKey("\xFF"
                           "a"),
            paths::NameKey("\xFE"
                           "a"));
  // A byte that is not UTF-8 does not switch off case folding for the letters around it.
  EXPECT_EQ(paths::NameKey("\xFF"
                           "a") == paths::NameKey("\xFF"
                                                  "A"),
            windows);
}

}  // namespace
