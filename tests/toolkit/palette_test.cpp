// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx palette and the toolkit's palette files: every format written (JASC-PAL as the viewer
// reads it, GIMP .gpl, .act of 768 or 772 bytes, a 16 x 16 PNG swatch) and read back, the other
// forms editors write read, and junk, cut short and wrongly sized files refused with the reason.
#include <gtest/gtest.h>
#include <png.h>

#include <array>

#include "png/png_write.h"
#include "support/png_inspect.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// Each test works in a directory of its own, which SetUp fills. Runs of dosgfx take that directory
// as their working directory, so file names in the arguments are bare names inside it.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values must be made before the palette file, which is written from them. SUN.SCR brings
    // no colours of its own, so a run on it takes them from paleta1.pal in the same directory.
    values_ = PaletteValues();
    dir_.Write("paleta1.pal", JascPalette(values_));
    dir_.Write("SUN.SCR", Ramp(64000, 3));
    dir_.Write("ART.SPK", Spk(3, 1));
  }
  RunResult Palette(const std::string& args) { return Dosgfx(dir_.Path(), "palette " + args); }
  // The 768 bytes of colours that `file` holds as a palette, through dosgfx palette (a
  // transparent index of the file gives 4 bytes more).
  Bytes ReadBack(const std::string& file) {
    // A failed run is only noted by the EXPECT below, and the read still happens. Without this
    // removal it could find the back.act of an earlier call and compare the wrong palette.
    std::remove(dir_.File("back.act").c_str());
    const RunResult r = Palette("--format act -o back.act " + file);
    EXPECT_EQ(r.Code, 0) << r.Err;
    Bytes back = dir_.Read("back.act");
    // The last four bytes are a count and a transparent index, not colours. Only the returned copy
    // is cut; back.act on disk keeps its 772 bytes for tests that look at them.
    if (back.size() == 772) back.resize(768);
    return back;
  }
  // A PNG through libpng's simplified writer.
  void Png(const std::string& name, uint32_t w, uint32_t h, uint32_t format, const Bytes& pixels,
           const Bytes& colormap = {}) {
    // libpng wants the structure zeroed and its version set before any call of the simplified
    // interface.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    // A colour map is given as three bytes an entry, so 15 bytes are 5 entries. With no map this
    // is 0, and the pointer passed below is null.
    image.colormap_entries = static_cast<uint32_t>(colormap.size() / 3);
    // The row stride of 0 lets libpng work it out from width and format. A failed ASSERT leaves
    // this helper only; the test that called it runs on.
    ASSERT_TRUE(png_image_write_to_file(&image, dir_.File(name).c_str(), 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()));
  }

  // A grey PNG of 4096 x 4096 (a few kilobytes), and a picture for import.
  void WriteFlatPngHuge() {
    // One value repeated over 16,777,216 pixels compresses to very little, so the file is large in
    // its dimensions only.
    Png("huge.png", 4096, 4096, PNG_FORMAT_GRAY, Bytes(size_t{4096} * 4096, 128));
    // 320 x 200 pixels are the 64000 bytes given. The import runs need this picture to be there,
    // so that the palette is what they complain of.
    Png("in.png", 320, 200, PNG_FORMAT_GRAY, Bytes(64000, 1));
  }

  std::vector<uint8_t> values_;
  test_support::TempDir dir_;
};

