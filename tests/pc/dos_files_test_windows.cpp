// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the DOS file services on Windows files (run under Wine): separators and drive
// letters, the stored spelling of names, the 255-character cut, UTF-8 names, the directory
// search rules, devices, error numbers, the atomic replace and file identity.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos_files.h"
#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// Runs the DOS file services on Windows, where names ignore case, either slash separates
// directories and some names mean devices. Backslashed rewrites a path with the other separator,
// Search lists the names a pattern finds, and ReadAll opens, reads and closes a file through the
// services themselves. Files are mostly prepared through the temporary directory helper and then
// reached by another spelling, so a passing check shows that the service maps both to one file.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// A failed first call and the normal end of a search both just stop the loop, so an empty list
// does not say why. Tests that need the code call DosFindFirst themselves.
std::vector<std::string> Search(const std::string& pattern, uint8_t mask) {
  std::vector<std::string> names;
  pc::DosSearch search;
  for (uint16_t r = pc::DosFindFirst(pattern, mask, &search); r == pc::kDosOk;
       r = pc::DosFindNext(&search)) {
    names.push_back(search.Name);
  }
  return names;
}

// Returns at most 256 bytes, enough for the short contents used here. A failed open gives a marker
// text that no test writes, so it cannot pass for an empty file.
std::string ReadAll(const std::string& path) {
  pc::DosHandle h = pc::kNoHandle;
  if (pc::DosOpen(path, false, &h) != pc::kDosOk) return "<no open>";
  char buffer[256];
  uint32_t n = 0;
  pc::DosRead(h, buffer, sizeof buffer, &n);
  pc::DosClose(h);
  return std::string(buffer, n);
}

TEST(WindowsDosFiles, BothSeparatorsAndDriveLettersNameTheSameFile) {
  TempDir dir;
  dir.Write("Sub/Deeper/File.Txt", "content");
  // The length is checked first because the characters at 0 and 1 are read below.
  ASSERT_GE(dir.Path().size(), 3u);
  ASSERT_EQ(dir.Path()[1], ':') << "a temporary directory with a drive letter";
  std::string lower_drive = dir.Path();
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
  lower_drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_drive[0])));
  for (const std::string& path :
       {dir.Path() + "/sub/deeper/FILE.TXT", Backslashed(dir.Path()) + "\\SUB\\Deeper\\file.txt",
        lower_drive + "\\Sub/DEEPER\\File.txt"}) {
    EXPECT_EQ(ReadAll(path), "content") << path;
  }
  // The names found are spelled as the file system stores them; the separators stay as written.
  EXPECT_EQ(pc::ResolvePath(dir.Path() + "/SUB\\deeper/file.TXT"),
            dir.Path() + "/Sub\\Deeper/File.Txt");
  // Only the part that exists is respelled: sub becomes Sub, while the missing directory and
  // everything after it stay as asked.
  EXPECT_EQ(pc::ResolvePath(dir.Path() + "/sub/missing/FILE.TXT"),
            dir.Path() + "/Sub/missing/FILE.TXT");
  const std::string current = pc::DosCurrentDirectory();
  ASSERT_GE(current.size(), 3u);
  // Characters 1 and 2 after the drive letter must be a colon and a backslash, so the current
  // directory is an absolute path in the Windows spelling.
  EXPECT_EQ(current.substr(1, 2), ":\\") << current;
}

