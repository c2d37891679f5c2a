// SPDX-License-Identifier: GPL-3.0-or-later
// Test harness of the converter: fixture builder, expected outputs and the two runners.
#include "converter/converter_harness.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "converter/converter.h"
#include "support/temporary_stream.h"

namespace converter_test {
namespace {

// Stores the value low byte first, as BMP fields are laid out. `out` is not grown, so the caller
// must already have sized it past at + 1.
void Put16(Bytes& out, uint32_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& out, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The flush pushes out pending writes and the rewind is needed because writing left the position
// at the end. Reading stops at the first empty read, so an empty file gives an empty string.
std::string Slurp(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  return text;
}

const char kRefusal[] = "\r\nChyba vstupu / vystupu\r\n";

Bytes Pattern(uint32_t width, uint32_t height) {
  Bytes pixels(width * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      pixels[y * width + x] = static_cast<uint8_t>(x * 7 + y * 13 + 5);
  }
  return pixels;
}

// The casts keep the low 8 bits, so colours repeat every 256 entries: entries 0 and 256 both give
// 1, 255, 0x5A.
std::array<uint8_t, 3> TableColour(uint32_t i) {
  return {static_cast<uint8_t>(i * 7 + 1), static_cast<uint8_t>(255 - i),
          static_cast<uint8_t>(i ^ 0x5A)};
}

Bytes PaletteOf(uint32_t entries) {
  Bytes palette(768, 0);
  // Build may write more than 256 entries, but the palette has room for 256, so the surplus is
  // ignored.
  for (uint32_t i = 0; i < entries && i < 256; ++i) {
    const auto c = TableColour(i);
    std::copy(c.begin(), c.end(), palette.begin() + 3 * i);
  }
  return palette;
}

Bytes Build(const Bmp& bmp) {
  const bool core = bmp.HeaderSize == 12;
  // Widening to 64 bits before negating keeps the most negative int32_t, -2147483648, from
  // overflowing; it becomes 2147483648.
  const uint32_t width = static_cast<uint32_t>(bmp.Width < 0 ? -int64_t{bmp.Width} : bmp.Width);
  const uint32_t height = static_cast<uint32_t>(bmp.Height < 0 ? -int64_t{bmp.Height} : bmp.Height);
  const uint64_t entries = bmp.TableEntries >= 0  ? static_cast<uint64_t>(bmp.TableEntries)
                           : core                 ? 256
                           : bmp.ColoursUsed == 0 ? 256
                                                  : bmp.ColoursUsed;
  const uint32_t entry_size = core ? 3 : 4;
  const uint64_t table_start = 14 + uint64_t{bmp.HeaderSize};
  // With a 40-byte header and 256 entries this is 14 + 40 + 256 * 4 = 1078; with the core header
  // it is 14 + 12 + 256 * 3 = 794.
  const uint64_t table_end = table_start + entries * entry_size;
  const uint64_t offset = bmp.Offset >= 0 ? static_cast<uint64_t>(bmp.Offset) : table_end;

  Bytes data = bmp.Data;
  // Given Data is stored unchanged and the dimensions then reach only the header, so a fixture can
  // declare a size that its data does not match.
  if (data.empty()) {
    const Bytes pixels = bmp.Pixels.empty() ? Pattern(width, height) : bmp.Pixels;
    // Rows are padded with zeros to a multiple of 4 bytes: width 5 gives a stride of 8.
    const uint32_t stride = (width + 3) / 4 * 4;
    data.assign(uint64_t{stride} * height, 0);
    for (uint32_t stored = 0; stored < height; ++stored) {
      // With a positive height the bottom row comes first: for height 2, stored row 0 takes
      // picture row 1.
      const uint32_t row = bmp.Height < 0 ? stored : height - 1 - stored;
      for (uint32_t x = 0; x < width; ++x) data[stored * stride + x] = pixels[row * width + x];
    }
  }

  // The larger of the two ends is taken because an explicit Offset may point into the table or
  // well behind it, and both the table and the data must fit.
  Bytes out(std::max<uint64_t>(table_end, offset) + data.size() + bmp.Trailer, 0);
  out[0] = static_cast<uint8_t>(bmp.Signature[0]);
  out[1] = static_cast<uint8_t>(bmp.Signature[1]);
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 10, static_cast<uint32_t>(offset));
  Put32(out, 14, bmp.HeaderSize);
  if (core) {
    Put16(out, 18, static_cast<uint16_t>(bmp.Width));
    Put16(out, 20, static_cast<uint16_t>(bmp.Height));
    Put16(out, 22, 1);
    Put16(out, 24, bmp.Bits);
  } else {
    // Only the fields that lie wholly within the header are written.
    Bytes info(54, 0);
    Put32(info, 18, static_cast<uint32_t>(bmp.Width));
    Put32(info, 22, static_cast<uint32_t>(bmp.Height));
    Put16(info, 26, 1);
    Put16(info, 28, bmp.Bits);
    Put32(info, 30, bmp.Compression);
    Put32(info, 34, static_cast<uint32_t>(data.size()));
    Put32(info, 38, 2835);
    Put32(info, 42, 2835);
    Put32(info, 46, bmp.ColoursUsed);
    // File offsets at which the successive fields end, starting from 18. With HeaderSize 16 the
    // header ends at 30, so Bits (28 to 30) is copied and Compression (30 to 34) is not.
    const uint32_t field_ends[] = {22, 26, 28, 30, 34, 38, 42, 46, 50, 54};
    uint32_t begin = 18;
    for (uint32_t end : field_ends) {
      if (end <= table_start && end <= out.size()) {
        std::copy(info.begin() + begin, info.begin() + end, out.begin() + begin);
      }
      begin = end;
    }
  }
  // A 4-byte entry keeps its last byte zero.
  for (uint64_t i = 0; i < entries; ++i) {
    const uint64_t at = table_start + i * entry_size;
    const auto c = TableColour(static_cast<uint32_t>(i));
    out[at] = c[2];  // blue, green, red
    out[at + 1] = c[1];
    out[at + 2] = c[0];
  }
  // The data goes in last, so an Offset inside the table overwrites the entries there.
  std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  return out;
}

// The headers and the data are copied into a buffer of the final size: GCC 12 at -O3 misreads
// an insert behind a short initializer list as an overflow.
Bytes Obr(uint16_t width, uint16_t height, const Bytes& pixels) {
  Bytes out(4 + pixels.size());
  // The size is stored high byte first, unlike in the BMP: 320 becomes 01 40.
  out[0] = static_cast<uint8_t>(width >> 8);
  out[1] = static_cast<uint8_t>(width);
  out[2] = static_cast<uint8_t>(height >> 8);
  out[3] = static_cast<uint8_t>(height);
  std::copy(pixels.begin(), pixels.end(), out.begin() + 4);
  return out;
}

// The size is stored less one, high byte first: 320 becomes 01 3F, and 0 wraps to FF FF. The
// pixels follow directly behind the palette, whatever its length.
Bytes Grf(uint16_t width, uint16_t height, const Bytes& palette, const Bytes& pixels) {
  const uint16_t w = static_cast<uint16_t>(width - 1);  // 16-bit, as the format stores it
  const uint16_t h = static_cast<uint16_t>(height - 1);
  Bytes out(5 + palette.size() + pixels.size());
  out[0] = static_cast<uint8_t>(w >> 8);
  out[1] = static_cast<uint8_t>(w);
  out[2] = static_cast<uint8_t>(h >> 8);
  out[3] = static_cast<uint8_t>(h);
  out[4] = 0;
  const auto pixels_at = std::copy(palette.begin(), palette.end(), out.begin() + 5);
  std::copy(pixels.begin(), pixels.end(), pixels_at);
  return out;
}

// Built on the first call, so other source files can bind references to it during their own static
// initialisation, whatever the order.
const Bytes& FullPicture() {
  static const Bytes picture = Build([] {
    Bmp b;
    b.Width = 320;
    b.Height = 200;
    return b;
  }());
  return picture;
}

// Computed straight from Pattern, not from the BMP bytes, so the expectation does not depend on
// Build.
const Bytes& FullPictureObr() {
  static const Bytes obr = Obr(320, 200, Pattern(320, 200));
  return obr;
}

const Bytes& FullPictureGrf() {
  static const Bytes grf = Grf(320, 200, PaletteOf(256), Pattern(320, 200));
  return grf;
}

const Bytes& Precious() {
  static const Bytes precious = {'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};
  return precious;
}

// Digits are paired across spaces and newlines, so "0 1" is the single byte 01. A digit left over
// at the end throws.
Bytes Hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    digits += c;
    if (digits.size() == 2) {
      out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) throw std::invalid_argument("odd hex text");
  return out;
}

// Redirects descriptors 1 and 2 themselves, which captures stdio output and direct writes alike.
// Descriptors and the current directory belong to the whole process, so no other thread may depend
// on them during the run.
RunResult RunInProcess(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"converter"};
  for (const std::string& a : args) argv.push_back(a.c_str());

  char old_cwd[4096];
  if (getcwd(old_cwd, sizeof(old_cwd)) == nullptr) throw std::runtime_error("getcwd");
  FILE* out = test_support::TemporaryStream();
  FILE* err = test_support::TemporaryStream();
  // Text the test has already buffered must leave before the switch, or it would land in the
  // captured output.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);

  RunResult result;
  result.ExitCode = converter::RunConverter(static_cast<int>(argv.size()), argv.data());

  // Flushed while the descriptors still point at the temporary streams; later, the converter's
  // buffered text would go to the test's own output.
  std::fflush(stdout);
  std::fflush(stderr);
  if (chdir(old_cwd) != 0) throw std::runtime_error("chdir back");
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  // dup2 has restored the originals, so the saved copies are closed to keep repeated runs from
  // using up descriptors.
  close(saved_out);
  close(saved_err);
  result.Out = Slurp(out);
  result.Err = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

std::string ConverterBinary() {
  return DOSGFX_BINARY_DIR "/converter";
}

// A directory that cannot be opened gives an empty list, just like an empty one. Sorting is needed
// because readdir promises no order and tests compare with fixed lists.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace converter_test
