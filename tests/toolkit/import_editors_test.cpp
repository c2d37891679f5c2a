// SPDX-License-Identifier: GPL-3.0-or-later
// Exported pictures edited with real tools (ImageMagick's convert and Pillow from Debian, which
// rewrite the palette in orders of their own, trim it, quantize, save true colour, move the
// transparency) and imported back: every result shows what the edited picture shows. Each pixel
// has the edited PNG's colour wherever the game's palette has that colour, the colour that the
// same picture saved as true colour maps to otherwise, and transparency exactly where the PNG is
// transparent; a picture whose palette was kept comes back byte for byte, and so does an unedited
// export remapped onto the demo palette.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "png/png_read.h"
#include "support/png_inspect.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

constexpr char kImageMagick[] = "/usr/bin/convert";
constexpr char kPython[] = "/usr/bin/python3";

// Runs a tool without a shell in `cwd`; its output goes to /dev/null. Its exit code.
int RunTool(const std::string& cwd, const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* null = std::fopen("/dev/null", "w");
    if (null != nullptr) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(args[0], const_cast<char* const*>(args.data()));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pillow scripts: `src` and `dst` are set before them.
const char kPillowOptimize[] = "Image.open(src).save(dst, optimize=True)";
const char kPillowQuantize[] = "Image.open(src).convert('RGB').quantize(64).save(dst)";
const char kPillowRgb[] = "Image.open(src).convert('RGB').save(dst)";
const char kPillowPlain[] = "Image.open(src).save(dst)";
// The same picture with its palette in reverse order (index i becomes 255 - i).
const char kReversed[] =
    "im = Image.open(src); p = im.getpalette()\n"
    "out = Image.new('P', im.size); out.putdata([255 - v for v in im.getdata()])\n"
    "out.putpalette(sum([p[3 * (255 - i):3 * (255 - i) + 3] for i in range(256)], []))\n"
    "out.save(dst)";
// The palette cut to the entries the picture uses, renumbered from 0 in order of use.
const char kTrimmed[] =
    "im = Image.open(src); p = im.getpalette(); data = list(im.getdata())\n"
    "used = sorted(set(data)); new = {v: k for k, v in enumerate(used)}\n"
    "out = Image.new('P', im.size); out.putdata([new[v] for v in data])\n"
    "out.putpalette(sum([p[3 * v:3 * v + 3] for v in used], []))\n"
    "out.save(dst)";
// The transparent index moved from 255 to 0: indices 0 and 255 swap, the tRNS names 0.
const char kMovedTrns[] =
    "im = Image.open(src); p = im.getpalette()\n"
    "swap = lambda v: 255 - v if v in (0, 255) else v\n"
    "out = Image.new('P', im.size); out.putdata([swap(v) for v in im.getdata()])\n"
    "out.putpalette(p[765:768] + p[3:765] + p[0:3])\n"
    "out.save(dst, transparency=0)";

struct Edit {
  const char* Name;
  std::string Source;             // the exported PNG, in out/
  std::vector<std::string> Tool;  // convert's arguments between src and dst, or empty
  const char* Script;             // or a Pillow script
  std::string Output;             // the file imported, of its kind
  std::string Game;  // the game file of the demo set it came from, when it must come back
                     // byte for byte; else empty
};

struct Rgba {
  uint32_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
};

Rgba ReadRgba(const std::string& path) {
  const std::string text = ReadText(path);
  png::ReadPicture picture;
  std::string reason;
  Rgba out;
  if (!png::ReadPng(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &picture,
                    &reason)) {
    ADD_FAILURE() << path << ": " << reason;
    return out;
  }
  out.Width = picture.Width;
  out.Height = picture.Height;
  out.Pixels = png::ToRgba(picture);
  return out;
}

class ImportEditorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string samples = DOSGFX_SOURCE_DIR "/samples";
    for (const char* name :
         {"SUNSET.SCR", "ROBOTS.PCK", "ROBOTS.TAB", "EMBLEM.SPK", "ROBOT.OBR", "paleta1.pal"}) {
      game_.Write(name, ReadText(samples + "/" + name));
    }
    const RunResult r = Dosgfx(work_.Path(), "export -o out '" + game_.Path() + "'");
    ASSERT_EQ(r.Code, 0) << r.Err;
    // The game's palette as export writes it into every PLTE.
    const test_support::PngFile png =
        test_support::InspectPngFile(work_.File("out/SUNSET.SCR.png"));
    ASSERT_EQ(png.Palette.size(), 768u);
    palette_ = png.Palette;
  }

  // The pixels of `name` in the game's directory as the viewer decodes them.
  Bytes Decoded(const std::string& name, uint32_t w, uint32_t h) {
    const bool pck = name.find(".PCK") != std::string::npos;
    const uint16_t r = ViewerLoad(game_.Path(), name, pck ? 0 : decoding::kAllSprites);
    EXPECT_NE(r, decoding::kLoadFailed) << name;
    if (r == decoding::kLoadFailed) return {};
    EXPECT_EQ(decoding::Store.Sprites[r].Width, w) << name;
    EXPECT_EQ(decoding::Store.Sprites[r].Height, h) << name;
    return SpritePixels(r);
  }

  // Every pixel of the imported file against the edited picture.
  void ExpectShowsTheEdit(const Edit& e) {
    const Rgba edited = ReadRgba(work_.File("edit.png"));
    const bool pck = e.Output.find(".PCK") != std::string::npos;
    const bool transparent_kind = pck || e.Output.find(".SPK") != std::string::npos;
    const Bytes got = Decoded(e.Output, edited.Width, edited.Height);
    ASSERT_EQ(got.size(), size_t{edited.Width} * edited.Height);
    // The same picture as true colour, imported: how the colour mapping maps colours that the
    // palette does not have.
    ASSERT_EQ(RunTool(work_.Path(), {kPython, "-c",
                                     "from PIL import Image\n"
                                     "Image.open('edit.png').convert('RGBA').save('rgba.png')"}),
              0);
    std::string as_rgba = e.Output;  // the same kind, under another name
    as_rgba.front() = 'T';
    const RunResult mapped =
        Dosgfx(work_.Path(), "import -o '" + game_.File(as_rgba) + "' rgba.png");
    ASSERT_EQ(mapped.Code, 0) << mapped.Err;
    const Bytes want_mapped = Decoded(as_rgba, edited.Width, edited.Height);
    ASSERT_EQ(want_mapped.size(), got.size());
    size_t wrong = 0, exact = 0, nearest = 0, clear = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const uint8_t* p = &edited.Pixels[4 * i];
      const uint8_t v = got[i];
      if (p[3] < 128) {
        ++clear;
        if (v != 255) ++wrong;
        continue;
      }
      if (transparent_kind && v == 255) {
        ++wrong;
        continue;
      }
      bool in_palette = false;
      for (int k = 0; k < 256 && !in_palette; ++k) {
        in_palette = !(transparent_kind && k == 255) && !(pck && k == 254) &&
                     std::equal(p, p + 3, &palette_[3 * k]);
      }
      if (in_palette) {
        ++exact;
        if (!std::equal(p, p + 3, &palette_[3 * v])) ++wrong;
        continue;
      }
      // Not in the palette: what the colour mapping gives that colour.
      ++nearest;
      if (v != want_mapped[i]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << exact << " pixels of palette colours, " << nearest << " of others, "
                         << clear << " transparent";
    if (!e.Game.empty()) {
      EXPECT_TRUE(game_.Read(e.Output) == game_.Read(e.Game)) << "not byte for byte";
    }
  }

  test_support::TempDir game_, work_;
  std::vector<uint8_t> palette_;
};

