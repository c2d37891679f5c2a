// SPDX-License-Identifier: GPL-3.0-or-later
// The writers of the six kinds against the real loader: arbitrary bytes make a picture (byte 0 the
// kind, bytes 1-2 the height, the rest the pixels, repeated as needed); a picture the writer
// accepts, written and loaded again, comes back with the same size, pixels and top offsets, and a
// PCK with its pixels stored twice in one file keeps both copies apart.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "encoding/encoders.h"
#include "fuzz_files.h"

namespace {

using encoding::Bytes;

void Write(const std::string& name, const Bytes& bytes) {
  fuzz::WriteWholeFile(fuzz::ScratchDirectory() + "/" + name, bytes.data(), bytes.size());
}

// Loads `name` from a fresh start and checks the sprite.
void ExpectLoads(const std::string& name, uint16_t selector, uint32_t width, uint32_t height,
                 uint8_t top, const Bytes& pixels) {
  app::ResetProgramState();
  decoding::SetBaseDirectory(fuzz::ScratchDirectory());
  const uint16_t r = decoding::LoadImage(name, selector);
  if (r != 0) std::abort();
  const decoding::SpriteEntry& e = decoding::Store.Sprites[0];
  if (e.Width != width || e.Height != height || e.TopOffset != top) std::abort();
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (decoding::Store.PixelPool[e.PixelOffset + i] != pixels[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t kind = data[0] % 6;
  const uint32_t height = (data[1] | data[2] << 8) % 400;
  const uint8_t* body = data + 3;
  const size_t body_size = size - 3;
  auto pixels = [&](size_t n, bool pck) {
    Bytes p(n);
    for (size_t i = 0; i < n; ++i) {
      uint8_t v = body[i % body_size];
      if (pck && v == 254) v = 255;
      p[i] = v;
    }
    return p;
  };
  Bytes out;
  switch (kind) {
    case 0: {  // SPK
      const encoding::Picture p{320, height, pixels(320u * height, false)};
      if (!encoding::EncodeSpk(p, &out, nullptr)) std::abort();
      Write("F.SPK", out);
      ExpectLoads("F.SPK", 0, 320, height, 0, p.Pixels);
      break;
    }
    case 1: {  // PCK: two sprites, the second from the other end of the bytes
      std::vector<encoding::PckSprite> sprites(2);
      for (int k = 0; k < 2; ++k) {
        sprites[k].Height = k == 0 ? height % 60 : (height / 7) % 60;
        sprites[k].TopOffset = body[k % body_size];
        sprites[k].Pixels = pixels(31u * sprites[k].Height, true);
        if (k == 1) std::reverse(sprites[k].Pixels.begin(), sprites[k].Pixels.end());
      }
      encoding::PckFiles files;
      if (!encoding::EncodePck(sprites, &files, nullptr)) std::abort();
      Write("F.PCK", files.Pck);
      Write("F.TAB", files.Tab);
      for (uint16_t k = 0; k < 2; ++k) {
        ExpectLoads("F.PCK", k, 31, sprites[k].Height, sprites[k].TopOffset, sprites[k].Pixels);
      }
      break;
    }
    case 2: {  // DAT, any tile width of the loader's
      static const char* const names[] = {"F.DAT", "DETBLOB.DAT", "INTERWIN.DAT"};
      static const uint16_t widths[] = {32, 16, 160};
      const int w = body[0] % 3;
      const uint32_t rows = height == 0 ? 1 : height;
      const encoding::Picture p{widths[w], rows, pixels(size_t{widths[w]} * rows, false)};
      if (!encoding::EncodeDat(p, widths[w], &out, nullptr)) std::abort();
      Write(names[w], out);
      ExpectLoads(names[w], 0, widths[w], rows, 0, p.Pixels);
      break;
    }
    case 3:    // OBR
    case 4: {  // GRF
      const uint32_t w = 1 + body[0] % 255, h = 1 + height % 257;
      const encoding::Picture p{w, h, pixels(size_t{w} * h, false)};
      uint8_t palette[768];
      for (int i = 0; i < 768; ++i) palette[i] = body[(i + 1) % body_size];
      const bool grf = kind == 4;
      if (!(grf ? encoding::EncodeGrf(p, palette, &out, nullptr)
                : encoding::EncodeObr(p, &out, nullptr))) {
        std::abort();
      }
      Write(grf ? "F.GRF" : "F.OBR", out);
      ExpectLoads(grf ? "F.GRF" : "F.OBR", 0, w, h, 0, p.Pixels);
      if (grf) {
        for (int i = 0; i < 768; ++i) {
          if (decoding::Store.Palette[i] != palette[i] >> 2) std::abort();
        }
      }
      break;
    }
    default: {  // SCR
      const encoding::Picture p{320, 200, pixels(64000, false)};
      if (!encoding::EncodeScr(p, &out, nullptr)) std::abort();
      Write("F.SCR", out);
      ExpectLoads("F.SCR", 0, 320, 200, 0, p.Pixels);
      break;
    }
  }
  return 0;
}
