// SPDX-License-Identifier: GPL-3.0-or-later
// The writers of the six kinds, checked through the real loader: random sprites encoded, written to
// a temporary directory and loaded again come back unchanged; the canonical runs as bytes; the
// shapes each kind refuses.
#include "encoding/encoders.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "decoding/decoding_fixture.h"

namespace encoding_test {
namespace {

using decoding::LoadImage;
using decoding::Store;
using decoding_test::Bytes;
using encoding::PckSprite;
using encoding::Picture;

// Pixels drawn in stretches, so that transparent and literal runs of every length and parity
// occur: each stretch is all 255 or random indices, of a random length up to `max_stretch`.
Bytes Stretches(std::mt19937& rng, size_t n, uint32_t max_stretch, bool pck) {
  Bytes out;
  out.reserve(n);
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

class EncodingTest : public decoding_test::DecodingTest {
 protected:
  // Loads `name` afresh (no file held) and checks sprite `index` of it (the PCK selector) against
  // the expected size and pixels.
  void ExpectLoads(const std::string& name, uint16_t selector, uint32_t width, uint32_t height,
                   uint16_t top, const Bytes& pixels, const std::string& what) {
    decoding::StartDecoding();
    decoding::SetBaseDirectory(dir_.Path());
    ASSERT_EQ(LoadImage(name, selector), 0) << what;
    ASSERT_EQ(Store.SpriteCount, 1) << what;
    EXPECT_EQ(Sprite(0).Width, width) << what;
    EXPECT_EQ(Sprite(0).Height, height) << what;
    EXPECT_EQ(Sprite(0).TopOffset, top) << what;
    EXPECT_TRUE(Pixels(0) == pixels) << what;
  }
};

TEST_F(EncodingTest, RandomRawPicturesComeBackUnchanged) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<uint32_t> side(1, 400);
  for (int round = 0; round < 60; ++round) {
    const std::string what = "round " + std::to_string(round);
    uint32_t w = side(rng), h = side(rng);
    while (w * h > encoding::kMaxRawPixels) h /= 2;
    if (round == 0) w = 255, h = 257;  // the largest picture
    if (round == 1) w = 65535, h = 1;  // GRF stores width - 1 = 65534
    Picture p{w, h, Stretches(rng, size_t{w} * h, 50, false)};
    Bytes obr, grf;
    std::string reason;
    ASSERT_TRUE(encoding::EncodeObr(p, &obr, &reason)) << reason;
    uint8_t palette[768];
    for (uint8_t& b : palette) b = static_cast<uint8_t>(rng());
    ASSERT_TRUE(encoding::EncodeGrf(p, palette, &grf, &reason)) << reason;
    Write("P.OBR", obr);
    Write("P.GRF", grf);
    ExpectLoads("P.OBR", decoding::kAllSprites, w, h, 0, p.Pixels, what + " OBR");
    ExpectLoads("P.GRF", decoding::kAllSprites, w, h, 0, p.Pixels, what + " GRF");
    for (int i = 0; i < 768; ++i) ASSERT_EQ(Store.Palette[i], palette[i] >> 2) << what;
    EXPECT_EQ(grf[4], 0) << what;
  }
  Picture screen{320, 200, Stretches(rng, 64000, 9, false)};
  Bytes scr;
  ASSERT_TRUE(encoding::EncodeScr(screen, &scr, nullptr));
  EXPECT_EQ(scr.size(), 64000u);
  Write("S.SCR", scr);
  ExpectLoads("S.SCR", decoding::kAllSprites, 320, 200, 0, screen.Pixels, "SCR");
}

TEST_F(EncodingTest, DatOfEveryTileWidthAndTheSpecialNames) {
  struct Case {
    const char* name;
    uint16_t width;
    uint32_t height;
  } cases[] = {{"FLOOR.DAT", 32, 1},       {"wall.dat", 32, 700},   {"DETBLOB.DAT", 16, 65535},
               {"SPICONS.DAT", 32, 64},    {"MEDIBITS.DAT", 32, 3}, {"INTERWIN.DAT", 160, 6553},
               {"TEXTURE.DAT", 32, 32768}, {"X.DAT.OBR", 32, 5}};
  std::mt19937 rng(2);
  for (const Case& c : cases) {
    Picture p{c.width, c.height, Stretches(rng, size_t{c.width} * c.height, 40, false)};
    Bytes dat;
    std::string reason;
    ASSERT_TRUE(encoding::EncodeDat(p, c.width, &dat, &reason)) << c.name << reason;
    Write(c.name, dat);
    // X.DAT.OBR is a DAT by the first extension found, with the general width 32.
    ExpectLoads(c.name, 0, c.width, c.height, 0, p.Pixels, c.name);
  }
}

TEST_F(EncodingTest, RandomSpkPicturesComeBackUnchanged) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<uint32_t> rows(0, 60);
  const char* names[] = {"A.SPK", "ICONS.DAT", "TAC01.SCR", "DETBORD.DAT", "unibord.dat"};
  for (int round = 0; round < 80; ++round) {
    const std::string what = "round " + std::to_string(round);
    uint32_t h = rows(rng);
    if (round == 0) h = encoding::kMaxSpkHeight;  // 524,160 words: runs split at 65,535
    Picture p{320, h, Stretches(rng, 320u * h, 1 + round * 7, false)};
    if (round == 1) p.Pixels.assign(320u * h, 255);  // one long transparent stretch
    if (round == 2) h = 0, p.Height = 0, p.Pixels.clear();
    Bytes spk;
    std::string reason;
    ASSERT_TRUE(encoding::EncodeSpk(p, &spk, &reason)) << reason;
    const char* name = names[round % 5];
    Write(name, spk);
    ExpectLoads(name, 0, 320, h, 0, p.Pixels, what + " " + name);
  }
}

TEST_F(EncodingTest, RandomPckFilesComeBackUnchanged) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<uint32_t> rows(0, 40), top(0, 255), count(1, 40);
  for (int round = 0; round < 12; ++round) {
    const uint32_t n = round == 0 ? 512 : count(rng);
    std::vector<PckSprite> sprites(n);
    for (uint32_t k = 0; k < n; ++k) {
      PckSprite& s = sprites[k];
      s.Height = k % 7 == 3 ? 0 : (round == 0 ? rows(rng) % 4 : rows(rng));  // empty sprites too
      s.TopOffset = static_cast<uint8_t>(top(rng));
      s.Pixels = Stretches(rng, 31u * s.Height, 1 + (k % 9) * 40, true);
      if (k == 1) s.Pixels.assign(s.Pixels.size(), 255);  // all transparent: runs of 254 split
    }
    encoding::PckFiles files;
    std::string reason;
    ASSERT_TRUE(encoding::EncodePck(sprites, &files, &reason)) << reason;
    const std::string name = round % 2 ? "mix.pck.scr" : "ROBOTS.PCK";
    Write(name, files.Pck);
    Write(round % 2 ? "mix.tab" : "ROBOTS.TAB", files.Tab);
    ASSERT_EQ(files.Tab.size(), 2u * n);
    for (uint32_t k = 0; k < n; ++k) {
      ExpectLoads(name, static_cast<uint16_t>(k), 31, sprites[k].Height, sprites[k].TopOffset,
                  sprites[k].Pixels,
                  "round " + std::to_string(round) + " sprite " + std::to_string(k));
    }
  }
}