TEST_F(ImportEditorsTest, EditedPicturesShowWhatTheEditShows) {
  const std::string sprite = "out/ROBOTS.PCK.d/003.png";
  const Edit edits[] = {
      {"convert -draw",
       "out/SUNSET.SCR.png",
       {"-fill", "#ff2020", "-draw", "rectangle 10,10 120,40"},
       nullptr,
       "A.SCR",
       ""},
      {"convert -modulate", sprite, {"-modulate", "100,100,166"}, nullptr, "B.PCK", ""},
      {"convert -colors 64", "out/SUNSET.SCR.png", {"-colors", "64"}, nullptr, "C.SCR", ""},
      {"convert -transparent",
       "out/EMBLEM.SPK.png",
       {"-transparent", "#000000"},
       nullptr,
       "D.SPK",
       ""},
      // Pillow keeps this palette as it is.
      {"Pillow optimize", "out/SUNSET.SCR.png", {}, kPillowOptimize, "E.SCR", "SUNSET.SCR"},
      {"Pillow quantize", "out/ROBOT.OBR.png", {}, kPillowQuantize, "F.OBR", ""},
      // The sunset's white is at 12 to 15: from true colour it comes back as 12.
      {"Pillow RGB", "out/SUNSET.SCR.png", {}, kPillowRgb, "G.SCR", ""},
      {"Pillow RGB of a sprite", sprite, {}, kPillowRgb, "H.PCK", ""},
      {"palette reversed", "out/ROBOT.OBR.png", {}, kReversed, "I.OBR", ""},
      {"palette trimmed", "out/SUNSET.SCR.png", {}, kTrimmed, "J.SCR", ""},
      {"tRNS moved", sprite, {}, kMovedTrns, "K.PCK", ""},
      {"palette kept", "out/ROBOT.OBR.png", {}, kPillowPlain, "L.OBR", "ROBOT.OBR"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.Name);
    std::remove(work_.File("edit.png").c_str());
    int tool = 0;
    if (e.Script == nullptr) {
      std::vector<std::string> argv = {kImageMagick, e.Source};
      argv.insert(argv.end(), e.Tool.begin(), e.Tool.end());
      argv.push_back("edit.png");
      tool = RunTool(work_.Path(), argv);
    } else {
      tool = RunTool(work_.Path(), {kPython, "-c",
                                    "from PIL import Image\nsrc = '" + e.Source +
                                        "'\ndst = 'edit.png'\n" + e.Script});
    }
    ASSERT_EQ(tool, 0) << "the tool failed";
    // Into the game's directory, whose paleta1.pal is the palette (the work directory has none,
    // and nothing beside edit.png names one).
    const RunResult r = Dosgfx(work_.Path(), "import -o '" + game_.File(e.Output) + "' edit.png");
    ASSERT_EQ(r.Code, 0) << r.Err;
    ExpectShowsTheEdit(e);
  }
}

