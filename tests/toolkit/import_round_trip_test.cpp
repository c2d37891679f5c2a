// SPDX-License-Identifier: GPL-3.0-or-later
// The round trip through the real dosgfx: export a generated directory of every kind, import each
// export back, and load both with the viewer's loader: the same sprites (sizes, pixels, top
// offsets, GRF palette). Files written by the encoders (canonical runs, nothing the loader
// ignores) come back byte for byte; files that hold more than the loader reads, or SPK and PCK
// runs of another coder, come back as the same sprites, and their import is then stable.
#include <gtest/gtest.h>

#include <random>

#include "encoding/encoders.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using encoding::PckSprite;
using encoding::Picture;

Bytes Stretches(std::mt19937& rng, size_t n, uint32_t max_stretch, bool pck) {
  Bytes out;
  std::uniform_int_distribution<uint32_t> len(1, max_stretch), coin(0, 2),
      value(0, pck ? 253 : 255);
  while (out.size() < n) {
    const bool clear = coin(rng) == 0;
    for (uint32_t k = len(rng); k > 0 && out.size() < n; --k) {
      out.push_back(clear ? 255 : static_cast<uint8_t>(value(rng)));
    }
  }
  return out;
}

struct Generated {
  std::string Name;
  bool Canonical;  // byte-identical after the round trip
};

// A directory of every kind: canonical files from the encoders (special names, a PCK of 512
// sprites with top offsets and empty sprites, SPK runs of every parity) and a few that are not.
std::vector<Generated> WriteDirectory(const test_support::TempDir& dir) {
  std::mt19937 rng(11);
  std::vector<Generated> files;
  auto put = [&](const std::string& name, const Bytes& bytes, bool canonical) {
    dir.Write(name, bytes);
    files.push_back({name, canonical});
  };
  Bytes out;
  encoding::EncodeScr(Picture{320, 200, Stretches(rng, 64000, 30, false)}, &out, nullptr);
  put("SCREEN.SCR", out, true);
  uint8_t palette[768];
  for (uint8_t& b : palette) b = static_cast<uint8_t>(rng());
  encoding::EncodeGrf(Picture{123, 77, Stretches(rng, 123 * 77, 20, false)}, palette, &out,
                      nullptr);
  put("OWN.GRF", out, true);
  Bytes odd = out;
  odd[4] = 0x5A;  // the reserved byte the loader ignores
  odd.insert(odd.end(), {1, 2, 3});
  put("ODD.GRF", odd, false);
  encoding::EncodeObr(Picture{255, 257, Stretches(rng, 255 * 257, 20, false)}, &out, nullptr);
  put("BIG.OBR", out, true);
  encoding::EncodeObr(Picture{1, 1, {7}}, &out, nullptr);
  out.push_back(9);  // a byte after the pixels
  put("TAIL.OBR", out, false);
  const struct {
    const char* name;
    uint16_t width;
    uint32_t rows;
  } dats[] = {{"FLOOR.DAT", 32, 90},
              {"DETBLOB.DAT", 16, 41},
              {"INTERWIN.DAT", 160, 200},
              {"TEXTURE.DAT", 32, 64}};
  for (const auto& d : dats) {
    encoding::EncodeDat(
        Picture{d.width, d.rows, Stretches(rng, size_t{d.width} * d.rows, 40, false)}, d.width,
        &out, nullptr);
    put(d.name, out, true);
  }
  const char* spks[] = {"RUNS.SPK", "ICONS.DAT", "TAC01.SCR", "UNIBORD.DAT"};
  for (int k = 0; k < 4; ++k) {
    const uint32_t rows = 1 + 37 * k;
    // Stretches of 1 to 1 + 13k pixels: transparent runs start and end at every parity.
    encoding::EncodeSpk(Picture{320, rows, Stretches(rng, 320 * rows, 1 + 13 * k, false)}, &out,
                        nullptr);
    put(spks[k], out, true);
  }
  encoding::EncodeSpk(Picture{320, 0, {}}, &out, nullptr);
  put("NONE.SPK", out, true);
  std::vector<PckSprite> sprites(512);
  for (size_t k = 0; k < sprites.size(); ++k) {
    PckSprite& s = sprites[k];
    s.Height = k % 11 == 5 ? 0 : static_cast<uint32_t>(rng() % 4);
    s.TopOffset = static_cast<uint8_t>(rng());
    s.Pixels = Stretches(rng, 31u * s.Height, 1 + k % 60, true);
  }
  encoding::PckFiles pck;
  encoding::EncodePck(sprites, &pck, nullptr);
  put("MANY.PCK", pck.Pck, true);
  dir.Write("MANY.TAB", pck.Tab);
  // Another coder's runs (export's fixture): decode-equal only.
  WritePck(dir, "OTHER.PCK", 40);
  files.push_back({"OTHER.PCK", false});
  // A transparent stretch in two runs where one would do, and an empty run.
  dir.Write("ART.SPK", Concat({decoding_test::SpkTransparent(80), decoding_test::SpkTransparent(80),
                               decoding_test::SpkLiteral({}),
                               decoding_test::SpkLiteral(Ramp(320, 1)), decoding_test::SpkEnd()}));
  files.push_back({"ART.SPK", false});
  return files;
}

struct Decoded {
  uint16_t Result;
  std::vector<decoding::SpriteEntry> Entries;
  std::vector<Bytes> Pixels;
  Bytes Palette;
};