TEST_F(PaletteTest, EveryFormatIsWrittenAndReadBack) {
  const Bytes values(values_.begin(), values_.end());
  for (const char* format : {"pal", "gpl", "act", "png"}) {
    SCOPED_TRACE(format);
    const std::string out = std::string("p.") + format;
    // No --format is given, so the ending of the output name has to choose the format.
    const RunResult r = Palette("-o " + out + " SUN.SCR");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadBack(out), values);
  }
  // Every format gives the sheet the same colours as the JASC-PAL file the viewer reads.
  for (const char* format : {"pal", "gpl", "act", "png"}) {
    SCOPED_TRACE(format);
    // "pal" comes first in the list, so sheet-pal.png exists when the other three sheets are
    // compared with it. The p.* files are those the loop above wrote.
    const RunResult r = Dosgfx(dir_.Path(), std::string("sheet --palette p.") + format +
                                                " -o sheet-" + format + ".png SUN.SCR");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(dir_.Read(std::string("sheet-") + format + ".png") == dir_.Read("sheet-pal.png"));
  }
  // Each file as it is written.
  EXPECT_EQ(ReadText(dir_.File("p.pal")), JascPalette(values_));
  const std::vector<std::string> gpl = Lines(ReadText(dir_.File("p.gpl")));
  // Four lines come before the colours, so colour n stands at gpl[4 + n]. The fourth of them,
  // gpl[3], is not checked here.
  ASSERT_EQ(gpl.size(), 4u + 256);
  EXPECT_EQ(gpl[0], "GIMP Palette");
  EXPECT_EQ(gpl[1], "Name: SUN.SCR");
  EXPECT_EQ(gpl[2], "Columns: 16");
  // Numbers are padded to three places, and a tab parts them from the name.
  EXPECT_EQ(gpl[4], " 11  48  85\tIndex 0");
  EXPECT_EQ(dir_.Read("p.act"), values);
  const test_support::PngFile png = test_support::InspectPngFile(dir_.File("p.png"));
  EXPECT_EQ(png.Width, 16u);
  EXPECT_EQ(png.Height, 16u);
  EXPECT_EQ(png.ColourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.Palette, values_);
  EXPECT_EQ(png.Pixels, Ramp(256, 0));
  // An SPK's palette as .act names its transparent index, 255; a GRF gives its own palette.
  ASSERT_EQ(Palette("-o s.act ART.SPK").Code, 0);
  const Bytes act = dir_.Read("s.act");
  ASSERT_EQ(act.size(), 772u);
  // Two 16-bit numbers, high byte first: 1, 0 is a count of 256 and 0, 255 is the transparent
  // index 255.
  EXPECT_EQ(Bytes(act.begin() + 768, act.end()), (Bytes{1, 0, 0, 255}));
  std::vector<uint8_t> own(768);
  // The values wrap at 256 (i = 52 gives 260, stored as 4). They begin 0, 5, 10 where paleta1.pal
  // begins 11, 48, 85, so the result tells which of the two palettes was used.
  for (int i = 0; i < 768; ++i) own[i] = static_cast<uint8_t>(i * 5);
  dir_.Write("OWN.GRF", Grf(2, 2, own));
  ASSERT_EQ(Palette("--json -o g.act OWN.GRF").Code, 0);
  EXPECT_EQ(dir_.Read("g.act"), Bytes(own.begin(), own.end()));
}

