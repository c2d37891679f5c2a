// SPDX-License-Identifier: GPL-3.0-or-later
// png-alone OUTDIR FILE...: reads each raw 320 x 200 picture (64,000 index bytes) and writes it
// as OUTDIR/NAME.png with libpng and nothing else: 8-bit indexed, a 256-entry palette, no
// interlace, libpng's default compression and filters, one file after the other. The baseline
// of the export benchmark, with the settings dosgfx uses.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

bool Encode(const char* path, const unsigned char* pixels, const png_color* palette) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + y * kWidth));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: png-alone OUTDIR FILE...\n", stderr);
    return 1;
  }
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i].red = static_cast<png_byte>(i);
    palette[i].green = static_cast<png_byte>(255 - i);
    palette[i].blue = static_cast<png_byte>(i * 7);
  }
  static unsigned char pixels[kWidth * kHeight];
  for (int i = 2; i < argc; ++i) {
    FILE* in = std::fopen(argv[i], "rb");
    if (in == nullptr || std::fread(pixels, 1, sizeof pixels, in) != sizeof pixels) {
      std::fprintf(stderr, "png-alone: cannot read %s\n", argv[i]);
      return 1;
    }
    std::fclose(in);
    const char* slash = std::strrchr(argv[i], '/');
    const std::string out = std::string(argv[1]) + "/" + (slash ? slash + 1 : argv[i]) + ".png";
    if (!Encode(out.c_str(), pixels, palette)) {
      std::fprintf(stderr, "png-alone: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