// What the viewer decodes: the whole file, and for a PCK each TAB entry by itself.
Decoded Decode(const std::string& directory, const std::string& name) {
  Decoded d;
  const bool pck = name.find(".PCK") != std::string::npos;
  d.Result = ViewerLoad(directory, name, decoding::kAllSprites);
  const uint16_t entries = pck ? decoding::Store.TabEntryCount : 1;
  for (uint16_t i = 0; i < entries; ++i) {
    const uint16_t r = pck ? ViewerLoad(directory, name, i) : d.Result;
    if (r == decoding::kLoadFailed) {
      d.Entries.push_back({});
      d.Pixels.push_back({});
      continue;
    }
    decoding::SpriteEntry e = decoding::Store.Sprites[r];
    e.PixelOffset = 0;
    d.Entries.push_back(e);
    d.Pixels.push_back(SpritePixels(r));
  }
  d.Palette.assign(decoding::Store.Palette, decoding::Store.Palette + 768);
  return d;
}

void ExpectSameSprites(const Decoded& a, const Decoded& b, const std::string& what) {
  ASSERT_EQ(a.Result, b.Result) << what;
  ASSERT_EQ(a.Entries.size(), b.Entries.size()) << what;
  for (size_t i = 0; i < a.Entries.size(); ++i) {
    EXPECT_EQ(a.Entries[i].Width, b.Entries[i].Width) << what << " sprite " << i;
    EXPECT_EQ(a.Entries[i].Height, b.Entries[i].Height) << what << " sprite " << i;
    EXPECT_EQ(a.Entries[i].TopOffset, b.Entries[i].TopOffset) << what << " sprite " << i;
    EXPECT_TRUE(a.Pixels[i] == b.Pixels[i]) << what << " sprite " << i;
  }
  if (what.find(".GRF") != std::string::npos) {
    EXPECT_EQ(a.Palette, b.Palette) << what;
  }
}

TEST(ImportRoundTrip, ExportThenImportGivesTheSameSpritesAndCanonicalFilesByteForByte) {
  test_support::TempDir in, out, back, again, cwd;
  const std::vector<Generated> files = WriteDirectory(in);
  const RunResult exported =
      Dosgfx(cwd.Path(), "export -o '" + out.Path() + "' '" + in.Path() + "'");
  ASSERT_EQ(exported.Code, 0) << exported.Err;
  for (size_t k = 0; k < files.size(); ++k) {
    const Generated& f = files[k];
    SCOPED_TRACE(f.Name);
    // A PCK's folder; an empty picture's sidecar (it has no PNG); else the PNG or the sidecar.
    const bool folder = f.Name.find(".PCK") != std::string::npos;
    const bool sidecar = f.Name == "NONE.SPK" || k % 3 == 1;
    const std::string input = out.File(f.Name) + (folder ? ".d" : sidecar ? ".json" : ".png");
    const RunResult r = Dosgfx(cwd.Path(), "import -o '" + back.File(f.Name) + "' '" + input + "'");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("indices taken exactly"), std::string::npos) << r.Out;
    ExpectSameSprites(Decode(in.Path(), f.Name), Decode(back.Path(), f.Name), f.Name);
    if (f.Canonical) {
      EXPECT_TRUE(in.Read(f.Name) == back.Read(f.Name)) << "not byte-identical";
      if (folder) {
        const std::string tab = f.Name.substr(0, f.Name.find('.')) + ".TAB";
        EXPECT_TRUE(in.Read(tab) == back.Read(tab)) << "TAB not byte-identical";
      }
    } else {
      EXPECT_FALSE(in.Read(f.Name) == back.Read(f.Name)) << "expected to differ in what the "
                                                            "loader ignores or in its runs";
    }
  }
  // What import wrote comes back byte for byte from its own export.
  test_support::TempDir out2;
  ASSERT_EQ(Dosgfx(cwd.Path(), "export -o '" + out2.Path() + "' '" + back.Path() + "'").Code, 0);
  for (const Generated& f : files) {
    const bool folder = f.Name.find(".PCK") != std::string::npos || f.Name == "NONE.SPK";
    const std::string input = out2.File(f.Name) + (folder ? ".json" : ".png");
    ASSERT_EQ(Dosgfx(cwd.Path(), "import -o '" + again.File(f.Name) + "' '" + input + "'").Code, 0)
        << f.Name;
    EXPECT_TRUE(back.Read(f.Name) == again.Read(f.Name)) << f.Name;
  }
}

TEST(ImportRoundTrip, DatTilesComeBackFromTheirFolder) {
  test_support::TempDir in, out, back, cwd;
  std::mt19937 rng(12);
  Bytes dat;
  // 5 whole tiles and a last one of 9 rows.
  encoding::EncodeDat(Picture{32, 32 * 5 + 9, Stretches(rng, 32 * (32 * 5 + 9), 40, false)}, 32,
                      &dat, nullptr);
  in.Write("WALL.DAT", dat);
  ASSERT_EQ(
      Dosgfx(cwd.Path(), "export --tiles -o '" + out.Path() + "' '" + in.File("WALL.DAT") + "'")
          .Code,
      0);
  // The folder's sidecar says that it holds tiles; --tiles may be given too.
  for (const char* tiles : {"", "--tiles "}) {
    const RunResult r =
        Dosgfx(cwd.Path(), std::string("import ") + tiles + "-o '" + back.File("WALL.DAT") + "' '" +
                               out.File("WALL.DAT.d") + "'");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(back.Read("WALL.DAT") == dat) << tiles;
  }
}

}  // namespace
}  // namespace toolkit_test