Bytes PckRecord(uint8_t top, const Bytes& pixels) {
  Bytes out;
  PckSprite s{static_cast<uint32_t>(pixels.size() / 31), top, pixels};
  EXPECT_TRUE(encoding::EncodePckRecord(s, &out, nullptr));
  return out;
}

TEST(Encoding, CanonicalRunsAsBytes) {
  // Two transparent, three literals, one transparent, a literal, and 24 transparent: the last 255
  // is left to the end code.
  // (Filled first and then set: GCC 12 at -O3 misreads growing a 7-byte list as an overflow.)
  Bytes row(31, 255);
  const uint8_t start[] = {255, 255, 0x10, 0x11, 0x12, 255, 0x13};
  std::copy(std::begin(start), std::end(start), row.begin());
  EXPECT_EQ(PckRecord(5, row),
            (Bytes{5, 0xFE, 3, 0x10, 0x11, 0x12, 0xFE, 2, 0x13, 0xFE, 24, 0xFF}));
  // No transparent pixel: one run FE 01 with every literal; the end code's pixel lies past the row.
  Bytes opaque(31, 0x41);
  Bytes expected(31 + 4, 0x41);
  expected[0] = 0, expected[1] = 0xFE, expected[2] = 1, expected[34] = 0xFF;
  EXPECT_EQ(PckRecord(0, opaque), expected);
  EXPECT_EQ(PckRecord(7, {}), (Bytes{7, 0xFF}));
  // 300 transparent pixels and then one literal: 254 in the first run, the next 45 in the second.
  Bytes long_clear(300, 255);
  long_clear.push_back(9);
  long_clear.resize(310, 9);
  EXPECT_EQ(PckRecord(0, long_clear),
            (Bytes{0, 0xFE, 255, 0xFE, 47, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0xFF}));

  // SPK by words: two transparent words, a literal stretch of two words (one of them holds a
  // 255), then 156 transparent words.
  Bytes screen_row(320, 255);
  screen_row[4] = 0x41, screen_row[5] = 0x42, screen_row[7] = 0x43;
  Bytes spk;
  ASSERT_TRUE(encoding::EncodeSpk(Picture{320, 1, screen_row}, &spk, nullptr));
  EXPECT_EQ(spk, (Bytes{0xFF, 0xFF, 2, 0, 0xFE, 0xFF, 2, 0, 0x41, 0x42, 0xFF, 0x43, 0xFF, 0xFF, 156,
                        0, 0xFD, 0xFF}));
  ASSERT_TRUE(encoding::EncodeSpk(Picture{320, 0, {}}, &spk, nullptr));
  EXPECT_EQ(spk, (Bytes{0xFD, 0xFF}));
}

