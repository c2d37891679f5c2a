// SPDX-License-Identifier: GPL-3.0-or-later
// The loader: name rules, the choice of kind, the held file, the TAB companion and the limits of
// the directory.
#include <cctype>
#include <string>

#include "decoding_fixture.h"
#include "pc/dos_files.h"

namespace decoding_test {
namespace {

using decoding::LoadImage;
using decoding::Store;

constexpr uint16_t kFailed = decoding::kLoadFailed;

// A small file that the decoder of `kind` accepts, one row wide where a width applies.
Bytes FileFor(uint8_t kind) {
  switch (kind) {
    case decoding::kKindSpk:
      return Concat({SpkLiteral(Ramp(320)), SpkEnd()});
    case decoding::kKindPck:
      return {0x00, 0xFE, 0x01, 0x07, 0xFF};
    case decoding::kKindScr:
      return Ramp(64000);
    case decoding::kKindGrf:
      return Concat({{0x00, 0x01, 0x00, 0x00, 0x00}, Bytes(768, 4), {9, 9}});
    case decoding::kKindDat:
      return Ramp(320);  // a whole number of rows of 16, 32 and 160
    case decoding::kKindObr:
      return {0x00, 0x02, 0x00, 0x01, 9, 9};
  }
  return {};
}

TEST_F(DecodingTest, NameRulesChooseKindAndTileWidth) {
  struct Case {
    const char* asked;
    const char* on_disk;  // the directory search is case-insensitive
    uint16_t selector;
    uint8_t kind;
    uint16_t width;
  } cases[] = {
      {"icons.dat", "icons.dat", 0xFFFF, decoding::kKindSpk, 320},
      {"FLOOR.DAT", "floor.dat", 7, decoding::kKindDat, 32},  // every DAT: 32 unless special
      {"interwin.dat", "INTERWIN.DAT", 0xFFFF, decoding::kKindDat, 160},
      {"DETBLOB.DAT", "DetBlob.Dat", 0xFFFF, decoding::kKindDat, 16},
      {"SPICONS.DAT", "SPICONS.DAT", 0xFFFF, decoding::kKindDat, 32},
      {"MEDIBITS.DAT", "MEDIBITS.DAT", 0xFFFF, decoding::kKindDat, 32},
      {"TEXTURE.DAT", "TEXTURE.DAT", 0xFFFF, decoding::kKindDat, 32},
      {"DETBORD.DAT", "DETBORD.DAT", 0xFFFF, decoding::kKindSpk, 320},
      {"detbord2.dat", "DETBORD2.DAT", 0xFFFF, decoding::kKindSpk, 320},
      {"MEDIBORD.DAT", "MEDIBORD.DAT", 0xFFFF, decoding::kKindSpk, 320},
      {"SCANBORD.DAT", "SCANBORD.DAT", 0xFFFF, decoding::kKindSpk, 320},
      {"UNIBORD.DAT", "UNIBORD.DAT", 0xFFFF, decoding::kKindSpk, 320},
      {"TAC01.SCR", "tac01.scr", 0xFFFF, decoding::kKindSpk, 320},
      {"TAC02.SCR", "TAC02.SCR", 5, decoding::kKindScr, 320},
      {"DETBLOB.DATX", "DETBLOB.DATX", 0xFFFF, decoding::kKindDat, 32},  // not the special name
      {"X.DAT.SPK", "X.DAT.SPK", 0xFFFF, decoding::kKindSpk, 320},       // .SPK comes first
      {"pic.grf", "PIC.GRF", 0xFFFF, decoding::kKindGrf, 2},
      {"PIC.OBR", "pic.obr", 0xFFFF, decoding::kKindObr, 2},
      {"R.PCK", "r.pck", 0xFFFF, decoding::kKindPck, 31},
      {"S.SPK", "S.SPK", 0xFFFF, decoding::kKindSpk, 320},
  };
  for (const Case& c : cases) {
    SetUp();
    Write(c.on_disk, FileFor(c.kind));
    if (c.kind == decoding::kKindPck) Write("R.TAB", Tab({0}));
    EXPECT_EQ(LoadImage(c.asked, c.selector), 0) << c.asked;
    EXPECT_EQ(Store.FileKind, c.kind) << c.asked;
    EXPECT_EQ(Sprite(0).Width, c.width) << c.asked;
    std::string upper = c.asked;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Store.OpenFileName, upper) << c.asked;
    TearDown();
  }
}

TEST_F(DecodingTest, NamesWithoutAKnownKindLeaveTheHeldFile) {
  Write("A.SCR", FileFor(decoding::kKindScr));
  Write("VERYLONGNAME.DAT", FileFor(decoding::kKindDat));
  Write("README.TXT", FileFor(decoding::kKindDat));
  ASSERT_EQ(LoadImage("A.SCR", decoding::kAllSprites), 0);
  // Cut to 12 characters first: VERYLONGNAME holds none of the extensions.
  for (const char* name : {"VERYLONGNAME.DAT", "README.TXT", ""}) {
    EXPECT_EQ(LoadImage(name, decoding::kAllSprites), kFailed) << name;
    EXPECT_EQ(Store.OpenFileName, "A.SCR") << name;
    EXPECT_EQ(Store.FileKind, decoding::kKindScr) << name;
    EXPECT_EQ(Store.SpriteCount, 1) << name;
    EXPECT_TRUE(machine::IsOpen(decoding::State.ImageFile)) << name;
  }
}

TEST_F(DecodingTest, FailedOpenReopensTheHeldFileFromItsStart) {
  // The very first load of a missing name holds nothing.
  EXPECT_EQ(LoadImage("B.GRF", decoding::kAllSprites), kFailed);
  EXPECT_EQ(Store.OpenFileName, "");
  EXPECT_EQ(Store.FileKind, decoding::kKindNone);
  EXPECT_FALSE(machine::IsOpen(decoding::State.ImageFile));

  Write("A.SCR", FileFor(decoding::kKindScr));
  ASSERT_EQ(LoadImage("a.scr", decoding::kAllSprites), 0);
  // The same name again starts where the last load stopped: at the end, so it fails.
  EXPECT_EQ(LoadImage("A.SCR", decoding::kAllSprites), kFailed);
  EXPECT_EQ(LoadImage("B.GRF", decoding::kAllSprites), kFailed);
  EXPECT_EQ(Store.OpenFileName, "A.SCR");
  EXPECT_EQ(Store.FileKind, decoding::kKindScr);
  EXPECT_EQ(machine::Position(decoding::State.ImageFile), 0u);
  // Reopened at its start, the held file decodes again.
  Reset();
  EXPECT_EQ(LoadImage("A.SCR", decoding::kAllSprites), 0);
  EXPECT_EQ(Pixels(0), FileFor(decoding::kKindScr));
  EXPECT_EQ(machine::TakeIoResult(), 0);  // nothing left pending by the loads
}

TEST_F(DecodingTest, HeldFilesGoOnFromWhereTheLastLoadStopped) {
  const Bytes first = Ramp(640, 1);
  const Bytes second = Ramp(320, 100);
  Write("S.SPK", Concat({SpkLiteral(first), SpkEnd(), SpkLiteral(second), SpkEnd()}));
  EXPECT_EQ(LoadImage("S.SPK", decoding::kAllSprites), 0);
  EXPECT_EQ(LoadImage("S.SPK", decoding::kAllSprites), 1);
  EXPECT_EQ(Sprite(1).Height, 1);
  EXPECT_EQ(Sprite(1).PixelOffset, 640u);
  EXPECT_EQ(Pixels(1), second);

  // A DAT file kept open is at its end: nothing is read, the height comes from the length.
  Reset();
  Write("T.DAT", Ramp(4096, 1));
  ASSERT_EQ(LoadImage("T.DAT", decoding::kAllSprites), 0);
  const Bytes untouched = Pool(4096, 4096);
  EXPECT_EQ(LoadImage("T.DAT", decoding::kAllSprites), 1);
  EXPECT_EQ(Sprite(1).Width, 32);
  EXPECT_EQ(Sprite(1).Height, 128);
  EXPECT_EQ(Sprite(1).PixelOffset, 4096u);
  EXPECT_EQ(Pool(4096, 4096), untouched);
}

TEST_F(DecodingTest, TabCompanionSizes) {
  struct Case {
    size_t tab_bytes;  // 0: no TAB file at all
    bool present;
    uint16_t result;
    uint16_t entries;  // TabEntryCount afterwards (it starts at 9 from an earlier TAB)
  } cases[] = {
      {0, false, kFailed, 9}, {0, true, kFailed, 9},    {1, true, kFailed, 0},
      {2, true, 0, 1},        {3, true, 0, 1},          {1022, true, 255, 511},
      {1024, true, 255, 512}, {1025, true, kFailed, 9},
  };
  for (const Case& c : cases) {
    SetUp();
    Store.TabEntryCount = 9;
    // Every entry points at the one record at offset 0.
    Write("ROBOT.PCK", {0x00, 0xFE, 0x01, 0x07, 0xFF});
    if (c.present) Write("robot.tab", Bytes(c.tab_bytes, 0));
    const std::string what = std::to_string(c.tab_bytes) + (c.present ? "" : " (none)");
    EXPECT_EQ(LoadImage("ROBOT.PCK", decoding::kAllSprites), c.result) << what;
    EXPECT_EQ(Store.TabEntryCount, c.entries) << what;
    // The PCK file is held whatever became of its TAB.
    EXPECT_EQ(Store.FileKind, decoding::kKindPck) << what;
    EXPECT_EQ(Store.OpenFileName, "ROBOT.PCK") << what;
    EXPECT_FALSE(machine::IsOpen(decoding::State.TabFile)) << what;
    // A load of all 512 stops with a full directory and keeps it.
    EXPECT_EQ(Store.SpriteCount, c.result == kFailed ? 0 : c.result + 1) << what;
    TearDown();
  }
}

TEST_F(DecodingTest, TabIsReadAgainAfterItFailed) {
  // Both records have no whole row, so both sprites lie at offset 0 and the later one's pixels
  // end up on top: that shows the order in which they were decoded.
  const Bytes a = {0x00, 0xFE, 0x01, 0x0A, 0xFF};
  const Bytes b = {0x02, 0xFE, 0x01, 0x0B, 0x0C, 0xFF};
  Write("ROBOT.PCK", Concat({a, b}));
  EXPECT_EQ(LoadImage("ROBOT.PCK", decoding::kAllSprites), kFailed);
  EXPECT_TRUE(decoding::State.TabReadPending);
  EXPECT_EQ(Store.SpriteCount, 0);
  // The TAB lists the records in reverse order; the second attempt reads and uses it.
  Write("ROBOT.TAB", Tab({5, 0}));
  EXPECT_EQ(LoadImage("ROBOT.PCK", decoding::kAllSprites), 1);
  EXPECT_FALSE(decoding::State.TabReadPending);
  EXPECT_EQ(Sprite(0).TopOffset, 2);
  EXPECT_EQ(Sprite(1).TopOffset, 0);
  EXPECT_EQ(Pool(0, 3), (Bytes{0x0A, 0xFF, 0xFF}));
  // Once held with its TAB, the same name is decoded in file order from the start.
  Reset();
  EXPECT_EQ(LoadImage("ROBOT.PCK", decoding::kAllSprites), 1);
  EXPECT_EQ(Sprite(0).TopOffset, 0);
  EXPECT_EQ(Sprite(1).TopOffset, 2);
  EXPECT_EQ(Pool(0, 3), (Bytes{0x0B, 0x0C, 0xFF}));
}

TEST_F(DecodingTest, TabNameDropsEverythingFromTheFirstDot) {
  Write("MY.BOT.PCK", {0x00, 0xFF});
  Write("MY.BOT.TAB", Tab({0}));
  EXPECT_EQ(LoadImage("MY.BOT.PCK", decoding::kAllSprites), kFailed);
  Write("MY.TAB", Tab({0}));
  EXPECT_EQ(LoadImage("MY.BOT.PCK", decoding::kAllSprites), 0);
}

TEST_F(DecodingTest, PckSingleSpritesAndFailuresInALoadOfAll) {
  const Bytes first = {0x01, 0xFE, 0x01, 0x05, 0xFF};
  const Bytes second = {0x02, 0xFE, 0x01, 0x06, 0xFF};
  const Bytes bad = {0x03, 0xFE};  // stops after the run code
  Write("P.PCK", Concat({first, second, bad}));
  Write("P.TAB", Tab({0, 10, 5, 10}));  // entries 1 and 3 fail
  EXPECT_EQ(LoadImage("P.PCK", 2), 0);
  EXPECT_EQ(Sprite(0).TopOffset, 2);
  // Selectors beyond the TAB decode nothing.
  EXPECT_EQ(LoadImage("P.PCK", 4), kFailed);
  EXPECT_EQ(LoadImage("P.PCK", 600), kFailed);
  EXPECT_EQ(Store.SpriteCount, 1);
  // A single sprite that fails keeps its entry.
  decoding::StartDecoding();
  decoding::SetBaseDirectory(dir_.Path());
  EXPECT_EQ(LoadImage("P.PCK", 1), kFailed);
  EXPECT_EQ(Store.SpriteCount, 1);

  // In a load of all, failed sprites leave the directory and later ones move up; the last one
  // failing gives -1 but keeps the others.
  decoding::StartDecoding();
  decoding::SetBaseDirectory(dir_.Path());
  EXPECT_EQ(LoadImage("P.PCK", decoding::kAllSprites), kFailed);
  EXPECT_EQ(Store.SpriteCount, 2);
  EXPECT_EQ(Sprite(0).TopOffset, 1);
  EXPECT_EQ(Sprite(1).TopOffset, 2);
}

TEST_F(DecodingTest, FullDirectoryRefusesEveryLoad) {
  Write("A.OBR", FileFor(decoding::kKindObr));
  Write("B.OBR", FileFor(decoding::kKindObr));
  ASSERT_EQ(LoadImage("A.OBR", decoding::kAllSprites), 0);
  Store.SpriteCount = decoding::kMaxSprites;
  EXPECT_EQ(LoadImage("B.OBR", decoding::kAllSprites), kFailed);
  EXPECT_EQ(Store.OpenFileName, "A.OBR");
  EXPECT_EQ(Store.SpriteCount, decoding::kMaxSprites);
  EXPECT_EQ(decoding::DecodeSprite(0, decoding::kKindObr, false), kFailed);
  EXPECT_EQ(Store.SpriteCount, decoding::kMaxSprites);
}

TEST_F(DecodingTest, PathsJoinTheBaseDirectoryAndAreCut) {
  // A trailing '/' on the base directory gives a double one, which still finds the file.
  Write("A.OBR", FileFor(decoding::kKindObr));
  decoding::SetBaseDirectory(dir_.Path() + "/");
  EXPECT_EQ(LoadImage("A.OBR", decoding::kAllSprites), 0);
  // A path longer than 255 characters is cut: here to a name that exists.
  decoding::StartDecoding();
  const std::string base = dir_.Path() + "/";
  const std::string stem(pc::kMaxPath - base.size() - 1, 'd');
  dir_.MakeDir(stem);
  decoding::SetBaseDirectory(base + stem);  // + "/" + name makes 256 or more
  Write(stem + "/A.OBR", FileFor(decoding::kKindObr));
  EXPECT_EQ(LoadImage("A.OBR", decoding::kAllSprites), kFailed);  // path cut to ".../"
}

TEST_F(DecodingTest, APendingResultDoesNotSpoilALoad) {
  Write("A.OBR", FileFor(decoding::kKindObr));
  machine::ByteFile other;
  (void)machine::OpenForReading(other, dir_.File("missing"));  // leaves error 2 pending
  EXPECT_EQ(LoadImage("A.OBR", decoding::kAllSprites), 0);
  EXPECT_EQ(machine::TakeIoResult(), 0);
}

}  // namespace
}  // namespace decoding_test
