// SPDX-License-Identifier: GPL-3.0-or-later
// DOS file services on host files: name resolution, byte I/O with DOS error numbers, directory
// search order and filtering.
#include "pc/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// Runs the DOS file services against real files in a temporary directory and compares what they
// return with what the host file system holds. Relative strips the temporary directory from a
// resolved path so that expected values stay short, and Search gathers the names of a whole
// find-first, find-next run. The setups rely on a host whose names differ by case, and use links
// and FIFOs where the kind of file matters. The kept-listings switch and the current directory
// outlast a single call, so the tests that change them put them back at the end.
std::string Relative(const TempDir& dir, const std::string& host_path) {
  const std::string prefix = dir.Path() + "/";
  return host_path.rfind(prefix, 0) == 0 ? host_path.substr(prefix.size()) : host_path;
}

TEST(DosFilesTest, ResolvesEachComponentAsDosWould) {
  TempDir dir;
  // Three spellings of one name exist side by side, so a lookup has to choose. For aBC.dAT they
  // all tie when case is ignored, and ABC.DAT wins because 'B' (0x42) is below 'b' (0x62).
  dir.Write("exact/abc.dat", "1");
  dir.Write("exact/ABC.DAT", "2");
  dir.Write("exact/Abc.dat", "3");
  dir.Write("Sub/Deeper/File.Txt", "4");
  // Both paths are relative to the temporary directory. Each component is matched on its own:
  // empty ones and "." pass through unchanged, and after a component without a match the rest
  // stays as asked, so sub/missing/FILE.TXT changes only in its first part.
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"exact/abc.dat", "exact/abc.dat"},  // an exact name wins over the others
      {"exact/Abc.dat", "exact/Abc.dat"},
      {"exact/aBC.dAT", "exact/ABC.DAT"},  // first in case-insensitive order, ties by bytes
      {"SUB/deeper/FILE.TXT", "Sub/Deeper/File.Txt"},
      {"sub//DEEPER/./file.txt", "Sub//Deeper/./File.Txt"},
      {"sub/missing/FILE.TXT", "Sub/missing/FILE.TXT"},  // no match: kept as written
      {"nothing.dat", "nothing.dat"},
  };
  // The same answers from the directories read afresh (the viewer's way) and from kept listings.
  for (const bool kept : {false, true}) {
    // Set before the lookups of each round, so that the second round answers the same table from
    // listings held in memory.
    pc::KeepDirectoryListings(kept);
    for (const Case& c : cases) {
      EXPECT_EQ(Relative(dir, pc::ResolvePath(dir.Path() + "/" + c.asked)), c.found)
          << c.asked << (kept ? " (kept listings)" : "");
    }
  }
  // Back to the default before the remaining checks and the tests that follow in this process.
  pc::KeepDirectoryListings(false);
  // Relative paths resolve from the current directory.
  const std::string saved = std::filesystem::current_path();
  // The current directory belongs to the whole process, hence the saved copy above and the change
  // back below. A failed change ends the test, as the relative lookup would then search the wrong
  // place.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  EXPECT_EQ(pc::ResolvePath("SUB/DEEPER/FILE.TXT"), "Sub/Deeper/File.Txt");
  EXPECT_EQ(pc::DosCurrentDirectory(), dir.Path());
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST(DosFilesTest, PathsAreCutTo255Characters) {
  TempDir dir;
  const std::string base = dir.Path() + "/";
  // Pads the path to exactly kMaxPath characters: with a base of 20, the name is 235 times 'n'.
  // The base has to be shorter than the limit to leave room for a name.
  const std::string name(pc::kMaxPath - base.size(), 'n');
  dir.Write(name, "x");
  pc::DosHandle h = pc::kNoHandle;
  // No file with the longer name exists, so this open succeeds only if the suffix is dropped
  // before the lookup.
  ASSERT_EQ(pc::DosOpen(base + name + "TRAILING", false, &h), pc::kDosOk);
  pc::DosClose(h);
  EXPECT_EQ(pc::ResolvePath(base + name + "TRAILING").size(), pc::kMaxPath);
}

