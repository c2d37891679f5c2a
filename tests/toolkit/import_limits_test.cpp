// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx import at the edges of its rules, from the command line: each shape at its limit and one
// past, the report's mean error over every pixel, the index a PCK cannot store, the alpha that
// makes a pixel transparent (127 and 128), and sidecars that export did not write (each field at
// its limit and one past, indices out of order, paths that leave the folder, wrong types).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "png/png_write.h"
#include "toolkit/png_pictures.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using Json = nlohmann::json;

// 256 greys, entry k grey k.
std::vector<uint8_t> Greys() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(i / 3);
  return p;
}

// The OKLab lightness x 100 of grey v: the cube root of its linear light (a grey's a and b are 0,
// so the distance between two greys is the difference of their lightness).
double Lightness100(int v) {
  const double c = v / 255.0;
  return 100.0 * std::cbrt(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

class ImportLimits : public ::testing::Test {
 protected:
  // paleta1.pal of the current directory: the greys that the indexed pictures carry too.
  void SetUp() override { dir_.Write("paleta1.pal", JascPalette(Greys())); }
  void TearDown() override { app::ResetProgramState(); }

  // An indexed PNG, by default with the grey palette.
  std::string Indexed(const std::string& name, uint32_t w, uint32_t h, const Bytes& pixels,
                      const std::vector<uint8_t>& palette = Greys()) {
    return WriteIndexedPng(dir_, name, w, h, pixels, palette);
  }
  // An RGBA PNG.
  std::string Rgba(const std::string& name, uint32_t w, uint32_t h, const Bytes& rgba) {
    return WriteRgbaPng(dir_, name, w, h, rgba);
  }
  // An indexed PNG with the grey palette and the alpha values `alpha` for its first entries (a
  // tRNS chunk), written by libpng's own calls.
  std::string IndexedWithAlpha(const std::string& name, uint32_t w, uint32_t h, const Bytes& pixels,
                               const Bytes& alpha) {
    const std::string path = dir_.File(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (file == nullptr || png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
      ADD_FAILURE() << "cannot write " << path;
    } else {
      png_init_io(png, file);
      png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_color colours[256];
      for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
      png_set_PLTE(png, info, colours, 256);
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
      png_write_info(png, info);
      for (uint32_t y = 0; y < h; ++y) png_write_row(png, pixels.data() + size_t{y} * w);
      png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    if (file) std::fclose(file);
    return path;
  }
  RunResult Import(const std::string& args) { return Dosgfx(dir_.Path(), "import " + args); }
  bool Exists(const std::string& name) { return access(dir_.File(name).c_str(), F_OK) == 0; }
  // The pixels of the file as the viewer loads it (of a PCK, the sprite of TAB entry `entry`).
  Bytes Loaded(const std::string& name, uint16_t entry = 0) {
    const bool pck = name.find(".PCK") != std::string::npos;
    const uint16_t r = ViewerLoad(dir_.Path(), name, pck ? entry : decoding::kAllSprites);
    EXPECT_NE(r, decoding::kLoadFailed) << name;
    return r == decoding::kLoadFailed ? Bytes() : SpritePixels(r);
  }

  test_support::TempDir dir_;
};

TEST_F(ImportLimits, ShapesAtTheirLimitAndOnePast) {
  struct Case {
    const char* output;
    uint32_t w, h;
    const char* refusal;  // null: written
  } cases[] = {
      {"A.OBR", 255, 257, nullptr},  // 65,535 pixels
      {"A.OBR", 256, 256, "is 256 x 256, an OBR needs at least 1 x 1 and at most 65,535 pixels"},
      {"A.GRF", 65535, 1, nullptr},
      {"A.GRF", 2, 32768, "is 2 x 32768, a GRF needs at least 1 x 1 and at most 65,535 pixels"},
      {"DETBLOB.DAT", 16, 65535, nullptr},  // the loader's 16-bit height
      {"DETBLOB.DAT", 16, 65536,
       "is 16 x 65536, this DAT needs 16 pixels wide and 1 to 65,535 rows"},
      {"A.DAT", 32, 32768, nullptr},  // the 1 MiB pool
      {"A.DAT", 32, 32769, "is 32 x 32769, this DAT needs 32 pixels wide and 1 to 32,768 rows"},
      {"A.SPK", 320, 3276, nullptr},
      {"A.SPK", 320, 3277, "is 320 x 3277, an SPK needs 320 pixels wide and at most 3,276 rows"},
      {"A.PCK", 31, 33825, nullptr},
      {"A.PCK", 31, 33826,
       "is 31 x 33826, a PCK sprite needs 31 pixels wide and at most 33,825 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " " + std::to_string(c.w) + " x " + std::to_string(c.h));
    Bytes pixels(size_t{c.w} * c.h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 7 * 30);
    Indexed("in.png", c.w, c.h, pixels);
    std::remove(dir_.File(c.output).c_str());
    const RunResult r = Import(std::string("-o ") + c.output + " in.png");
    if (c.refusal == nullptr) {
      ASSERT_EQ(r.Code, 0) << r.Err;
      EXPECT_TRUE(Loaded(c.output) == pixels);
    } else {
      EXPECT_EQ(r.Code, 2);
      EXPECT_EQ(r.Err, std::string("dosgfx: in.png: ") + c.refusal + "\n");
      EXPECT_FALSE(Exists(c.output));
    }
  }
  // The same in tiles: 4,096 tiles of 16 x 16 are one row too many; 4,095 and one of 16 x 15 are
  // the most it holds.
  Bytes tile(256), last(240);
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>(i);
  for (size_t i = 0; i < last.size(); ++i) last[i] = static_cast<uint8_t>(255 - i);
  Indexed("t.png", 16, 16, tile);
  Indexed("l.png", 16, 15, last);
  std::string tiles;
  for (int k = 0; k < 4095; ++k) tiles += " t.png";
  const Bytes before = dir_.Read("DETBLOB.DAT");  // the table's, left as it is
  RunResult r = Import("--tiles -o DETBLOB.DAT" + tiles + " t.png");
  EXPECT_EQ(r.Code, 2);
  EXPECT_EQ(r.Err.rfind("dosgfx: DETBLOB.DAT: the tiles make ", 0), 0u) << r.Err;
  EXPECT_NE(r.Err.find("65,535"), std::string::npos) << r.Err;
  EXPECT_TRUE(dir_.Read("DETBLOB.DAT") == before);
  r = Import("--tiles -o DETBLOB.DAT" + tiles + " l.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  const Bytes dat = dir_.Read("DETBLOB.DAT");
  ASSERT_EQ(dat.size(), 16u * 65535);
  EXPECT_TRUE(Bytes(dat.begin(), dat.begin() + 256) == tile);
  EXPECT_TRUE(Bytes(dat.end() - 240, dat.end()) == last);
}

TEST_F(ImportLimits, TheMeanErrorIsOverEveryOpaquePixel) {
  // Greys 0, 17, 255 and 100 and one transparent pixel onto 16 greys (0, 17, ... 255): 100 goes
  // to 102, the others are exact. The mean is a quarter of the one error, not all of it (the
  // changed pixels) nor a fifth (every pixel with the transparent one).
  std::vector<uint8_t> ramp(768, 0);
  for (int i = 0; i < 48; ++i) ramp[i] = static_cast<uint8_t>(i / 3 * 17);
  dir_.Write("ramp.pal", Bytes(ramp.begin(), ramp.end()));
  // (Sized first and then filled: GCC 12 at -O3 misreads growing a list by four as an overflow.)
  const uint8_t greys[] = {0, 17, 255, 100, 50};
  Bytes rgba(4 * std::size(greys), 255);
  for (size_t i = 0; i < std::size(greys); ++i) std::fill_n(rgba.begin() + 4 * i, 3, greys[i]);
  rgba.back() = 0;
  Rgba("t.png", 5, 1, rgba);
  const RunResult r = Import("--palette ramp.pal --background 0 --json -o T.OBR t.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  const Json report = Json::parse(r.Out);
  const double error = Lightness100(102) - Lightness100(100);  // 0.7049
  EXPECT_EQ(report["pixels_mapped"], 4);
  EXPECT_EQ(report["pixels_changed"], 1);
  EXPECT_EQ(report["pixels_transparent"], 1);
  EXPECT_NEAR(report["largest_error"].get<double>(), error, 1e-3);
  EXPECT_NEAR(report["mean_error"].get<double>(), error / 4, 1e-3);
  EXPECT_EQ(Loaded("T.OBR"), (Bytes{0, 1, 15, 6, 0}));
  const RunResult text = Import("--palette ramp.pal --background 0 -o T.OBR t.png");
  EXPECT_NE(text.Out.find("1 of 4 pixels changed colour, mean error 0.18, largest 0.70"),
            std::string::npos)
      << text.Out;
  // An indexed picture of the 16 greys but for entry 6, grey 100: the pixels of the entries that
  // agree are kept, the two of entry 6 mapped (to 102). The mean is over all five.
  std::vector<uint8_t> edited = ramp;
  std::fill(&edited[18], &edited[21], uint8_t{100});
  Indexed("i.png", 5, 1, Bytes{0, 1, 15, 6, 6}, edited);
  const RunResult indexed = Import("--palette ramp.pal --json -o I.OBR i.png");
  ASSERT_EQ(indexed.Code, 0) << indexed.Err;
  const Json figures = Json::parse(indexed.Out);
  EXPECT_EQ(figures["pixels_mapped"], 5);
  EXPECT_EQ(figures["pixels_changed"], 2);
  EXPECT_NEAR(figures["largest_error"].get<double>(), error, 1e-3);
  EXPECT_NEAR(figures["mean_error"].get<double>(), 2 * error / 5, 1e-3);
  EXPECT_EQ(Loaded("I.OBR"), (Bytes{0, 1, 15, 6, 6}));
}

TEST_F(ImportLimits, AColourWhoseNearestEntryIs254TakesAnotherInAPck) {
  // Grey 254 is entry 254 of the greys, which a PCK cannot store, and 255 is its transparency:
  // the nearest entry left is 253. In an SPK 254 is an ordinary index.
  Bytes rgba;
  for (int i = 0; i < 31 * 2; ++i) rgba.insert(rgba.end(), {254, 254, 254, 255});
  Rgba("g.png", 31, 2, rgba);
  RunResult r = Import("-o G.PCK g.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(Loaded("G.PCK"), Bytes(62, 253));
  const Bytes pck = dir_.Read("G.PCK");
  EXPECT_EQ(std::count(pck.begin(), pck.end(), 254), 1);  // the one run code FE
  // An indexed picture that uses 254: its grey is nowhere else, so it goes to the nearest, 253.
  Bytes uses(31, 20);
  uses[3] = uses[30] = 254;
  Indexed("u.png", 31, 1, uses);
  r = Import("-o U.PCK u.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  uses[3] = uses[30] = 253;
  EXPECT_EQ(Loaded("U.PCK"), uses);
  Bytes wide;
  for (int i = 0; i < 320 * 2; ++i) wide.insert(wide.end(), {254, 254, 254, 255});
  Rgba("w.png", 320, 2, wide);
  r = Import("-o W.SPK w.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(Loaded("W.SPK"), Bytes(640, 254));
  // Entry 10 the grey of 254 as well, in the game's palette and the picture's: a PCK takes 10,
  // the same colour; an OBR keeps 254.
  std::vector<uint8_t> twins = Greys();
  std::fill(&twins[30], &twins[33], uint8_t{254});
  dir_.Write("paleta1.pal", JascPalette(twins));
  Bytes both(31, 20);
  both[0] = 254, both[1] = 10;
  Indexed("b.png", 31, 1, both, twins);
  r = Import("-o B.PCK b.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(Loaded("B.PCK"), Concat({Bytes{10, 10}, Bytes(29, 20)}));
  r = Import("-o B.OBR b.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(Loaded("B.OBR"), both);
}

TEST_F(ImportLimits, AlphaBelow128IsTransparentWhereverImportLooksAtAlpha) {
  // A row of 31: pixel 0 of alpha 127, pixel 1 of alpha 128, the rest opaque grey 60. True
  // colour: pixels 0 and 1 grey 40 (red 200 and green 200 for a GRF's own palette, so that the
  // palette shows which colours it was made of). Indexed: pixel 0 index 40 (its entry of alpha
  // 127), pixel 1 index 41 (alpha 128).
  Bytes rgba, own, indices(31, 60), alpha(61, 255);
  for (int i = 0; i < 31; ++i) {
    const uint8_t v = i < 2 ? 40 : 60, a = i == 0 ? 127 : i == 1 ? 128 : 255;
    rgba.insert(rgba.end(), {v, v, v, a});
    const Bytes colour = i == 0 ? Bytes{200, 0, 0} : i == 1 ? Bytes{0, 200, 0} : Bytes{60, 60, 60};
    own.insert(own.end(), {colour[0], colour[1], colour[2], a});
  }
  Rgba("rgba.png", 31, 1, rgba);
  Rgba("own.png", 31, 1, own);
  indices[0] = 40, indices[1] = 41;
  alpha[40] = 127, alpha[41] = 128;
  IndexedWithAlpha("indexed.png", 31, 1, indices, alpha);
  struct Case {
    const char* args;
    const char* output;
    Bytes first;          // pixels 0 and 1 as imported (the rest stays 60)
    const char* refusal;  // or the part of the failure line
  } cases[] = {
      {"rgba.png", "A.PCK", {255, 40}, nullptr},
      {"--exact rgba.png", "A.PCK", {255, 40}, nullptr},
      {"--dither floyd-steinberg rgba.png", "A.PCK", {255, 40}, nullptr},
      {"--dither ordered rgba.png", "A.PCK", {255, 40}, nullptr},
      {"--background 9 rgba.png", "A.OBR", {9, 40}, nullptr},
      {"--exact --background 9 rgba.png", "A.OBR", {9, 40}, nullptr},
      {"rgba.png", "A.OBR", {}, "rgba.png: pixel (0, 0) and 0 more are transparent"},
      {"--exact rgba.png", "A.OBR", {}, "rgba.png: pixel (0, 0) and 0 more have no colour"},
      {"indexed.png", "A.PCK", {255, 41}, nullptr},
      {"--background 9 indexed.png", "A.OBR", {9, 41}, nullptr},
      {"--background 9 indexed.png", "A.GRF", {9, 41}, nullptr},
      {"--exact indexed.png", "A.OBR", {40, 41}, nullptr},  // the indices as stored
      {"indexed.png", "A.OBR", {}, "indexed.png: pixel (0, 0) and 0 more are transparent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " -o " + c.output);
    std::remove(dir_.File(c.output).c_str());
    const RunResult r = Import(std::string("-o ") + c.output + " " + c.args);
    if (c.refusal != nullptr) {
      EXPECT_EQ(r.Code, 2);
      EXPECT_NE(r.Err.find(c.refusal), std::string::npos) << r.Err;
      EXPECT_FALSE(Exists(c.output));
      continue;
    }
    ASSERT_EQ(r.Code, 0) << r.Err;
    Bytes want = c.first;
    want.resize(31, 60);
    EXPECT_EQ(Loaded(c.output), want);
  }
  // A GRF's own palette is made of the opaque colours only: green 200 of alpha 128 and grey 60,
  // not red 200 of alpha 127.
  ASSERT_EQ(Import("--background 9 -o B.GRF own.png").Code, 0);
  const Bytes grf = dir_.Read("B.GRF"), pixels = Loaded("B.GRF");
  ASSERT_EQ(grf.size(), 5u + 768 + 31);
  auto colour = [&](uint8_t index) { return Bytes(&grf[5 + 3 * index], &grf[5 + 3 * index + 3]); };
  EXPECT_EQ(pixels[0], 9);
  EXPECT_EQ(colour(pixels[1]), (Bytes{0, 200, 0}));
  EXPECT_EQ(colour(pixels[2]), (Bytes{60, 60, 60}));
  for (int k = 0; k < 256; ++k) EXPECT_NE(colour(uint8_t(k)), (Bytes{200, 0, 0})) << k;
}

// A sidecar of a PCK of two sprites in x/ (pictures in x/R.PCK.d/), a JSON value to change, and
// what import makes of it.
struct SidecarCase {
  const char* what;
  std::function<void(Json&)> change;
  int code;
  const char* message;       // a part of standard error (of the failure line when code is 2)
  bool empty_third = false;  // a third sprite comes back empty
};

Json BaseSidecar() {
  return Json::parse(R"({"format": "dosgfx-export", "version": 2, "source": "R.PCK",
    "kind": "PCK", "tile_width": null, "palette": "file:paleta1.pal", "transparent_index": 255,
    "tab": "R.TAB", "tiles": false, "images": [
      {"index": 0, "file": "R.PCK.d/000.png", "width": 31, "height": 2, "top_offset": 4,
       "tab_offset": 0, "empty": false},
      {"index": 1, "file": "R.PCK.d/001.png", "width": 31, "height": 3, "top_offset": 5,
       "tab_offset": 30, "empty": false}]})");
}

TEST_F(ImportLimits, SidecarsThatExportDidNotWrite) {
  // The two pictures, and pictures outside the sidecar's folder that import must not read: in
  // the current directory (the folder's parent) and at an absolute path.
  Bytes first(31 * 2), second(31 * 3);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(10 + i % 50);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(100 + i % 40);
  Indexed("x/R.PCK.d/000.png", 31, 2, first);
  Indexed("x/R.PCK.d/001.png", 31, 3, second);
  Indexed("x/R.PCK/000.png", 31, 2, first);  // the folder of version 1
  Indexed("x/R.PCK/001.png", 31, 3, second);
  Indexed("x.png", 31, 1, Bytes(31, 7));
  Indexed("outside/x.png", 31, 1, Bytes(31, 8));
  dir_.MakeDir("x/a");
  const std::string absolute = dir_.File("outside/x.png");
  auto image = [](int k, const char* key, Json value) {
    return [k, key, value](Json& s) { s["images"][k][key] = value; };
  };
  auto field = [](const char* key, Json value) {
    return [key, value](Json& s) { s[key] = value; };
  };
  const char* kInside = "must be a path inside the sidecar's directory";
  const SidecarCase cases[] = {
      {"as written", [](Json&) {}, 0, ""},
      // Each field at its limit and one past.
      {"top offset 255", image(0, "top_offset", 255), 0, ""},
      {"top offset 256", image(0, "top_offset", 256), 2, "image 0: bad \"top_offset\""},
      {"top offset -1", image(1, "top_offset", -1), 2, "image 1: bad \"top_offset\""},
      {"width 65535", image(0, "width", 65535), 0, ""},
      {"width 65536", image(0, "width", 65536), 2, "image 0: bad \"width\""},
      {"height 65535", image(1, "height", 65535), 0, ""},
      {"height 65536", image(1, "height", 65536), 2, "image 1: bad \"height\""},
      {"tab offset 65535", image(1, "tab_offset", 65535), 0, ""},
      {"tab offset 65536", image(1, "tab_offset", 65536), 2, "image 1: bad \"tab_offset\""},
      {"tile width 65535", field("tile_width", 65535), 0, ""},
      {"tile width 65536", field("tile_width", 65536), 2, "\"tile_width\" is not a number"},
      {"version 1, its folder",
       [](Json& s) {
         s["version"] = 1;
         s["images"][0]["file"] = "R.PCK/000.png";
         s["images"][1]["file"] = "R.PCK/001.png";
       },
       0, ""},
      {"an entry of index and file only",
       [](Json& s) {
         s["images"][1] = {{"index", 1}, {"file", "R.PCK.d/001.png"}};
       },
       0, ""},
      {"version 0", field("version", 0), 2, "a sidecar version other than 1 or 2"},
      {"version 3", field("version", 3), 2, "a sidecar version other than 1 or 2"},
      // The indices 0, 1, ... in order.
      {"swapped", [](Json& s) { std::swap(s["images"][0], s["images"][1]); }, 2,
       "image 0: \"index\" is not 0"},
      {"out of order", image(0, "index", 1), 2, "image 0: \"index\" is not 0"},
      {"duplicated", image(1, "index", 0), 2, "image 1: \"index\" is not 1"},
      {"one missing", image(1, "index", 2), 2, "image 1: \"index\" is not 1"},
      {"none given", [](Json& s) { s["images"][0].erase("index"); }, 2,
       "image 0: \"index\" is not 0"},
      // Paths that leave the sidecar's folder, in several forms, each to a picture that exists.
      {"../x.png", image(0, "file", "../x.png"), 2, kInside},
      {"a/../../x.png", image(0, "file", "a/../../x.png"), 2, kInside},
      {"R.PCK.d/../../x.png", image(0, "file", "R.PCK.d/../../x.png"), 2, kInside},
      {"./../x.png", image(0, "file", "./../x.png"), 2, kInside},
      {"a/..", image(0, "file", "a/.."), 2, kInside},
      {"..", image(0, "file", ".."), 2, kInside},
      {"absolute", image(0, "file", absolute), 2, kInside},
      {"/etc/x.png", image(0, "file", "/etc/x.png"), 2, kInside},
      {"//server/x.png", image(0, "file", "//server/x.png"), 2, kInside},
      {"empty name", image(0, "file", ""), 2, kInside},
      // On Linux a backslash, and a drive's colon, are part of a name: files inside the folder,
      // which are not there (the pictures outside are not read).
      {"..\\x.png", image(0, "file", "..\\x.png"), 2, "x/..\\x.png: picture 0 is missing"},
      {"C:\\x.png", image(0, "file", "C:\\x.png"), 2, "x/C:\\x.png: picture 0 is missing"},
      {"\\\\server\\x", image(0, "file", "\\\\server\\x"), 2,
       "x/\\\\server\\x: picture 0 is missing"},
      {"R.PCK.d\\000.png", image(0, "file", "R.PCK.d\\000.png"), 2,
       "x/R.PCK.d\\000.png: picture 0 is missing"},
      // A picture that export could not decode comes back empty; an entry without a picture
      // must say why.
      {"not exported, its picture in the folder",
       [](Json& s) {
         s["images"][0] = {
             {"index", 0}, {"file", nullptr}, {"top_offset", 4}, {"error", "cut short"}};
       },
       0, ""},
      {"not exported, no picture for it",
       [](Json& s) {
         s["images"].push_back(
             {{"index", 2}, {"file", nullptr}, {"top_offset", 4}, {"error", "cut short"}});
       },
       0, "", true},
      {"no file, no error", image(0, "file", nullptr), 2,
       "image 0 has no \"file\" and no \"error\""},
      {"error empty",
       [](Json& s) {
         s["images"][0] = {{"index", 0}, {"file", nullptr}, {"error", ""}};
       },
       2, "image 0 has no \"file\" and no \"error\""},
      {"error a number",
       [](Json& s) {
         s["images"][0] = {{"index", 0}, {"file", nullptr}, {"error", 5}};
       },
       2, "image 0 has no \"file\" and no \"error\""},
      // Wrong types.
      {"index as text", image(0, "index", "0"), 2, "image 0: \"index\" is not 0"},
      {"index 0.0", image(0, "index", 0.0), 2, "image 0: \"index\" is not 0"},
      {"top offset as text", image(0, "top_offset", "4"), 2, "image 0: bad \"top_offset\""},
      {"top offset 4.5", image(0, "top_offset", 4.5), 2, "image 0: bad \"top_offset\""},
      {"file a number", image(0, "file", 7), 2, "image 0: bad \"file\""},
      {"empty as text", image(0, "empty", "no"), 2, "image 0: \"empty\" is not true or false"},
      {"an image not an object", [](Json& s) { s["images"][1] = 1; }, 2,
       "image 1 is not an object"},
      {"images not an array", field("images", Json::object()), 2, "no \"images\" array"},
      {"version as text", field("version", "2"), 2, "a sidecar version other than 1 or 2"},
      {"kind unknown", field("kind", "PCX"), 2, "\"kind\" is not one of SPK PCK SCR GRF DAT OBR"},
      {"tiles as text", field("tiles", "false"), 2, "\"tiles\" is not true or false"},
      {"transparent index 254", field("transparent_index", 254), 2,
       "\"transparent_index\" is not 255"},
      {"format other", field("format", "dosgfx"), 2, "not a dosgfx export sidecar"},
      // Names and digests of version 2.
      {"source with a directory", field("source", "../R.PCK"), 2,
       "\"source\" is not a file name without a directory"},
      {"tab with a directory", field("tab", "x/R.TAB"), 2,
       "\"tab\" is not a file name without a directory"},
      {"source digest upper case", field("source_sha256", std::string(64, 'A')), 2,
       "\"source_sha256\" is not 64 lower-case hex digits"},
      {"picture digest 63 digits", image(0, "sha256", std::string(63, 'a')), 2,
       "image 0: \"sha256\" is not 64 lower-case hex digits"},
  };
  // Each through the import of one file and through the folder import into a game directory.
  struct Form {
    const char* args;
    const char* output;
    const char* tab;
  };
  dir_.MakeDir("game");
  for (const SidecarCase& c : cases) {
    for (const Form f : {Form{"-o OUT.PCK x/R.PCK.json", "OUT.PCK", "OUT.TAB"},
                         Form{"-o game x", "game/R.PCK", "game/R.TAB"}}) {
      SCOPED_TRACE(std::string(c.what) + ": import " + f.args);
      Json sidecar = BaseSidecar();
      c.change(sidecar);
      dir_.Write("x/R.PCK.json", sidecar.dump(2));
      for (const char* old : {"OUT.PCK", "OUT.TAB", "game/R.PCK", "game/R.TAB"}) {
        std::remove(dir_.File(old).c_str());
      }
      const RunResult r = Import(f.args);
      EXPECT_EQ(r.Code, c.code) << r.Err;
      EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
      if (c.code != 0) {
        EXPECT_EQ(r.Err.rfind("dosgfx: x/", 0), 0u) << r.Err;
        EXPECT_FALSE(Exists(f.output));
        continue;
      }
      // The two pictures, and their top offsets as the sidecar gives them.
      if (c.empty_third) {  // its top offset and the end code alone, after the others
        const Bytes pck = dir_.Read(f.output);
        ASSERT_GE(pck.size(), 2u);
        EXPECT_EQ(Bytes(pck.end() - 2, pck.end()), (Bytes{4, 0xFF}));
        EXPECT_EQ(dir_.Read(f.tab).size(), 6u);
      }
      for (uint16_t k = 0; k < 2; ++k) {
        EXPECT_TRUE(Loaded(f.output, k) == (k == 0 ? first : second)) << k;
        EXPECT_EQ(decoding::Store.Sprites[0].TopOffset, sidecar["images"][k].value("top_offset", 0))
            << k;
      }
    }
  }
}

}  // namespace
}  // namespace toolkit_test