// The result is the index where the last name begins. In x\y/z.bmp the later separator is at 3, so
// the name starts at 4, whichever slash comes last. In C:b.bmp the colon ends the prefix, giving
// 2, and an empty path gives 0.
TEST(WindowsDosFiles, FileNameStartsAfterEitherSeparatorOrTheDrive) {
  const struct {
    const char* path;
    size_t start;
  } cases[] = {{"name.bmp", 0},  {"a/b.bmp", 2},    {"a\\b.bmp", 2},   {"C:b.bmp", 2},
               {"C:\\b.bmp", 3}, {"x\\y/z.bmp", 4}, {"x/y\\z.bmp", 4}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(pc::FileNameStart(c.path), c.start) << c.path;
}

TEST(WindowsDosFiles, PathsAreCutTo255Characters) {
  TempDir dir;
  const std::string base = dir.Path() + "/";
  // Fills the path up to exactly kMaxPath characters, so the suffix added below lies wholly past
  // the cut and the open must find this file.
  const std::string name(pc::kMaxPath - base.size(), 'n');
  dir.Write(name, "x");
  pc::DosHandle h = pc::kNoHandle;
  ASSERT_EQ(pc::DosOpen(base + name + "TRAILING", false, &h), pc::kDosOk);
  pc::DosClose(h);
}

TEST(WindowsDosFiles, Utf8NamesAreCreatedListedAndOpened) {
  TempDir dir;
  // Written as byte escapes, so the names do not depend on the character set the compiler assumes
  // for the source.
  const std::string name = "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88.dat";  // Czech
  const std::string cjk = "\xE7\x94\xBB\xE5\x83\x8F.obr";                                  // 2 CJK
  for (const std::string& n : {name, cjk}) {
    pc::DosHandle h = pc::kNoHandle;
    ASSERT_EQ(pc::DosCreate(dir.Path() + "/" + n, &h), pc::kDosOk) << n;
    uint32_t written = 0;
    // Each file holds its own name, so reading it back also shows that the right file was opened.
    ASSERT_EQ(pc::DosWrite(h, n.data(), static_cast<uint32_t>(n.size()), &written), pc::kDosOk);
    pc::DosClose(h);
    EXPECT_EQ(ReadAll(dir.Path() + "/" + n), n);
    // u8path is needed because on Windows a path built from a plain string is converted with the
    // system's code page, which could name a different file.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(dir.Path() + "/" + n))) << n;
  }
  EXPECT_EQ(Search(dir.Path() + "/*.*", 0), (std::vector<std::string>{name, cjk}));
  // Bytes that are not UTF-8 name nothing.
  pc::DosHandle h = pc::kNoHandle;
  // The bytes FF and FE never occur in UTF-8. The result is "path not found", not "file not
  // found", as no usable path comes of them.
  EXPECT_EQ(pc::DosOpen(dir.Path() + "/\xFF\xFE.dat", false, &h), pc::kDosPathNotFound);
}

TEST(WindowsDosFiles, SearchListsVisibleFilesInCaseInsensitiveOrder) {
  TempDir dir;
  // No two names differ only in case, since a Windows directory normally cannot hold both.
  for (const char* n : {"b.DAT", "A.dat", "c.spk", "noext", ".hidden.dat", "marked.dat"}) {
    dir.Write(n, "x");
  }
  dir.MakeDir("folder.dat");
  // A second way of being hidden: marked.dat has the Windows attribute, .hidden.dat just a leading
  // dot. Both stay out of a search unless the hidden bit is in the mask.
  ASSERT_TRUE(SetFileAttributesW(std::filesystem::u8path(dir.File("marked.dat")).wstring().c_str(),
                                 FILE_ATTRIBUTE_HIDDEN));
  using Names = std::vector<std::string>;
  EXPECT_EQ(Search(dir.Path() + "/*.dat", pc::kAttrArchive), (Names{"A.dat", "b.DAT"}));
  EXPECT_EQ(Search(dir.Path() + "\\*.*", 0), (Names{"A.dat", "b.DAT", "c.spk", "noext"}));
  EXPECT_EQ(Search(dir.Path() + "/*.dat", pc::kAttrHidden),
            (Names{".hidden.dat", "A.dat", "b.DAT", "marked.dat"}));
  // The directory bit adds folder.dat to the ordinary files and does not bring in the hidden ones.
  EXPECT_EQ(Search(dir.Path() + "/*.dat", pc::kAttrDirectory),
            (Names{"A.dat", "b.DAT", "folder.dat"}));
  EXPECT_EQ(Search(dir.Path() + "/?.dat", 0), (Names{"A.dat", "b.DAT"}));
  pc::DosSearch search;
  // An existing directory without a match and a missing directory give different codes.
  EXPECT_EQ(pc::DosFindFirst(dir.Path() + "/*.grf", 0, &search), pc::kDosNoMoreFiles);
  EXPECT_EQ(pc::DosFindFirst(dir.Path() + "/none/*.*", 0, &search), pc::kDosPathNotFound);
}

TEST(WindowsDosFiles, OpenFailuresGiveDosErrorNumbers) {
  TempDir dir;
  dir.Write("plain.dat", "x");
  dir.MakeDir("folder.dat");
  // Full paths are stored because the bare device names must be passed without a directory. NUL is
  // also refused behind a directory, as Windows may treat it as the device there too.
  const struct {
    std::string name;
    bool create;
    uint16_t error;
  } cases[] = {
      {dir.File("missing.dat"), false, pc::kDosFileNotFound},
      {dir.File("nowhere/missing.dat"), false, pc::kDosPathNotFound},
      {dir.File("folder.dat"), false, pc::kDosAccessDenied},  // a directory is not a file
      {dir.File("folder.dat"), true, pc::kDosAccessDenied},
      {"NUL", false, pc::kDosAccessDenied},  // devices are refused, so nothing blocks
      {"CON", false, pc::kDosAccessDenied},
      {dir.File("NUL"), false, pc::kDosAccessDenied},
  };
  for (const auto& c : cases) {
    pc::DosHandle h = pc::kNoHandle;
    const uint16_t r = c.create ? pc::DosCreate(c.name, &h) : pc::DosOpen(c.name, false, &h);
    EXPECT_EQ(r, c.error) << c.name;
    EXPECT_EQ(h, pc::kNoHandle) << c.name;
  }
  pc::DosHandle h = pc::kNoHandle;
  // PLAIN.DAT is the existing plain.dat in another case, so nothing new may be created.
  EXPECT_EQ(pc::DosCreateNew(dir.File("PLAIN.DAT"), &h), pc::kDosFileExists);
  EXPECT_EQ(pc::DosDelete(dir.File("folder.dat")), pc::kDosAccessDenied);
  EXPECT_EQ(pc::DosDelete(dir.File("missing.dat")), pc::kDosFileNotFound);
  uint32_t delivered = 0;
  // Even a read of no bytes into no buffer checks the handle first.
  EXPECT_EQ(pc::DosRead(12345, nullptr, 0, &delivered), pc::kDosInvalidHandle);
}

TEST(WindowsDosFiles, ReadsSeeksAndLengthsCountBytes) {
  TempDir dir;
  dir.Write("ten.bin", "0123456789");
  pc::DosHandle h = pc::kNoHandle;
  ASSERT_EQ(pc::DosOpen(dir.File("ten.bin"), false, &h), pc::kDosOk);
  uint32_t length = 0, at = 0, n = 0;
  EXPECT_EQ(pc::DosFileLength(h, &length), pc::kDosOk);
  EXPECT_EQ(length, 10u);
  // From 7, three of the ten bytes are left, so the read of 8 below delivers "789" and a count of
  // 3.
  EXPECT_EQ(pc::DosSeek(h, 7, 0, &at), pc::kDosOk);
  char buffer[8];
  EXPECT_EQ(pc::DosRead(h, buffer, sizeof buffer, &n), pc::kDosOk);  // short at the end
  EXPECT_EQ(std::string(buffer, n), "789");
  // Two bytes before the end of 10 is position 8. The seek to -1 that follows would fall before
  // the start and is refused.
  EXPECT_EQ(pc::DosSeek(h, -2, 2, &at), pc::kDosOk);
  EXPECT_EQ(at, 8u);
  EXPECT_EQ(pc::DosSeek(h, -1, 0, &at), pc::kDosSeekError);
  EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(h), pc::kDosInvalidHandle);
}