TEST(DosFilesTest, ByteIoCountsAndPositions) {
  TempDir dir;
  // One handle serves the whole test and its position carries over from step to step, so the
  // expected numbers depend on the order of the calls.
  dir.Write("data.bin", std::vector<uint8_t>{1, 2, 3, 4, 5});
  pc::DosHandle h = pc::kNoHandle;
  ASSERT_EQ(pc::DosOpen(dir.File("DATA.BIN"), false, &h), pc::kDosOk);
  uint8_t buf[8] = {};
  // Starts at a value no read here can deliver, so a count left unset would show.
  uint32_t n = 99;
  EXPECT_EQ(pc::DosRead(h, buf, 3, &n), pc::kDosOk);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(pc::DosRead(h, buf + 3, 8, &n), pc::kDosOk);  // fewer at the end: no error
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  // At the end of the file a read still succeeds and delivers 0 bytes: callers tell the end by the
  // count, not by an error.
  EXPECT_EQ(pc::DosRead(h, buf, 8, &n), pc::kDosOk);
  EXPECT_EQ(n, 0u);
  uint32_t pos = 0, len = 0;
  // The third argument is the origin: 0 the start, 1 the current position, 2 the end. The position
  // goes to 1, then 1 + 2 = 3, then 5 - 1 = 4.
  EXPECT_EQ(pc::DosSeek(h, 1, 0, &pos), pc::kDosOk);
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(pc::DosSeek(h, 2, 1, &pos), pc::kDosOk);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(pc::DosSeek(h, -1, 2, &pos), pc::kDosOk);
  EXPECT_EQ(pos, 4u);
  // From position 4 this would land at -6, before the start of the file, which is refused.
  EXPECT_EQ(pc::DosSeek(h, -10, 1, &pos), pc::kDosSeekError);
  EXPECT_EQ(pc::DosFileLength(h, &len), pc::kDosOk);
  EXPECT_EQ(len, 5u);
  // A handle opened for reading refuses writes.
  EXPECT_EQ(pc::DosWrite(h, buf, 1, &n), pc::kDosInvalidHandle);
  EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
  // Closing retires the handle, so its old value is then as invalid as kNoHandle.
  EXPECT_EQ(pc::DosClose(h), pc::kDosInvalidHandle);
  EXPECT_EQ(pc::DosRead(pc::kNoHandle, buf, 1, &n), pc::kDosInvalidHandle);
}

