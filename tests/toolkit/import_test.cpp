// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx import from outside: usage and shape errors (nothing written), exact indices and the
// index a kind cannot hold, true colour mapped onto a palette with the report, transparency,
// a GRF's own palette, BMP input, DAT tiles, PCK lists and the TAB's name, and inputs never
// written over.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>

#include "png/png_write.h"
#include "toolkit/png_pictures.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// A grey ramp of `levels` entries from black to white, black after it.
std::vector<uint8_t> Grey(int levels) {
  std::vector<uint8_t> p(768, 0);
  for (int i = 0; i < 3 * levels; ++i) p[i] = static_cast<uint8_t>((i / 3) * 255 / (levels - 1));
  return p;
}

class ImportTest : public ::testing::Test {
 protected:
  // An indexed PNG of w x h with the given indices.
  std::string Indexed(const std::string& name, uint32_t w, uint32_t h, const Bytes& pixels,
                      const std::vector<uint8_t>& palette = Grey(256)) {
    return WriteIndexedPng(dir_, name, w, h, pixels, palette);
  }
  // An RGBA PNG (libpng's simplified writer).
  std::string Rgba(const std::string& name, uint32_t w, uint32_t h, const Bytes& rgba) {
    return WriteRgbaPng(dir_, name, w, h, rgba);
  }
  RunResult Import(const std::string& args) { return Dosgfx(dir_.Path(), "import " + args); }
  // paleta1.pal in the test's directory: the grey ramp that Indexed() pictures carry.
  void GamePalette(const test_support::TempDir& dir) const {
    dir.Write("paleta1.pal", JascPalette(Grey(256)));
  }
  bool Exists(const std::string& name) { return access(dir_.File(name).c_str(), F_OK) == 0; }

  test_support::TempDir dir_;
};

TEST_F(ImportTest, UsageErrorsWriteNothing) {
  Indexed("a.png", 4, 2, Bytes(8, 1));
  const char* cases[] = {
      "a.png",                            // no -o
      "-o A.OBR",                         // no INPUT
      "-o A.TXT a.png",                   // no kind takes the name
      "-o VERYLONGNAME.OBR a.png",        // the viewer cuts it
      "--exact --remap -o A.OBR a.png",   // contradict
      "--tiles -o A.OBR a.png",           // DAT only
      "--dither blue -o A.OBR a.png",     // unknown value
      "--match lab -o A.OBR a.png",       //
      "--lock 3-1 -o A.OBR a.png",        // an empty range
      "--lock 256 -o A.OBR a.png",        //
      "--background 5 -o A.SPK a.png",    // SPK has its transparency
      "--top-offset 3 -o A.SCR a.png",    // PCK only
      "--top-offset 256 -o A.PCK a.png",  //
      "--frobnicate -o A.OBR a.png",      // unknown option
      "-o A.OBR a.png a.png",             // one picture only
  };
  for (const char* args : cases) {
    const RunResult r = Import(args);
    EXPECT_EQ(r.Code, 1) << args;
    EXPECT_EQ(r.Err.rfind("dosgfx: ", 0), 0u) << args << "\n" << r.Err;
  }
  EXPECT_FALSE(Exists("A.OBR") || Exists("A.SPK") || Exists("A.SCR") || Exists("A.PCK"));
}

TEST_F(ImportTest, ShapesThatDoNotFitNameTheInputAndBothSizes) {
  struct Case {
    const char* output;
    uint32_t w, h;
    const char* message;
  } cases[] = {
      {"A.SCR", 320, 199, "is 320 x 199, an SCR needs 320 x 200"},
      {"A.OBR", 256, 256, "is 256 x 256, an OBR needs at least 1 x 1 and at most 65,535 pixels"},
      {"A.GRF", 300, 300, "is 300 x 300, a GRF needs at least 1 x 1 and at most 65,535 pixels"},
      {"A.DAT", 31, 4, "is 31 x 4, this DAT needs 32 pixels wide and 1 to 32,768 rows"},
      {"INTERWIN.DAT", 32, 4, "is 32 x 4, this DAT needs 160 pixels wide and 1 to 6,553 rows"},
      {"A.SPK", 321, 2, "is 321 x 2, an SPK needs 320 pixels wide and at most 3,276 rows"},
      {"A.PCK", 32, 2, "is 32 x 2, a PCK sprite needs 31 pixels wide and at most 33,825 rows"},
  };
  for (const Case& c : cases) {
    const std::string in = Indexed("in.png", c.w, c.h, Bytes(size_t{c.w} * c.h, 3));
    const RunResult r = Import(std::string("-o ") + c.output + " in.png");
    EXPECT_EQ(r.Code, 2) << c.output;
    EXPECT_EQ(r.Err, std::string("dosgfx: in.png: ") + c.message + "\n") << c.output;
    EXPECT_FALSE(Exists(c.output)) << c.output;
  }
}