TEST(WindowsDosFiles, RenameReplacesInOneStepUnlessTheTargetIsHeldOpen) {
  TempDir dir;
  dir.Write("new.tmp", "new");
  dir.Write("Out.Obr", "old");
  dir.MakeDir("folder.obr");
  // The target is given in another case than the stored Out.Obr and is still the file replaced.
  EXPECT_EQ(pc::DosRename(dir.File("new.tmp"), dir.File("out.obr")), pc::kDosOk);
  EXPECT_EQ(ReadAll(dir.File("out.obr")), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.tmp")));
  // Another program holds the output open, as the viewer holds its image file: Windows refuses
  // the replace, and both files stay as they were.
  dir.Write("newer.tmp", "newer");
  pc::DosHandle reader = pc::kNoHandle;
  // This handle must stay open across the rename below, as it is what makes Windows refuse the
  // replace.
  ASSERT_EQ(pc::DosOpen(dir.File("out.obr"), false, &reader), pc::kDosOk);
  EXPECT_EQ(pc::DosRename(dir.File("newer.tmp"), dir.File("out.obr")), pc::kDosAccessDenied);
  pc::DosClose(reader);
  EXPECT_EQ(ReadAll(dir.File("out.obr")), "new");
  EXPECT_EQ(ReadAll(dir.File("newer.tmp")), "newer");
  // A directory is refused as the target even though nothing holds it open.
  EXPECT_EQ(pc::DosRename(dir.File("newer.tmp"), dir.File("folder.obr")), pc::kDosAccessDenied);
}

TEST(WindowsDosFiles, SameFileGoesByIdentityNotSpelling) {
  TempDir dir;
  dir.Write("Pic.bmp", "a");
  // The contents equal those of Pic.bmp, so only the files' identity can tell them apart.
  dir.Write("other.bmp", "a");
  // Case and separators both differ, yet the two paths lead to one file.
  EXPECT_TRUE(pc::DosSameFile(dir.File("Pic.bmp"), Backslashed(dir.File("PIC.BMP"))));
  EXPECT_FALSE(pc::DosSameFile(dir.File("Pic.bmp"), dir.File("other.bmp")));
  EXPECT_FALSE(pc::DosSameFile(dir.File("Pic.bmp"), dir.File("missing.bmp")));
}

}  // namespace
