// SPDX-License-Identifier: GPL-3.0-or-later
// The writers of the six kinds and the canonical run coding of SPK and PCK.
//
// F550: canonical runs (the same pixels always give the same bytes):
// - SPK codes pixel pairs (words). A maximal stretch of words whose two pixels are both 255 is one
//   transparent run (FFFF, count); a maximal stretch of the other words is one literal run (FFFE,
//   count, the bytes). A stretch is split only where its count would pass 65,535 words. The
//   picture ends with FFFD; an empty picture is FFFD alone.
// - PCK codes each run as FE n and its literals: n - 1 transparent pixels (n = 1 when there are
//   none, never 0), then the literal bytes up to the next transparent pixel. The transparent part
//   takes every 255 in a row up to 254 of them (n = 255); a longer stretch continues in the next
//   run, which then has no literals before it. The record ends with FF, which the loader decodes
//   as one more transparent pixel: a sprite whose last pixel is 255 leaves that pixel to the FF,
//   every other sprite gets it as the one extra pixel of the incomplete row past its end. An
//   empty sprite (height 0) is its top offset and FF alone.
#include "encoding/encoders.h"

#include <algorithm>

namespace encoding {

namespace {

constexpr uint16_t kSpkTransparentRun = 0xFFFF;
constexpr uint16_t kSpkLiteralRun = 0xFFFE;
constexpr uint16_t kSpkEnd = 0xFFFD;
constexpr uint32_t kMaxSpkCount = 0xFFFF;
constexpr uint8_t kPckRun = 0xFE;
constexpr uint8_t kPckEnd = 0xFF;
constexpr uint32_t kMaxPckTransparent = 254;  // n = 255
constexpr uint32_t kMaxTabOffset = 0xFFFF;

std::string Size(uint32_t w, uint32_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// The picture's pixel count matches its size.
bool Consistent(const Picture& p, std::string* reason) {
  if (uint64_t{p.Width} * p.Height != p.Pixels.size()) {
    return Fail(reason, "holds " + std::to_string(p.Pixels.size()) + " pixels for " +
                            Size(p.Width, p.Height));
  }
  return true;
}

void PutBe16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}
void PutLe16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

bool RawSizeOk(const Picture& p, const char* kind, std::string* reason) {
  if (!Consistent(p, reason)) return false;
  if (p.Width < 1 || p.Height < 1 || uint64_t{p.Width} * p.Height > kMaxRawPixels) {
    return Fail(reason, "is " + Size(p.Width, p.Height) + ", " + kind +
                            " needs at least 1 x 1 and at most 65,535 pixels");
  }
  return true;
}

}  // namespace

bool EncodeScr(const Picture& picture, Bytes* out, std::string* reason) {
  if (!Consistent(picture, reason)) return false;
  if (picture.Width != kScreenWidth || picture.Height != kScreenHeight) {
    return Fail(reason, "is " + Size(picture.Width, picture.Height) + ", SCR needs 320 x 200");
  }
  *out = picture.Pixels;
  return true;
}

bool EncodeObr(const Picture& picture, Bytes* out, std::string* reason) {
  if (!RawSizeOk(picture, "OBR", reason)) return false;
  out->clear();
  out->reserve(4 + picture.Pixels.size());
  PutBe16(out, picture.Width);
  PutBe16(out, picture.Height);
  out->insert(out->end(), picture.Pixels.begin(), picture.Pixels.end());
  return true;
}

bool EncodeGrf(const Picture& picture, const uint8_t palette_rgb8[768], Bytes* out,
               std::string* reason) {
  if (!RawSizeOk(picture, "GRF", reason)) return false;
  out->clear();
  out->reserve(5 + 768 + picture.Pixels.size());
  PutBe16(out, picture.Width - 1);
  PutBe16(out, picture.Height - 1);
  out->push_back(0);  // reserved; the loader ignores it
  out->insert(out->end(), palette_rgb8, palette_rgb8 + 768);
  out->insert(out->end(), picture.Pixels.begin(), picture.Pixels.end());
  return true;
}

namespace {

bool EmptySizeOk(uint32_t width, uint32_t height, const char* kind, std::string* reason) {
  if (width > 65535 || height > 65535 || (width != 0 && height != 0)) {
    return Fail(reason, "is " + Size(width, height) + ", an empty " + kind +
                            " needs a width or height of 0 and both at most 65,535");
  }
  return true;
}

}  // namespace

bool EncodeEmptyObr(uint32_t width, uint32_t height, Bytes* out, std::string* reason) {
  if (!EmptySizeOk(width, height, "OBR", reason)) return false;
  out->clear();
  PutBe16(out, width);
  PutBe16(out, height);
  return true;
}

bool EncodeEmptyGrf(uint32_t width, uint32_t height, const uint8_t palette_rgb8[768], Bytes* out,
                    std::string* reason) {
  if (!EmptySizeOk(width, height, "GRF", reason)) return false;
  out->clear();
  PutBe16(out, (width - 1) & 0xFFFF);  // 16-bit wrap: a stored 0xFFFF is a size of 0
  PutBe16(out, (height - 1) & 0xFFFF);
  out->push_back(0);
  out->insert(out->end(), palette_rgb8, palette_rgb8 + 768);
  return true;
}

bool EncodeDat(const Picture& picture, uint16_t tile_width, Bytes* out, std::string* reason) {
  if (!Consistent(picture, reason)) return false;
  if (tile_width == 0 || picture.Width != tile_width || picture.Height < 1) {
    return Fail(reason, "is " + Size(picture.Width, picture.Height) + ", this DAT needs " +
                            std::to_string(tile_width) + " pixels wide and at least one row");
  }
  // The loader's height is 16-bit and its pool holds 1 MiB.
  const uint64_t max_rows = std::min<uint64_t>(65535, kPoolSize / tile_width);
  if (picture.Height > max_rows) {
    return Fail(reason, "is " + Size(picture.Width, picture.Height) + ", this DAT holds at most " +
                            std::to_string(max_rows) + " rows");
  }
  *out = picture.Pixels;
  return true;
}

bool EncodeSpk(const Picture& picture, Bytes* out, std::string* reason) {
  if (!Consistent(picture, reason)) return false;
  if (picture.Width != kScreenWidth || picture.Height > kMaxSpkHeight) {
    return Fail(reason, "is " + Size(picture.Width, picture.Height) +
                            ", SPK needs 320 pixels wide and at most 3,276 rows");
  }
  const uint8_t* px = picture.Pixels.data();
  const uint32_t words = static_cast<uint32_t>(picture.Pixels.size() / 2);
  auto transparent = [px](uint32_t w) {
    return px[2 * w] == kTransparent && px[2 * w + 1] == kTransparent;
  };
  out->clear();
  out->reserve(picture.Pixels.size() + 16);
  uint32_t w = 0;
  while (w < words) {
    const bool t = transparent(w);
    uint32_t end = w + 1;
    while (end < words && end - w < kMaxSpkCount && transparent(end) == t) ++end;
    const uint32_t count = end - w;
    PutLe16(out, t ? kSpkTransparentRun : kSpkLiteralRun);
    PutLe16(out, count);
    if (!t) out->insert(out->end(), px + 2 * w, px + 2 * end);
    w = end;
  }
  PutLe16(out, kSpkEnd);
  return true;
}

bool EncodePckRecord(const PckSprite& sprite, Bytes* out, std::string* reason) {
  if (uint64_t{kPckWidth} * sprite.Height != sprite.Pixels.size()) {
    return Fail(reason, "holds " + std::to_string(sprite.Pixels.size()) + " pixels for " +
                            Size(kPckWidth, sprite.Height));
  }
  if (sprite.Height > kMaxPckHeight) {
    return Fail(reason, "is " + Size(kPckWidth, sprite.Height) + ", a PCK sprite holds at most " +
                            std::to_string(kMaxPckHeight) + " rows");
  }
  const uint8_t* px = sprite.Pixels.data();
  uint32_t n = static_cast<uint32_t>(sprite.Pixels.size());
  for (uint32_t i = 0; i < n; ++i) {
    if (px[i] == kPckUnstorable) {
      return Fail(reason, "pixel (" + std::to_string(i % kPckWidth) + ", " +
                              std::to_string(i / kPckWidth) + ") is 254, which PCK cannot store");
    }
  }
  out->clear();
  out->push_back(sprite.TopOffset);
  if (n > 0) {
    // The end code gives one transparent pixel: a final 255 is left to it.
    if (px[n - 1] == kTransparent) --n;
    uint32_t i = 0;
    do {
      uint32_t t = 0;
      while (i + t < n && t < kMaxPckTransparent && px[i + t] == kTransparent) ++t;
      out->push_back(kPckRun);
      out->push_back(static_cast<uint8_t>(t + 1));
      i += t;
      while (i < n && px[i] != kTransparent) out->push_back(px[i++]);
    } while (i < n);
  }
  out->push_back(kPckEnd);
  return true;
}

bool EncodePck(const std::vector<PckSprite>& sprites, PckFiles* out, std::string* reason) {
  if (sprites.empty() || sprites.size() > kMaxPckSprites) {
    return Fail(reason, std::to_string(sprites.size()) +
                            " sprites, a PCK holds 1 to 512 (its TAB at most 1,024 bytes)");
  }
  std::vector<Bytes> records(sprites.size());
  for (size_t k = 0; k < sprites.size(); ++k) {
    std::string why;
    if (!EncodePckRecord(sprites[k], &records[k], &why)) {
      return Fail(reason, "sprite " + std::to_string(k) + " " + why);
    }
  }
  return AssemblePck(records, out, reason);
}

bool AssemblePck(const std::vector<Bytes>& records, PckFiles* out, std::string* reason) {
  if (records.empty() || records.size() > kMaxPckSprites) {
    return Fail(reason, std::to_string(records.size()) +
                            " sprites, a PCK holds 1 to 512 (its TAB at most 1,024 bytes)");
  }
  out->Pck.clear();
  out->Tab.clear();
  for (size_t k = 0; k < records.size(); ++k) {
    if (out->Pck.size() > kMaxTabOffset) {
      return Fail(reason, "sprite " + std::to_string(k) + " would start at byte " +
                              std::to_string(out->Pck.size()) +
                              ", past the 65,536 bytes a TAB offset reaches");
    }
    PutLe16(&out->Tab, static_cast<uint32_t>(out->Pck.size()));
    out->Pck.insert(out->Pck.end(), records[k].begin(), records[k].end());
  }
  return true;
}

}  // namespace encoding