TEST(Encoding, RefusedShapes) {
  auto pic = [](uint32_t w, uint32_t h, uint8_t v = 1) {
    return Picture{w, h, Bytes(size_t{w} * h, v)};
  };
  uint8_t palette[768] = {};
  Bytes out;
  struct Case {
    const char* what;
    bool ok;
    std::string reason;
  };
  std::string r[12];
  const Case cases[] = {
      {"SCR 320 x 199", encoding::EncodeScr(pic(320, 199), &out, &r[0]), r[0]},
      {"OBR 0 x 5", encoding::EncodeObr(pic(0, 5), &out, &r[1]), r[1]},
      {"OBR 256 x 256", encoding::EncodeObr(pic(256, 256), &out, &r[2]), r[2]},
      {"GRF 65536 x 1", encoding::EncodeGrf(pic(65536, 1), palette, &out, &r[3]), r[3]},
      {"DAT 31 wide", encoding::EncodeDat(pic(31, 4), 32, &out, &r[4]), r[4]},
      {"DAT no row", encoding::EncodeDat(pic(32, 0), 32, &out, &r[5]), r[5]},
      {"DAT past the pool", encoding::EncodeDat(pic(160, 6554), 160, &out, &r[6]), r[6]},
      {"SPK 319 wide", encoding::EncodeSpk(pic(319, 2), &out, &r[7]), r[7]},
      {"SPK past the pool", encoding::EncodeSpk(pic(320, 3277), &out, &r[8]), r[8]},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.ok) << c.what;
    EXPECT_FALSE(c.reason.empty()) << c.what;
  }
  EXPECT_EQ(r[0], "is 320 x 199, SCR needs 320 x 200");
  EXPECT_EQ(r[2], "is 256 x 256, OBR needs at least 1 x 1 and at most 65,535 pixels");

  encoding::PckFiles files;
  std::string reason;
  std::vector<PckSprite> sprites(1, PckSprite{2, 0, Bytes(62, 3)});
  sprites[0].Pixels[31 + 3] = 254;
  EXPECT_FALSE(encoding::EncodePck(sprites, &files, &reason));
  EXPECT_EQ(reason, "sprite 0 pixel (3, 1) is 254, which PCK cannot store");
  EXPECT_FALSE(encoding::EncodePck({}, &files, &reason));
  EXPECT_FALSE(encoding::EncodePck(std::vector<PckSprite>(513), &files, &reason));
  // Eleven opaque sprites of 220 rows: the eleventh would start past offset 65,535.
  std::vector<PckSprite> tall(11, PckSprite{220, 0, Bytes(31 * 220, 1)});
  EXPECT_FALSE(encoding::EncodePck(tall, &files, &reason));
  EXPECT_EQ(reason.rfind("sprite 10 would start at byte ", 0), 0u) << reason;
  tall.pop_back();
  EXPECT_TRUE(encoding::EncodePck(tall, &files, &reason)) << reason;
}