TEST_F(PaletteTest, TheFormsEditorsWriteAreRead) {
  // Gives the whole 768 bytes expected of a short palette: the colours listed, then black up to
  // entry 255.
  auto with = [](const std::vector<std::array<uint8_t, 3>>& colours) {
    Bytes out(768, 0);
    for (size_t i = 0; i < colours.size(); ++i)
      std::copy(colours[i].begin(), colours[i].end(), out.begin() + 3 * i);
    return out;
  };
  Bytes act772(768, 0);
  act772[0] = 1;
  act772[3] = 2;
  act772[6] = 3;  // past the count: black
  // Count 2, transparent index 1, high bytes first. The third colour set above lies beyond that
  // count, so it must not come back.
  act772.insert(act772.end(), {0, 2, 0, 1});
  Bytes rgb(16 * 16 * 3);
  // 16 x 16 is exactly 256 pixels, so the whole picture, row after row, is the palette expected.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  Png("rgb.png", 16, 16, PNG_FORMAT_RGB, rgb);
  // The first pixel has alpha 0, yet its colour 1, 2, 3 is expected: transparency does not blank a
  // palette entry.
  Png("small.png", 2, 1, PNG_FORMAT_RGBA, {1, 2, 3, 0, 4, 5, 6, 255});
  // The three pixels use entries 0, 1 and 4 of five. All five are expected in the order of the
  // map, so the palette must come from the map and not from the pixels.
  Png("five.png", 3, 1, PNG_FORMAT_RGB_COLORMAP, {0, 1, 4},
      {9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6});
  struct Case {
    const char* Name;
    std::string File;
    std::string Text;  // the file's bytes, unless written above
    Bytes Want;
  } cases[] = {
      {"JASC-PAL, LF lines, tabs, a fourth number, 2 colours", "a.pal",
       "JASC-PAL\n0100\n2\n1\t2 3 255\n\n4   5 6\n", with({{1, 2, 3}, {4, 5, 6}})},
      {"GIMP palette with its header, comments and names", "b.gpl",
       "GIMP Palette\nName: Test\nColumns: 4\n#\n# a comment\n  1   2   3\tOne\n4 5 6 Two words\n",
       with({{1, 2, 3}, {4, 5, 6}})},
      {"raw 768 bytes", "raw.bin", std::string(768, '\x07'), Bytes(768, 7)},
      {".act of 772 bytes: its count", "c.act", std::string(act772.begin(), act772.end()),
       with({{1, 0, 0}, {2, 0, 0}})},
      {"true-colour PNG: its first 256 pixels", "rgb.png", "", rgb},
      {"true-colour PNG of 2 pixels: black after them", "small.png", "",
       with({{1, 2, 3}, {4, 5, 6}})},
      {"indexed PNG: its PLTE, black after it", "five.png", "",
       with({{9, 8, 7}, {6, 5, 4}, {3, 2, 1}, {1, 2, 3}, {4, 5, 6}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // An empty Text stands for a PNG that was made above; writing it would wipe that picture.
    if (!c.Text.empty()) dir_.Write(c.File, c.Text);
    EXPECT_EQ(ReadBack(c.File), c.Want);
  }
  // The .act's transparent index goes along.
  ReadBack("c.act");
  // The loop ended on five.png, so c.act is converted once more and the file itself is read, since
  // ReadBack returns the colours alone.
  const Bytes act = dir_.Read("back.act");
  ASSERT_EQ(act.size(), 772u);
  // The index 1 is kept, but the count is now 256 and not the 2 of c.act: the colours after the
  // second are written out as black.
  EXPECT_EQ(Bytes(act.begin() + 768, act.end()), (Bytes{1, 0, 0, 1}));
}

TEST_F(PaletteTest, JunkCutAndWronglySizedFilesAreRefusedWithTheReason) {
  std::string lines;
  // Ten colour lines serve two cases: too few for the 256 that cut.pal names, and never reached in
  // over.pal, whose count of 300 is the reason given.
  for (int i = 0; i < 10; ++i) lines += "1 2 3\n";
  std::string gimp_many = "GIMP Palette\n";
  // One colour more than a palette holds.
  for (int i = 0; i < 257; ++i) gimp_many += "1 2 3\n";
  Bytes count0(768, 0), index300(768, 0);
  count0.insert(count0.end(), {0, 0, 0xFF, 0xFF});
  // Count 1, 0 is 256, a good one, so only the index is wrong: 1 * 256 + 44 = 300. In count0 the
  // first two bytes make the count 0.
  index300.insert(index300.end(), {1, 0, 1, 44});
  WriteFlatPngHuge();
  struct Case {
    const char* File;
    std::string Text;
    // Only a part of the line: the program's name and the file's name before it are checked apart.
    const char* Reason;
  } cases[] = {
      {"junk.pal", "hello\n",
       "not a palette file: expected JASC-PAL or GIMP palette text, a PNG, or a colour table of "
       "768 or 772 bytes (.act, raw); it is 6 bytes beginning \"hello\\x0A\""},
      {"empty.pal", "",
       "not a palette file: expected JASC-PAL or GIMP palette text, a PNG, or a colour table of "
       "768 or 772 bytes (.act, raw); it is 0 bytes"},
      {"cut.pal", "JASC-PAL\r\n0100\r\n256\r\n" + lines,
       "a JASC-PAL file cut short: 256 colours named, 10 given"},
      {"over.pal", "JASC-PAL\n0100\n300\n" + lines,
       "line 3 of a JASC-PAL file is not a number of colours from 1 to 256"},
      {"value.pal", "JASC-PAL\n0100\n1\n1 256 3\n",
       "line 4 of a JASC-PAL file is not red, green and blue 0 to 255"},
      {"long.pal", "JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n",
       "a JASC-PAL file of 1 colours that goes on after them (line 5)"},
      {"version.pal", "JASC-PAL\n0200\n1\n1 2 3\n", "its second line is not 0100"},
      {"many.gpl", gimp_many, "a GIMP palette of more than 256 colours"},
      {"bad.gpl", "GIMP Palette\n1 2\n", "line 2 of a GIMP palette is not red, green and blue"},
      {"none.gpl", "GIMP Palette\n# nothing\n", "a GIMP palette without colours"},
      {"short.act", std::string(767, '\0'), "it is 767 bytes"},
      {"long.act", std::string(769, '\0'), "it is 769 bytes"},
      {"count0.act", std::string(count0.begin(), count0.end()),
       "a 772-byte colour table (.act) whose count of colours is 0, not 1 to 256"},
      {"index300.act", std::string(index300.begin(), index300.end()),
       "a 772-byte colour table (.act) whose transparent index is 300"},
      {"broken.png", std::string("\x89PNG\r\n\x1a\n") + "not really", "not a readable PNG"},
      {"huge.png", "", "a PNG of 4096 x 4096, larger than a palette's picture can be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    // The picture made above must stay. An empty Text cannot be the sign here as it is in the test
    // before, because empty.pal really is written with no bytes.
    if (std::string(c.File) != "huge.png") dir_.Write(c.File, c.Text);
    // A palette file is read as the input of one command and through --palette by two others. All
    // three must refuse it with the same reason and code.
    for (const std::string& command :
         {"palette -o x.act " + std::string(c.File),
          "import --palette " + std::string(c.File) + " -o A.SCR in.png",
          "export --palette " + std::string(c.File) + " -o out SUN.SCR"}) {
      const RunResult r = Dosgfx(dir_.Path(), command);
      EXPECT_EQ(r.Code, 2) << command;
      // rfind from position 0 finds the text only at the very start, so the line must open with
      // the file's name.
      EXPECT_EQ(r.Err.rfind(std::string("dosgfx: ") + c.File + ": ", 0), 0u) << r.Err;
      EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
      EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    }
  }
}

TEST_F(PaletteTest, APaletteTheViewerReadsOtherwiseIsRefused) {
  // 16 colours: the viewer takes the count line for a colour, and so would show other colours.
  std::string text = "JASC-PAL\r\n0100\r\n16\r\n";
  // The file is in order by its own count. Only a reader that expects colours straight after the
  // second line goes wrong, making the count line colour 0: 16 0 0.
  for (int i = 0; i < 16; ++i) text += "255 0 0\r\n";
  // Replaces the good palette from SetUp, which SUN.SCR would otherwise get its colours from.
  dir_.Write("paleta1.pal", text);
  RunResult r = Palette("-o x.act SUN.SCR");
  EXPECT_EQ(r.Code, 2);
  EXPECT_EQ(r.Err,
            "dosgfx: paleta1.pal: the viewer reads this JASC-PAL file otherwise (colour 0 is "
            "255 0 0 in the file, 16 0 0 in the viewer): the viewer takes 256 lines of red, green "
            "and blue between single spaces, as dosgfx palette --format pal writes them\n");
  // The same file under another name is no palette the viewer reads: taken as it says.
  dir_.Write("red.pal", text);
  r = Palette("-o x.act red.pal");
  ASSERT_EQ(r.Code, 0) << r.Err;
  Bytes want(768, 0);
  // Sets the red byte of the first 16 colours; green, blue and the other 240 colours stay 0.
  for (int i = 0; i < 16; ++i) want[3 * i] = 255;
  EXPECT_EQ(dir_.Read("x.act"), want);
}

TEST_F(PaletteTest, UsageErrors) {
  // In order: no output named, an ending that is no format, a format that does not exist although
  // the ending is good, no input, and two inputs.
  for (const char* args : {"SUN.SCR", "-o x.txt SUN.SCR", "--format bmp -o x.pal SUN.SCR",
                           "-o x.pal", "-o x.pal SUN.SCR SUN.SCR"}) {
    const RunResult r = Palette(args);
    // Code 1 is for a command line that cannot be run; a file that cannot be used gives 2 in the
    // tests above.
    EXPECT_EQ(r.Code, 1) << args;
    EXPECT_NE(r.Err.find("Usage: dosgfx palette"), std::string::npos) << args << r.Err;
  }
}

}  // namespace
}  // namespace toolkit_test