TEST_F(ImportTest, ExactIndicesAndTheIndexAPckCannotHold) {
  Bytes pixels(31 * 3, 7);
  pixels[31 + 4] = 254;
  pixels[62 + 9] = 254;
  pixels[5] = 255;  // transparent: fine
  Indexed("s.png", 31, 3, pixels);
  RunResult r = Import("--exact -o S.PCK s.png");
  EXPECT_EQ(r.Code, 2);
  EXPECT_EQ(r.Err,
            "dosgfx: s.png: pixel (4, 1) and 1 more have index 254, which a PCK cannot store (255 "
            "is its transparency)\n");
  EXPECT_FALSE(Exists("S.PCK") || Exists("S.TAB"));
  // The same indices are fine in an OBR, taken as they are.
  r = Import("--exact -o S.OBR s.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "S.OBR: OBR, 97 bytes from 1 picture; indices taken exactly\n");
  ASSERT_EQ(ViewerLoad(dir_.Path(), "S.OBR", decoding::kAllSprites), 0);
  EXPECT_TRUE(SpritePixels(0) == pixels);
}

TEST_F(ImportTest, TrueColourIsMappedOntoThePaletteWithAReport) {
  // Exact palette colours and one that is not: grey 100 between 85 and 102 of a 16-level ramp.
  const std::vector<uint8_t> ramp = Grey(16);
  dir_.Write("ramp.pal", Bytes(ramp.begin(), ramp.end()));
  Bytes rgba;
  for (uint8_t v : {0, 17, 255, 100}) rgba.insert(rgba.end(), {v, v, v, 255});
  Rgba("t.png", 4, 1, rgba);
  RunResult r = Import("-o T.OBR t.png");
  EXPECT_EQ(r.Code, 1);  // no palette to map onto
  EXPECT_NE(r.Err.find("give --palette FILE"), std::string::npos) << r.Err;
  r = Import("--palette ramp.pal --json -o T.OBR t.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  const auto report = nlohmann::json::parse(r.Out);
  EXPECT_EQ(report["pixels_mapped"], 4);
  EXPECT_EQ(report["pixels_changed"], 1);
  EXPECT_GT(report["largest_error"].get<double>(), 0.0);
  ASSERT_EQ(ViewerLoad(dir_.Path(), "T.OBR", decoding::kAllSprites), 0);
  EXPECT_EQ(SpritePixels(0), (Bytes{0, 1, 15, 6}));
  // paleta1.pal in the current directory is the default; --lock keeps 6 out; --exact refuses.
  dir_.Write("paleta1.pal", Bytes(ramp.begin(), ramp.end()));
  r = Import("--lock 6 -o T.OBR t.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  ASSERT_EQ(ViewerLoad(dir_.Path(), "T.OBR", decoding::kAllSprites), 0);
  EXPECT_EQ(SpritePixels(0), (Bytes{0, 1, 15, 5}));
  EXPECT_NE(r.Out.find("1 of 4 pixels changed colour"), std::string::npos) << r.Out;
  r = Import("--exact -o T.OBR t.png");
  EXPECT_EQ(r.Code, 2);
  EXPECT_NE(r.Err.find("pixel (3, 0) and 0 more have no colour of the palette"), std::string::npos)
      << r.Err;
}

TEST_F(ImportTest, TransparencyIs255InSpkAndPckAndNeedsABackgroundElsewhere) {
  const std::vector<uint8_t> grey = Grey(256);
  dir_.Write("paleta1.pal", Bytes(grey.begin(), grey.end()));
  Bytes rgba;
  for (int i = 0; i < 31 * 2; ++i) {
    rgba.insert(rgba.end(), {40, 40, 40, static_cast<uint8_t>(i < 3 ? 0 : 255)});
  }
  Rgba("a.png", 31, 2, rgba);
  RunResult r = Import("-o A.OBR a.png");
  EXPECT_EQ(r.Code, 2);
  EXPECT_NE(r.Err.find("pixel (0, 0) and 2 more are transparent"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("--background INDEX"), std::string::npos) << r.Err;
  ASSERT_EQ(Import("--background 9 -o A.OBR a.png").Code, 0);
  ASSERT_EQ(ViewerLoad(dir_.Path(), "A.OBR", decoding::kAllSprites), 0);
  EXPECT_EQ(SpritePixels(0)[2], 9);
  EXPECT_EQ(SpritePixels(0)[3], 40);
  r = Import("--top-offset 12 -o A.PCK a.png a.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  ASSERT_EQ(ViewerLoad(dir_.Path(), "A.PCK", 1), 0);
  EXPECT_EQ(decoding::Store.Sprites[0].TopOffset, 12);
  EXPECT_EQ(SpritePixels(0)[2], 255);
  EXPECT_EQ(SpritePixels(0)[3], 40);
}

TEST_F(ImportTest, GrfGetsThePictureOwnPaletteOrThePlteInOrder) {
  // True colour without --palette: the picture's own palette, exactly its few colours.
  Bytes rgba;
  for (int i = 0; i < 64; ++i) {
    const uint8_t c[3] = {static_cast<uint8_t>(i % 4 * 80), static_cast<uint8_t>(i / 16 * 60), 30};
    rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
  }
  Rgba("c.png", 8, 8, rgba);
  const std::vector<uint8_t> grey = Grey(256);
  dir_.Write("paleta1.pal", Bytes(grey.begin(), grey.end()));  // not used for a GRF's own palette
  RunResult r = Import("--json -o C.GRF c.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  const auto report = nlohmann::json::parse(r.Out);
  EXPECT_EQ(report["palette"], "own");
  EXPECT_LT(report["largest_error"].get<double>(), 1.0);
  // Indexed: the PLTE in order, black after it.
  std::vector<uint8_t> plte(768, 0);
  for (int i = 0; i < 5 * 3; ++i) plte[i] = static_cast<uint8_t>(200 - i);
  Bytes pixels = {0, 1, 2, 3, 4, 4};
  // A PNG whose PLTE has 5 entries, written with libpng directly.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 2;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 5;
  ASSERT_TRUE(png_image_write_to_file(&image, dir_.File("p.png").c_str(), 0, pixels.data(), 0,
                                      plte.data()));
  r = Import("-o P.GRF p.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  const Bytes grf = dir_.Read("P.GRF");
  ASSERT_EQ(grf.size(), 5u + 768 + 6);
  EXPECT_EQ(Bytes(grf.begin() + 5, grf.begin() + 5 + 768), Bytes(plte.begin(), plte.end()));
  EXPECT_EQ(Bytes(grf.begin() + 773, grf.end()), pixels);
}

TEST_F(ImportTest, BmpThroughTheConvertersReader) {
  // An 8-bit BMP of 4 x 2, bottom-up rows padded to 4 bytes.
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54 + 8, 0, 0, 0};
  const Bytes info = {40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0,
                      8,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  bmp.insert(bmp.end(), info.begin(), info.end());
  bmp.insert(bmp.end(), {10, 20, 30, 0, 40, 50, 60, 0});  // blue, green, red, 0
  bmp.insert(bmp.end(), {1, 0, 1, 0, 0, 0, 1, 1});        // the bottom row first
  bmp[2] = static_cast<uint8_t>(bmp.size());
  dir_.Write("b.bmp", bmp);
  const RunResult r = Import("-o B.GRF b.bmp");
  ASSERT_EQ(r.Code, 0) << r.Err;
  const Bytes grf = dir_.Read("B.GRF");
  ASSERT_EQ(grf.size(), 5u + 768 + 8);
  EXPECT_EQ(Bytes(grf.begin() + 5, grf.begin() + 11), (Bytes{30, 20, 10, 60, 50, 40}));
  EXPECT_EQ(Bytes(grf.begin() + 773, grf.end()), (Bytes{0, 0, 1, 1, 1, 0, 1, 0}));
  dir_.Write("x.png", Bytes{'G', 'I', 'F', '8'});
  const RunResult bad = Import("-o X.OBR x.png");
  EXPECT_EQ(bad.Code, 2);
  EXPECT_EQ(bad.Err, "dosgfx: x.png: neither a PNG nor a BMP file\n");
}

TEST_F(ImportTest, DatTilesStackInOrder) {
  GamePalette(dir_);
  Indexed("t0.png", 16, 16, Bytes(256, 1));
  Indexed("t1.png", 16, 16, Bytes(256, 2));
  Indexed("t2.png", 16, 5, Bytes(80, 3));
  ASSERT_EQ(Import("--tiles -o DETBLOB.DAT t0.png t1.png t2.png").Code, 0);
  Bytes want(256, 1);
  want.insert(want.end(), 256, 2);
  want.insert(want.end(), 80, 3);
  EXPECT_TRUE(dir_.Read("DETBLOB.DAT") == want);
  const RunResult r = Import("--tiles -o DETBLOB.DAT t2.png t0.png");
  EXPECT_EQ(r.Code, 2);
  EXPECT_NE(r.Err.find("t2.png: is 16 x 5, a tile of this DAT needs 16 x 16"), std::string::npos)
      << r.Err;
}

TEST_F(ImportTest, TheTabGetsTheNameTheLoaderLooksFor) {
  Indexed("s.png", 31, 1, Bytes(31, 5));
  struct Case {
    const char* output;
    const char* tab;
  } cases[] = {{"ROBOTS.PCK", "ROBOTS.TAB"},
               {"robots.pck", "robots.tab"},
               {"Mix.Pck.Scr", "Mix.TAB"},  // a PCK by the first extension found
               {"mix.pck.scr", "mix.tab"}};
  for (const Case& c : cases) {
    test_support::TempDir d;
    std::rename(dir_.File("s.png").c_str(), d.File("s.png").c_str());
    GamePalette(d);
    const RunResult r = Dosgfx(d.Path(), std::string("import -o ") + c.output + " s.png");
    ASSERT_EQ(r.Code, 0) << c.output << r.Err;
    // The report names the TAB as OUTPUT was named, beside it.
    EXPECT_NE(r.Out.find(std::string(", TAB ") + c.tab + ";"), std::string::npos) << r.Out;
    EXPECT_EQ(d.Read(c.tab).size(), 2u) << c.output;
    ASSERT_EQ(ViewerLoad(d.Path(), c.output, decoding::kAllSprites), 0) << c.output;
    std::rename(d.File("s.png").c_str(), dir_.File("s.png").c_str());
  }
  // A TAB that the loader finds under another case is the one replaced.
  GamePalette(dir_);
  dir_.Write("ROBOTS.TAB", Bytes{9, 9, 9});
  ASSERT_EQ(Import("-o robots.pck s.png").Code, 0);
  EXPECT_EQ(dir_.Read("ROBOTS.TAB"), (Bytes{0, 0}));
  EXPECT_FALSE(Exists("robots.tab"));
}

TEST_F(ImportTest, AnInputIsNeverWrittenOver) {
  GamePalette(dir_);
  const std::string in = Indexed("pic.obr", 4, 2, Bytes(8, 1));
  const Bytes before = dir_.Read("pic.obr");
  ASSERT_EQ(link(in.c_str(), dir_.File("SAME.OBR").c_str()), 0);
  ASSERT_EQ(symlink(in.c_str(), dir_.File("LINK.OBR").c_str()), 0);
  for (const char* output : {"pic.obr", "SAME.OBR", "LINK.OBR", "./pic.obr"}) {
    const RunResult r = Import(std::string("-o ") + output + " pic.obr");
    EXPECT_EQ(r.Code, 3) << output;
    EXPECT_NE(r.Err.find("is the input"), std::string::npos) << r.Err;
  }
  EXPECT_TRUE(dir_.Read("pic.obr") == before);
  // An output directory that does not exist: an output failure, no temporary file left.
  const RunResult r = Import("-o missing/A.OBR pic.obr");
  EXPECT_EQ(r.Code, 3);
  EXPECT_EQ(r.Err.rfind("dosgfx: missing/A.OBR: ", 0), 0u) << r.Err;
}

}  // namespace
}  // namespace toolkit_test

namespace toolkit_test {
namespace {

// The game's palette of the policy tables: white at 2 and 3, a red at 4, a few greys, the rest
// distinct colours.
std::vector<uint8_t> PolicyPalette() {
  std::vector<uint8_t> p(768);
  for (int k = 0; k < 256; ++k) {
    p[3 * k] = static_cast<uint8_t>(k);
    p[3 * k + 1] = static_cast<uint8_t>(255 - k);
    p[3 * k + 2] = 7;
  }
  const uint8_t special[][4] = {{0, 0, 0, 0},       {1, 10, 20, 30}, {2, 255, 255, 255},
                                {3, 255, 255, 255}, {4, 200, 0, 0},  {253, 9, 9, 10},
                                {254, 9, 9, 9},     {255, 8, 8, 8}};
  for (const auto& s : special) std::copy(s + 1, s + 4, p.begin() + 3 * s[0]);
  return p;
}

class ImportPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("paleta1.pal", JascPalette(PolicyPalette())); }

  // An indexed PNG whose PLTE is the game's palette with `changes` (index, red, green, blue,
  // alpha), written by libpng's simplified writer (a tRNS where an alpha is below 255).
  void Picture(uint32_t w, const Bytes& pixels,
               const std::vector<std::array<uint8_t, 5>>& changes) {
    const std::vector<uint8_t> game = PolicyPalette();
    std::vector<uint8_t> rgba(1024);
    for (int k = 0; k < 256; ++k) {
      std::copy(game.begin() + 3 * k, game.begin() + 3 * k + 3, rgba.begin() + 4 * k);
      rgba[4 * k + 3] = 255;
    }
    for (const auto& c : changes) std::copy(c.begin() + 1, c.end(), rgba.begin() + 4 * c[0]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = static_cast<uint32_t>(pixels.size() / w);
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = 256;
    ASSERT_TRUE(png_image_write_to_file(&image, dir_.File("p.png").c_str(), 0, pixels.data(), 0,
                                        rgba.data()));
  }

  test_support::TempDir dir_;
};

TEST_F(ImportPolicyTest, IndicesAreKeptWherePalettesAgreeAndMappedByColourWhereNot) {
  const Bytes four = {1, 2, 3, 6};
  Bytes sprite(31, 1);
  sprite[0] = 5;
  sprite[1] = 254;
  sprite[2] = 255;
  struct Case {
    const char* Name;
    const char* Args;
    uint32_t Width;
    Bytes Pixels;
    std::vector<std::array<uint8_t, 5>> Changes;
    Bytes Want;         // the decoded pixels, or
    const char* Error;  // the failure line's reason
    int Differing;      // entries_differing
  } cases[] = {
      {"every entry agrees (3 stays 3, though 2 is white too)",
       "-o A.OBR",
       4,
       four,
       {},
       four,
       nullptr,
       0},
      {"an entry moved: the same colour at its lowest index",
       "-o A.OBR",
       4,
       four,
       {{6, 255, 255, 255, 255}},
       {1, 2, 3, 2},
       nullptr,
       1},
      {"an entry recoloured: the nearest",
       "-o A.OBR",
       4,
       four,
       {{6, 201, 0, 0, 255}},
       {1, 2, 3, 4},
       nullptr,
       1},
      {"tRNS in a kind without transparency",
       "-o A.OBR",
       4,
       four,
       {{6, 0, 0, 0, 0}},
       {},
       "pixel (3, 0) and 0 more are transparent (alpha below 128); this kind has no "
       "transparency: name an index for them with --background INDEX",
       0},
      {"tRNS with --background",
       "--background 9 -o A.OBR",
       4,
       four,
       {{6, 0, 0, 0, 0}},
       {1, 2, 3, 9},
       nullptr,
       0},
      {"an opaque 255 in an SPK is no transparency", "-o A.SPK", 4, {}, {}, {}, nullptr, 0},
      {"PCK: tRNS on 5 is 255, 254 by colour, an opaque 255 by colour",
       "-o A.PCK",
       31,
       sprite,
       {{5, 0, 0, 0, 0}},
       {},
       nullptr,
       2},
      {"--exact keeps the indices",
       "--exact -o A.OBR",
       4,
       four,
       {{6, 201, 0, 0, 255}},
       four,
       nullptr,
       1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Pixels.empty()) {  // the SPK case: one row of 320, 255 opaque at its start
      c.Width = 320;
      c.Pixels.assign(320, 1);
      c.Pixels[0] = 255;
      c.Want = c.Pixels;
      c.Want[0] = 254;  // (8, 8, 8) is nowhere else; (9, 9, 9) at 254 is nearest
      c.Differing = 1;
    }
    if (c.Want.empty() && c.Error == nullptr) {  // the PCK case
      c.Want = c.Pixels;
      c.Want[0] = 255;  // transparent
      c.Want[1] = 253;  // (9, 9, 9): 254 cannot be stored, (9, 9, 10) is nearest
      c.Want[2] = 253;  // (8, 8, 8): 255 is the transparency, the nearest of the others
    }
    Picture(c.Width, c.Pixels, c.Changes);
    const std::string out = std::string(c.Args).substr(std::string(c.Args).find("A."));
    std::remove(dir_.File(out).c_str());
    const RunResult r = Dosgfx(dir_.Path(), std::string("import --json ") + c.Args + " p.png");
    if (c.Error) {
      EXPECT_EQ(r.Code, 2);
      EXPECT_EQ(r.Err, std::string("dosgfx: p.png: ") + c.Error + "\n");
      EXPECT_TRUE(dir_.Read(out).empty());
      continue;
    }
    ASSERT_EQ(r.Code, 0) << r.Err;
    const auto report = nlohmann::json::parse(r.Out);
    EXPECT_EQ(report["entries_differing"], c.Differing);
    EXPECT_EQ(report["palette"], "file:paleta1.pal") << report.dump();
    const bool pck = out.find(".PCK") != std::string::npos;
    const uint16_t k = ViewerLoad(dir_.Path(), out, pck ? 0 : decoding::kAllSprites);
    ASSERT_NE(k, decoding::kLoadFailed);
    EXPECT_EQ(SpritePixels(k), c.Want);
  }
}

TEST_F(ImportPolicyTest, TheReportCountsEntriesAndPixelsAndExactSaysWhatDiffers) {
  Picture(4, {1, 2, 3, 6}, {{6, 255, 255, 255, 255}, {3, 1, 1, 1, 255}});
  RunResult r = Dosgfx(dir_.Path(), "import -o A.OBR p.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "A.OBR: OBR, 8 bytes from 1 picture; 2 of 4 used entries differ from the palette: 2 of "
            "4 pixels changed, 1 of them in colour, mean error 1.68, largest 6.72 (OKLab distance "
            "x 100)\n");
  r = Dosgfx(dir_.Path(), "import --exact -o A.OBR p.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "A.OBR: OBR, 8 bytes from 1 picture; indices taken exactly\n");
  EXPECT_EQ(r.Err,
            "dosgfx: A.OBR: note: 2 of the 4 palette entries the pictures use differ from the "
            "palette (file:paleta1.pal); --exact keeps their indices as stored\n");
  // --max-error: above it nothing is written, with an exit code of its own.
  std::remove(dir_.File("A.OBR").c_str());
  r = Dosgfx(dir_.Path(), "import --max-error 1 -o A.OBR p.png");
  EXPECT_EQ(r.Code, 4);
  EXPECT_EQ(r.Err,
            "dosgfx: A.OBR: the mean colour error 1.68 is above --max-error 1 (OKLab distance x "
            "100); nothing written\n");
  EXPECT_TRUE(dir_.Read("A.OBR").empty());
  EXPECT_EQ(Dosgfx(dir_.Path(), "import --max-error 2 -o A.OBR p.png").Code, 0);
  EXPECT_EQ(Dosgfx(dir_.Path(), "import --max-error x -o A.OBR p.png").Code, 1);
}

}  // namespace
}  // namespace toolkit_test

namespace toolkit_test {
namespace {

// An 8-bit BMP of 4 x 1 with a colour table of `colours` (red, green, blue each).
Bytes Bmp4x1(const Bytes& pixels, const std::vector<std::array<uint8_t, 3>>& colours) {
  const uint32_t table = static_cast<uint32_t>(4 * colours.size());
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(54 + table), 0, 0, 0};
  const Bytes info = {40, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0,
                      4,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bmp.insert(bmp.end(), info.begin(), info.end());
  bmp[46] = static_cast<uint8_t>(colours.size());
  for (const auto& c : colours) bmp.insert(bmp.end(), {c[2], c[1], c[0], 0});
  bmp.insert(bmp.end(), pixels.begin(), pixels.end());
  bmp[2] = static_cast<uint8_t>(bmp.size());
  return bmp;
}

TEST(ImportPalette, FoundAsExportFindsItOrAskedForOnce) {
  const std::vector<uint8_t> game = PolicyPalette();
  std::vector<uint8_t> act(game.begin(), game.end());
  struct Case {
    const char* Name;
    std::string Setup;  // which palette files exist: "none", "upper", "output", "given", "junk"
    std::string Args;
    int Code;
    std::string Palette;  // the report's palette, or the failure line
  } cases[] = {
      {"none anywhere", "none", "-o out/A.OBR p.png", 1,
       "dosgfx: p.png: needs the game's palette to compare its colours with, and none was found "
       "(no paleta1.pal in the current directory or in out): give --palette FILE\n"},
      {"upper case in the current directory", "upper", "-o out/A.OBR p.png", 0, "file:PALETA1.PAL"},
      {"in the output's directory", "output", "-o out/A.OBR p.png", 0, "file:out/paleta1.pal"},
      {"--palette in another format", "given", "--palette g.act -o out/A.OBR p.png", 0,
       "file:g.act"},
      {"--palette that is no palette", "junk", "--palette junk.pal -o out/A.OBR p.png", 2,
       "dosgfx: junk.pal: not a palette file: expected JASC-PAL or GIMP palette text, a PNG, or "
       "a colour table of 768 or 772 bytes (.act, raw); it is 6 bytes beginning \"hello\\x0A\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test_support::TempDir dir;
    const Bytes bmp = Bmp4x1(
        {1, 2, 3, 4}, {{0, 0, 0}, {10, 20, 30}, {255, 255, 255}, {255, 255, 255}, {200, 0, 0}});
    dir.Write("p.png", bmp);  // a BMP by its first bytes, whatever its name
    dir.Write("out/.keep", Bytes{});
    if (c.Setup == "upper") dir.Write("PALETA1.PAL", JascPalette(game));
    if (c.Setup == "output") dir.Write("out/paleta1.pal", JascPalette(game));
    if (c.Setup == "given") dir.Write("g.act", act);
    if (c.Setup == "junk") dir.Write("junk.pal", std::string("hello\n"));
    const RunResult r = Dosgfx(dir.Path(), "import --json " + c.Args);
    EXPECT_EQ(r.Code, c.Code) << r.Err;
    if (c.Code != 0) {
      EXPECT_EQ(r.Err, c.Palette);  // one line, and no usage text
      continue;
    }
    EXPECT_EQ(nlohmann::json::parse(r.Out)["palette"], c.Palette);
    EXPECT_EQ(dir.Read("out/A.OBR"), (Bytes{0, 4, 0, 1, 1, 2, 3, 4}));
  }
}

// The sidecar's palette, relative to the sidecar: an export made with --palette beside it.
TEST(ImportPalette, TheSidecarNamesItRelativeToItself) {
  test_support::TempDir exp, other;
  exp.Write("pal/game.gpl", std::string("GIMP Palette\n# two colours\n0 0 0 black\n9 9 9\n"));
  exp.Write("A.OBR", Obr(2, 1));
  ASSERT_EQ(Dosgfx(exp.Path(), "export --palette pal/game.gpl -o . A.OBR").Code, 0);
  const RunResult r =
      Dosgfx(other.Path(), "import --json -o B.OBR '" + exp.File("A.OBR.json") + "'");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(nlohmann::json::parse(r.Out)["palette"], "file:" + exp.File("pal/game.gpl"));
  EXPECT_EQ(other.Read("B.OBR"), exp.Read("A.OBR"));
}

// A PCK entry that export could not decode comes back as an empty sprite, the others as they
// were, with one note; empty pictures that load come back as they were.
TEST(ImportSidecar, NotExportedAndEmptyPicturesComeBack) {
  test_support::TempDir game, out, back;
  WritePck(game, "MANY.PCK", 12);
  Bytes tab = game.Read("MANY.TAB");
  tab[2 * 5] = 0xF0;  // entry 5 points past the end of the file
  tab[2 * 5 + 1] = 0xFF;
  tab[2 * 9] = 0xF1;
  tab[2 * 9 + 1] = 0xFF;
  game.Write("MANY.TAB", tab);
  game.Write("E.OBR", Bytes{0, 0, 0, 0});
  game.Write("F.OBR", Bytes{0, 5, 0, 0});  // 5 x 0
  game.Write("G.GRF", Concat({{0xFF, 0xFF, 0xFF, 0xFF, 0}, Bytes(768, 0)}));
  game.Write("E.DAT", Bytes{});
  game.Write("paleta1.pal", JascPalette(PaletteValues()));
  const RunResult exported = Dosgfx(game.Path(), "export -o '" + out.Path() + "' .");
  EXPECT_EQ(exported.Code, 2);  // the two sprites that do not load
  RunResult r = Dosgfx(
      game.Path(), "import -o '" + back.File("MANY.PCK") + "' '" + out.File("MANY.PCK.json") + "'");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Err, "dosgfx: " + out.File("MANY.PCK.json") +
                       ": note: images 5, 9 were not exported (the sprite did not load) and are "
                       "written as an empty sprite\n");
  for (uint16_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const bool lost = i == 5 || i == 9;
    const uint16_t a = ViewerLoad(game.Path(), "MANY.PCK", i);
    ASSERT_EQ(a == decoding::kLoadFailed, lost);
    const Bytes want = lost ? Bytes{} : SpritePixels(a);
    const uint16_t b = ViewerLoad(back.Path(), "MANY.PCK", i);
    ASSERT_NE(b, decoding::kLoadFailed);
    EXPECT_EQ(SpritePixels(b), want);
  }
  for (const char* name : {"E.OBR", "F.OBR", "G.GRF", "E.DAT"}) {
    SCOPED_TRACE(name);
    r = Dosgfx(game.Path(), std::string("import -o '") + back.File(name) + "' '" +
                                out.File(std::string(name) + ".json") + "'");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(back.Read(name) == game.Read(name));
    EXPECT_TRUE(access(back.File(name).c_str(), F_OK) == 0);
  }
  // An empty DAT exported as tiles has no pictures and comes back empty too.
  ASSERT_EQ(Dosgfx(game.Path(), "export --tiles -o '" + out.File("t") + "' E.DAT").Code, 0);
  r = Dosgfx(game.Path(),
             "import -o '" + back.File("T.DAT") + "' '" + out.File("t/E.DAT.json") + "'");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(access(back.File("T.DAT").c_str(), F_OK) == 0 && back.Read("T.DAT").empty());
}

// A BMP is mapped as a PNG is, whatever the length of its path.
TEST(ImportBmp, MappedLikeAPngAndReadByAnyPath) {
  test_support::TempDir dir;
  dir.Write("paleta1.pal", JascPalette(PolicyPalette()));
  // Its table in another order: 0 is the game's red, 1 the game's white.
  const Bytes bmp = Bmp4x1({0, 1, 1, 2}, {{200, 0, 0}, {255, 255, 255}, {10, 20, 30}});
  std::string deep = "d";
  while (deep.size() < 300) deep += "/subdirectory";
  for (const std::string& name : {std::string("b.bmp"), deep + "/b.bmp"}) {
    SCOPED_TRACE(name.size());
    dir.Write(name, bmp);
    for (const char* remap : {"", "--remap "}) {
      std::remove(dir.File("B.OBR").c_str());
      const RunResult r = Dosgfx(dir.Path(), std::string("import ") + remap + "-o B.OBR " + name);
      ASSERT_EQ(r.Code, 0) << r.Err;
      EXPECT_EQ(dir.Read("B.OBR"), (Bytes{0, 4, 0, 1, 4, 2, 2, 1}));
    }
  }
}

}  // namespace
}  // namespace toolkit_test