// Each limit at its edge and one past it, as bytes where the coding changes there.
TEST(Encoding, LimitsAtTheirEdgeAndOnePast) {
  auto le16 = [](Bytes* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
  };
  // SPK: a run holds at most 65,535 words. 131,070 transparent pixels are one run; one word more
  // starts a second run of 1. The same for literal words.
  for (const bool clear : {true, false}) {
    for (const uint32_t words : {65535u, 65536u}) {
      const uint32_t height = 2 * words / 320;
      const uint32_t rest = 2 * words % 320;  // the last row's other pixels are of the other kind
      Bytes pixels(size_t{320} * (height + (rest ? 1 : 0)), clear ? 7 : 255);
      std::fill(pixels.begin(), pixels.begin() + 2 * words, clear ? 255 : 0x21);
      Bytes spk;
      ASSERT_TRUE(encoding::EncodeSpk(
          Picture{320, static_cast<uint32_t>(pixels.size() / 320), pixels}, &spk, nullptr));
      Bytes expected;
      for (uint32_t done = 0; done < words;) {
        const uint32_t n = std::min<uint32_t>(65535, words - done);
        le16(&expected, clear ? 0xFFFF : 0xFFFE);
        le16(&expected, n);
        if (!clear) expected.insert(expected.end(), size_t{2} * n, 0x21);
        done += n;
      }
      const uint32_t tail_words = static_cast<uint32_t>(pixels.size() / 2) - words;
      le16(&expected, clear ? 0xFFFE : 0xFFFF);
      le16(&expected, tail_words);
      if (clear) expected.insert(expected.end(), size_t{2} * tail_words, 7);
      le16(&expected, 0xFFFD);
      EXPECT_TRUE(spk == expected) << (clear ? "transparent " : "literal ") << words << " words";
    }
  }
  // The whole transparent 320 x 3,276 screen: seven runs of 65,535 words and one of 65,415.
  Bytes spk;
  ASSERT_TRUE(
      encoding::EncodeSpk(Picture{320, 3276, Bytes(size_t{320} * 3276, 255)}, &spk, nullptr));
  Bytes expected;
  for (int k = 0; k < 7; ++k) le16(&expected, 0xFFFF), le16(&expected, 65535);
  le16(&expected, 0xFFFF), le16(&expected, 65415), le16(&expected, 0xFFFD);
  EXPECT_TRUE(spk == expected);

  // PCK: 254 is refused wherever it stands, the last pixel included.
  std::string reason;
  Bytes record;
  for (const uint32_t at : {0u, 30u, 31u * 3 - 1}) {
    PckSprite s{3, 0, Bytes(31 * 3, 4)};
    s.Pixels[at] = 254;
    EXPECT_FALSE(encoding::EncodePckRecord(s, &record, &reason)) << "254 at " << at;
  }
  // A TAB offset reaches 65,535: seven opaque sprites of 300 rows (9,304 bytes each) and one of
  // 13 rows (407 bytes) end at byte 65,535, where a ninth may still start. One transparent pixel
  // inside the eighth adds a run code: the ninth would start at 65,536.
  for (const bool one_more : {false, true}) {
    std::vector<PckSprite> sprites(7, PckSprite{300, 0, Bytes(31 * 300, 1)});
    sprites.push_back(PckSprite{13, 0, Bytes(31 * 13, 1)});
    if (one_more) sprites.back().Pixels[100] = 255;
    sprites.push_back(PckSprite{1, 0, Bytes(31, 2)});
    encoding::PckFiles files;
    const bool ok = encoding::EncodePck(sprites, &files, &reason);
    if (!one_more) {
      ASSERT_TRUE(ok) << reason;
      EXPECT_EQ(files.Tab[16] | files.Tab[17] << 8, 65535);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(reason,
                "sprite 8 would start at byte 65536, past the 65,536 bytes a TAB offset reaches");
    }
  }
  // DAT: the loader's 16-bit height allows 65,535 rows of 16 pixels, the pool would hold one more.
  Bytes dat;
  EXPECT_TRUE(
      encoding::EncodeDat(Picture{16, 65535, Bytes(size_t{16} * 65535, 3)}, 16, &dat, &reason))
      << reason;
  EXPECT_FALSE(
      encoding::EncodeDat(Picture{16, 65536, Bytes(size_t{16} * 65536, 3)}, 16, &dat, &reason));
  EXPECT_EQ(reason, "is 16 x 65536, this DAT holds at most 65535 rows");
}

}  // namespace
}  // namespace encoding_test