// An unedited export remapped onto the demo palette (whose entries 12 to 15 are all white) gives
// back the very bytes: the same index first.
TEST_F(ImportEditorsTest, RemapOfAnUneditedExportChangesNoByte) {
  // (Appended piece by piece: GCC 12 at -O3 misreads a literal + temporary string.)
  std::string palette = "'";
  palette += game_.File("paleta1.pal");
  palette += "'";
  for (const char* name : {"SUNSET.SCR", "EMBLEM.SPK", "ROBOT.OBR"}) {
    SCOPED_TRACE(name);
    const RunResult r = Dosgfx(work_.Path(), std::string("import --remap --palette ") + palette +
                                                 " -o " + name + " out/" + name + ".png");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("every used entry as in the palette"), std::string::npos) << r.Out;
    EXPECT_TRUE(work_.Read(name) == game_.Read(name));
  }
  // The PCK's sprites, each the game's own indices (the file is in the one fixed run coding).
  const RunResult r = Dosgfx(
      work_.Path(), "import --remap --palette " + palette + " -o ROBOTS.PCK out/ROBOTS.PCK.d");
  ASSERT_EQ(r.Code, 0) << r.Err;
  for (uint16_t i = 0; i < 64; ++i) {
    ASSERT_NE(ViewerLoad(game_.Path(), "ROBOTS.PCK", i), decoding::kLoadFailed);
    const Bytes want = SpritePixels(0);
    ASSERT_NE(ViewerLoad(work_.Path(), "ROBOTS.PCK", i), decoding::kLoadFailed);
    EXPECT_TRUE(SpritePixels(0) == want) << "sprite " << i;
  }
}

}  // namespace
}  // namespace toolkit_test
