// SPDX-License-Identifier: GPL-3.0-or-later
// BMPs written by real tools from Debian (ImageMagick's convert, Pillow) convert to the right
// pixels: every output pixel, looked up in the GRF palette, has the colour of the source picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "converter/converter_harness.h"
#include "support/temp_dir.h"

namespace converter_test {
namespace {

constexpr char kImageMagick[] = "/usr/bin/convert";
constexpr char kPython[] = "/usr/bin/python3";
constexpr uint32_t kColours = 40;  // more than 16, so that the writers choose 8 bits

std::array<uint8_t, 3> SourceColour(uint32_t i) {
  return {static_cast<uint8_t>(i * 6), static_cast<uint8_t>(255 - i * 5),
          static_cast<uint8_t>((i * 37) % 256)};
}

// Colour index of the source picture at (x, y): runs of equal colour on the left half (encoded
// runs for RLE writers), scattered colours on the right half (absolute runs).
uint32_t SourceIndex(uint32_t x, uint32_t y, uint32_t width) {
  if (x < width / 2) return (x / 5 + (y / 3) * 3) % kColours;
  return (x * 2654435761u + y * 40503u) % 97 % kColours;
}

// Runs a tool without a shell; its output goes to /dev/null. Returns its exit code.
int RunTool(const std::vector<std::string>& argv) {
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
    execv(args[0], const_cast<char* const*>(args.data()));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// What the writer really wrote, for the log: header size, bits per pixel, compression.
std::string Describe(const Bytes& bmp) {
  if (bmp.size() < 34) return "too short";
  const uint32_t header = Le32(bmp, 14);
  const uint32_t bits = header == 12 ? (bmp[24] | (bmp[25] << 8)) : (bmp[28] | (bmp[29] << 8));
  const uint32_t compression = header == 12 ? 0 : Le32(bmp, 30);
  return "header " + std::to_string(header) + ", " + std::to_string(bits) + " bits, compression " +
         std::to_string(compression);
}

// Converts `name` to GRF and OBR in `dir` and checks every pixel's colour against the source.
void ExpectSourcePicture(const test_support::TempDir& dir, const std::string& name, uint32_t width,
                         uint32_t height) {
  ASSERT_NE(Describe(dir.Read(name)).find(", 8 bits,"), std::string::npos)
      << "the writer did not write 8 bits per pixel: " << Describe(dir.Read(name));
  const std::string base = name.substr(0, name.find('.'));
  RunResult r = RunInProcess(dir.Path(), {name, "grf"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  r = RunInProcess(dir.Path(), {name});
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  const Bytes grf = dir.Read(base + ".GRF");
  const Bytes obr = dir.Read(base + ".OBR");
  ASSERT_EQ(grf.size(), 773 + size_t{width} * height);
  ASSERT_EQ(obr.size(), 4 + size_t{width} * height);
  EXPECT_EQ(obr[0] * 256 + obr[1], static_cast<int>(width));
  EXPECT_EQ(obr[2] * 256 + obr[3], static_cast<int>(height));
  EXPECT_EQ(grf[0] * 256 + grf[1], static_cast<int>(width - 1));
  EXPECT_EQ(grf[2] * 256 + grf[3], static_cast<int>(height - 1));
  EXPECT_TRUE(std::equal(obr.begin() + 4, obr.end(), grf.begin() + 773));
  int wrong = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t index = grf[773 + y * width + x];
      const std::array<uint8_t, 3> got = {grf[5 + 3 * index], grf[6 + 3 * index],
                                          grf[7 + 3 * index]};
      if (got != SourceColour(SourceIndex(x, y, width)) && ++wrong <= 3) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") has the wrong colour";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct Size {
  uint32_t Width;
  uint32_t Height;
};
// Each size shows all 40 colours.
const Size kSizes[] = {{320, 200}, {37, 23}, {1, 200}, {320, 1}};

TEST(ImageMagick, EveryBmpFlavourConvertsToTheSourcePixels) {
  if (access(kImageMagick, X_OK) != 0) GTEST_SKIP() << kImageMagick << " is not installed";
  struct Flavour {
    std::vector<std::string> Options;
    const char* Prefix;
  };
  const Flavour flavours[] = {
      {{}, ""},                          // the default: 124-byte header, RLE8
      {{"-compress", "none"}, ""},       // 124-byte header, rows
      {{}, "BMP3:"},                     // 40-byte header, RLE8
      {{"-compress", "none"}, "BMP3:"},  // 40-byte header, rows
      {{}, "BMP2:"},                     // 12-byte core header
      {{"-compress", "none"}, "BMP2:"},
  };
  for (const Size& size : kSizes) {
    test_support::TempDir dir;
    // The source as a binary PPM, written here, so that its colours are known exactly.
    std::string ppm =
        "P6\n" + std::to_string(size.Width) + " " + std::to_string(size.Height) + "\n255\n";
    for (uint32_t y = 0; y < size.Height; ++y) {
      for (uint32_t x = 0; x < size.Width; ++x) {
        for (uint8_t c : SourceColour(SourceIndex(x, y, size.Width))) ppm += static_cast<char>(c);
      }
    }
    dir.Write("source.ppm", ppm);
    int n = 0;
    for (const Flavour& f : flavours) {
      const std::string name = "IM" + std::to_string(n++) + ".BMP";
      SCOPED_TRACE(testing::Message() << size.Width << "x" << size.Height << " " << f.Prefix
                                      << testing::PrintToString(f.Options));
      std::vector<std::string> argv = {kImageMagick, dir.File("source.ppm"), "-type", "palette"};
      argv.insert(argv.end(), f.Options.begin(), f.Options.end());
      argv.push_back(f.Prefix + dir.File(name));
      ASSERT_EQ(RunTool(argv), 0);
      const Bytes bmp = dir.Read(name);
      std::printf("ImageMagick %ux%u %s%s: %s\n", size.Width, size.Height, f.Prefix,
                  f.Options.empty() ? "" : " -compress none", Describe(bmp).c_str());
      ExpectSourcePicture(dir, name, size.Width, size.Height);
    }
  }
}

TEST(Pillow, PaletteBmpConvertsToTheSourcePixels) {
  if (access(kPython, X_OK) != 0 || RunTool({kPython, "-c", "import PIL"}) != 0) {
    GTEST_SKIP() << kPython << " with Pillow (python3-pil) is not installed";
  }
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.Width << "x" << size.Height);
    test_support::TempDir dir;
    std::string palette;
    for (uint32_t i = 0; i < kColours; ++i) {
      const auto c = SourceColour(i);
      palette +=
          std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ",";
    }
    // The indices go through a file: a picture of 64,000 is too long for one argument.
    std::string indices;
    for (uint32_t y = 0; y < size.Height; ++y) {
      for (uint32_t x = 0; x < size.Width; ++x) {
        indices += static_cast<char>(SourceIndex(x, y, size.Width));
      }
    }
    dir.Write("indices.raw", indices);
    const std::string script =
        "import sys\nfrom PIL import Image\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "im = Image.frombytes('P', (" +
        std::to_string(size.Width) + ", " + std::to_string(size.Height) +
        "), data)\n"
        "im.putpalette([" +
        palette +
        "])\n"
        "im.save(sys.argv[2])\n";
    ASSERT_EQ(RunTool({kPython, "-c", script, dir.File("indices.raw"), dir.File("PIL.BMP")}), 0);
    const Bytes bmp = dir.Read("PIL.BMP");
    std::printf("Pillow %ux%u: %s\n", size.Width, size.Height, Describe(bmp).c_str());
    ExpectSourcePicture(dir, "PIL.BMP", size.Width, size.Height);
  }
}

}  // namespace
}  // namespace converter_test