TEST(DosFilesTest, CreateEmptiesAndCreateNewRefusesAnExistingFile) {
  TempDir dir;
  dir.Write("Out.Obr", "old contents");
  pc::DosHandle h = pc::kNoHandle;
  ASSERT_EQ(pc::DosCreate(dir.File("OUT.OBR"), &h), pc::kDosOk);  // resolves to Out.Obr
  uint32_t n = 0;
  EXPECT_EQ(pc::DosWrite(h, "new", 3, &n), pc::kDosOk);
  EXPECT_EQ(n, 3u);
  pc::DosClose(h);
  // The old contents were 12 bytes long. Finding just three shows that the file was emptied, not
  // overwritten from the start, and that no second file named OUT.OBR took the data.
  EXPECT_EQ(dir.Read("Out.Obr"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  // The name is taken even though its case differs from Out.Obr. h still holds the closed handle's
  // value here, so the next check shows that a failure resets it.
  EXPECT_EQ(pc::DosCreateNew(dir.File("out.obr"), &h), pc::kDosFileExists);
  EXPECT_EQ(h, pc::kNoHandle);
  ASSERT_EQ(pc::DosCreateNew(dir.File("fresh.tmp"), &h), pc::kDosOk);
  pc::DosClose(h);
  EXPECT_TRUE(std::filesystem::exists(dir.File("fresh.tmp")));
}

TEST(DosFilesTest, OpenFailuresGiveDosErrorNumbers) {
  TempDir dir;
  dir.Write("plain.dat", "x");
  dir.MakeDir("folder.dat");
  // A plain open of a FIFO for reading waits until a writer appears, so a service that did not
  // refuse it would hang here.
  ASSERT_EQ(mkfifo(dir.File("pipe.dat").c_str(), 0600), 0);
  // create selects DosCreate instead of DosOpen. A missing last component is "file not found",
  // while plain.dat/inner, which uses a file as a directory, is "path not found".
  struct Case {
    const char* name;
    bool create;
    uint16_t error;
  } cases[] = {
      {"missing.dat", false, pc::kDosFileNotFound},
      {"plain.dat/inner", false, pc::kDosPathNotFound},
      {"folder.dat", false, pc::kDosAccessDenied},  // a directory is not opened as a file
      {"FOLDER.DAT", true, pc::kDosAccessDenied},
      {"pipe.dat", false, pc::kDosAccessDenied},  // neither is a FIFO, and nothing blocks
      {"pipe.dat", true, pc::kDosAccessDenied},
  };
  for (const Case& c : cases) {
    // A value other than kNoHandle, so the check below proves that the failing call stored
    // kNoHandle itself.
    pc::DosHandle h = 12345;
    const uint16_t got =
        c.create ? pc::DosCreate(dir.File(c.name), &h) : pc::DosOpen(dir.File(c.name), false, &h);
    EXPECT_EQ(got, c.error) << c.name << (c.create ? " create" : " open");
    EXPECT_EQ(h, pc::kNoHandle) << c.name;
  }
}

TEST(DosFilesTest, DeleteRenameAndSameFile) {
  TempDir dir;
  dir.Write("a.tmp", "a");
  dir.Write("b.tmp", "b");
  dir.MakeDir("sub");
  EXPECT_EQ(pc::DosDelete(dir.File("missing")), pc::kDosFileNotFound);
  EXPECT_EQ(pc::DosDelete(dir.File("SUB")), pc::kDosAccessDenied);
  EXPECT_EQ(pc::DosRename(dir.File("A.TMP"), dir.File("b.tmp")), pc::kDosOk);  // replaces b
  EXPECT_EQ(dir.Read("b.tmp"), (std::vector<uint8_t>{'a'}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.tmp")));
  // Depends on the rename above having taken a.tmp away.
  EXPECT_EQ(pc::DosRename(dir.File("a.tmp"), dir.File("c.tmp")), pc::kDosFileNotFound);

  // The target is relative to the link's own directory, so the link leads to b.tmp, which now
  // holds the contents of a.tmp.
  std::filesystem::create_symlink("b.tmp", dir.File("link.tmp"));
  // Holds the same single byte as b.tmp, so a comparison by contents would wrongly call them the
  // same file.
  dir.Write("other.tmp", "a");
  EXPECT_TRUE(pc::DosSameFile(dir.File("B.TMP"), dir.File("link.tmp")));
  EXPECT_FALSE(pc::DosSameFile(dir.File("b.tmp"), dir.File("other.tmp")));  // same bytes only
  EXPECT_FALSE(pc::DosSameFile(dir.File("b.tmp"), dir.File("missing")));
  EXPECT_EQ(pc::DosDelete(dir.File("B.tmp")), pc::kDosOk);
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.tmp")));
}

// Hands back the first call's code separately, because an empty list alone cannot tell a pattern
// without matches from a directory that does not exist.
std::vector<std::string> Search(const std::string& pattern, uint8_t mask, uint16_t* first_code) {
  std::vector<std::string> names;
  pc::DosSearch s;
  uint16_t code = pc::DosFindFirst(pattern, mask, &s);
  *first_code = code;
  while (code == 0) {
    names.push_back(s.Name);
    code = pc::DosFindNext(&s);
  }
  // Once a name has been found, the run may end only with "no more files". With no names, the code
  // is still the first one, which the caller checks.
  if (!names.empty()) {
    EXPECT_EQ(code, pc::kDosNoMoreFiles) << pattern;
  }
  return names;
}

TEST(DosFilesTest, SearchListsRegularVisibleFilesInCaseInsensitiveOrder) {
  TempDir dir;
  for (const char* name : {"b.DAT", "A.dat", "a.DAT", "_u.dat", "C.dat", ".hidden.dat", "x.SPK",
                           "noext", "Sub/inner.dat"}) {
    dir.Write(name, "x");
  }
  dir.MakeDir("folder.dat");
  // Links are judged by what they lead to: link.dat counts as a regular file and dirlink.dat as a
  // directory, while broken.dat and loop.dat lead nowhere and are left out.
  std::filesystem::create_symlink("b.DAT", dir.File("link.dat"));
  std::filesystem::create_symlink("nowhere", dir.File("broken.dat"));
  std::filesystem::create_symlink("loop.dat", dir.File("loop.dat"));
  std::filesystem::create_symlink("folder.dat", dir.File("dirlink.dat"));
  ASSERT_EQ(mkfifo(dir.File("pipe.dat").c_str(), 0600), 0);

  using Names = std::vector<std::string>;
  const std::string d = dir.Path();
  // The names are compared in order. "?" stands for exactly one character, so ?.dat leaves out
  // _u.dat and link.dat, and *.* also matches noext, which has no dot. The hidden bit adds
  // .hidden.dat to the regular files instead of replacing them.
  struct Case {
    std::string pattern;
    uint8_t mask;
    uint16_t first;
    Names names;
  } cases[] = {
      // '_' sorts before letters once they are folded to lower case; A.dat before a.DAT by bytes.
      {d + "/*.DAT",
       pc::kAttrArchive,
       0,
       {"_u.dat", "A.dat", "a.DAT", "b.DAT", "C.dat", "link.dat"}},
      {d + "//*.dat",
       pc::kAttrArchive,
       0,
       {"_u.dat", "A.dat", "a.DAT", "b.DAT", "C.dat", "link.dat"}},
      {d + "/?.dat", pc::kAttrArchive, 0, {"A.dat", "a.DAT", "b.DAT", "C.dat"}},
      {d + "/*.spk", pc::kAttrArchive, 0, {"x.SPK"}},
      {d + "/*",
       pc::kAttrArchive,
       0,
       {"_u.dat", "A.dat", "a.DAT", "b.DAT", "C.dat", "link.dat", "noext", "x.SPK"}},
      {d + "/*.*",
       pc::kAttrArchive,
       0,
       {"_u.dat", "A.dat", "a.DAT", "b.DAT", "C.dat", "link.dat", "noext", "x.SPK"}},
      {d + "/n*t", 0, 0, {"noext"}},
      {d + "/*.d?t",
       pc::kAttrHidden,
       0,
       {".hidden.dat", "_u.dat", "A.dat", "a.DAT", "b.DAT", "C.dat", "link.dat"}},
      {d + "/SUB/*.DAT", pc::kAttrArchive, 0, {"inner.dat"}},  // directory part resolved too
      {d + "/*.pck", pc::kAttrArchive, pc::kDosNoMoreFiles, {}},
      {d + "/nodir/*.dat", pc::kAttrArchive, pc::kDosPathNotFound, {}},
  };
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept listings" : "read afresh");
    pc::KeepDirectoryListings(kept);
    for (const Case& c : cases) {
      uint16_t first = 0;
      EXPECT_EQ(Search(c.pattern, c.mask, &first), c.names) << c.pattern;
      // Checked after the search above, which fills it in.
      EXPECT_EQ(first, c.first) << c.pattern;
    }
    // The directory bit brings directories (and links to them) in; sizes are reported.
    pc::DosSearch s;
    // folder.dat does not begin with 'd', so dirlink.dat is the one match and no order matters
    // here.
    ASSERT_EQ(pc::DosFindFirst(d + "/d*.dat", pc::kAttrDirectory, &s), 0);
    EXPECT_EQ(s.Name, "dirlink.dat");
    EXPECT_EQ(s.Attributes & pc::kAttrDirectory, pc::kAttrDirectory);
    // A mask of 0 still finds an ordinary file, though its attributes report the archive bit.
    ASSERT_EQ(pc::DosFindFirst(d + "/x.spk", 0, &s), 0);
    EXPECT_EQ(s.Size, 1u);
    EXPECT_EQ(s.Attributes, pc::kAttrArchive);
  }
  pc::KeepDirectoryListings(false);
}

// With listings kept, a directory is read once: what is added to it afterwards is not seen by a
// lookup that ignores case or by a search, until the listings are forgotten. By default (the
// viewer's way) every lookup and search reads the directory afresh.
TEST(DosFilesTest, AKeptListingAnswersUntilItIsForgotten) {
  TempDir dir;
  dir.Write("d/ROBOT.OBR", "x");
  const std::string d = dir.Path() + "/d";
  // Runs a new search on each call, so its answer shows what the service knows of the directory at
  // that moment.
  const auto obr_names = [&] {
    std::vector<std::string> names;
    pc::DosSearch s;
    for (uint16_t status = pc::DosFindFirst(d + "/*.OBR", pc::kAttrArchive, &s); status == 0;
         status = pc::DosFindNext(&s)) {
      names.push_back(s.Name);
    }
    return names;
  };
  using Names = std::vector<std::string>;
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept listings" : "read afresh");
    // The second round finds the files the first one left. They are removed before the listing is
    // read again; in the first round there is nothing to remove, which is no error.
    std::filesystem::remove(dir.File("d/X.TAB"));
    std::filesystem::remove(dir.File("d/NEW.OBR"));
    pc::KeepDirectoryListings(kept);
    // In the kept round this search reads the directory and so fixes the listing. It has to come
    // before the two files are written.
    EXPECT_EQ(obr_names(), Names{"ROBOT.OBR"});
    EXPECT_EQ(Relative(dir, pc::ResolvePath(d + "/x.tab")), "d/x.tab");
    dir.Write("d/X.TAB", "t");
    dir.Write("d/NEW.OBR", "n");
    // NEW.OBR sorts before ROBOT.OBR, so a fresh reading puts the added file first.
    EXPECT_EQ(obr_names(), (kept ? Names{"ROBOT.OBR"} : Names{"NEW.OBR", "ROBOT.OBR"}));
    EXPECT_EQ(Relative(dir, pc::ResolvePath(d + "/x.tab")), kept ? "d/x.tab" : "d/X.TAB");
    // An exact name is always found, kept listing or not.
    EXPECT_EQ(Relative(dir, pc::ResolvePath(d + "/X.TAB")), "d/X.TAB");
    // Passing the setting already in force is enough to drop the listings, so the next search sees
    // both added files.
    pc::KeepDirectoryListings(kept);  // forgets
    EXPECT_EQ(obr_names(), (Names{"NEW.OBR", "ROBOT.OBR"}));
    EXPECT_EQ(Relative(dir, pc::ResolvePath(d + "/x.tab")), "d/X.TAB");
  }
  pc::KeepDirectoryListings(false);
}

}  // namespace
