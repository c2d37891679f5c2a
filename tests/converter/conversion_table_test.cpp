// SPDX-License-Identifier: GPL-3.0-or-later
// The converter run in-process on tables of BMP fixtures: what it accepts must come out exactly
// (OBR and GRF bytes), what it refuses must leave the error message, exit code 1 and nothing but
// the untouched input.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <utility>

#include "converter/converter_harness.h"
#include "support/temp_dir.h"

namespace converter_test {
namespace {

using Patch = std::vector<std::pair<uint32_t, uint8_t>>;

// Takes the file as a copy and overwrites single bytes at offsets counted from the start of the
// file. It runs after Build, so it can set bytes that no Bmp field describes. The header 18 row
// sets byte 30, the first byte of the compression field (14 + 16), to 1, the code for RLE8. An
// offset past the end makes at() throw instead of growing the file.
Bytes Apply(Bytes bytes, const Patch& patch) {
  for (const auto& [at, value] : patch) bytes.at(at) = value;
  return bytes;
}

// One row of the accepted table. Input is still a description that the test passes to Build, and
// Patches are applied to the built bytes. Patches has a default so that rows can leave it out.
struct Accepted {
  const char* Name;
  Bmp Input;
  uint32_t PaletteEntries;  // colour-table entries that reach the GRF palette
  Bytes Picture;            // expected pixels, top row first; empty: the fixture's own picture
  Patch Patches = {};
};

// Picks the expected pixels in order of precedence: the row's own picture, then pixels set in the
// fixture, then the generated pattern. The height sign is dropped first because it only tells the
// row order. Cast to unsigned as it is, -200 would become 4294967096 rows.
Bytes PictureOf(const Accepted& c) {
  if (!c.Picture.empty()) return c.Picture;
  if (!c.Input.Pixels.empty()) return c.Input.Pixels;
  const int32_t h = c.Input.Height < 0 ? -c.Input.Height : c.Input.Height;
  return Pattern(static_cast<uint32_t>(c.Input.Width), static_cast<uint32_t>(h));
}

// Describes an RLE8 bitmap (compression 1) whose coded pixel data is given as hex text. A positive
// height means that the first coded row is the bottom row of the picture, so the expected pictures
// in the table list the rows in the reverse of their coded order.
Bmp Rle(int32_t width, int32_t height, const std::string& data) {
  Bmp bmp;
  bmp.Width = width;
  bmp.Height = height;
  bmp.Compression = 1;
  bmp.Data = Hex(data);
  return bmp;
}

// The header size selects the layout: 12 is the core header with 16-bit sizes and 3-byte colour
// entries, 40 and more the info header with 4-byte entries. A negative height stands for rows
// stored top row first.
Bmp Sized(uint32_t header_size, int32_t width, int32_t height) {
  Bmp bmp;
  bmp.HeaderSize = header_size;
  bmp.Width = width;
  bmp.Height = height;
  return bmp;
}

// Lets the count claimed in the header differ from the number of entries asked for in the table.
// The refused row with 0x40000000 claims that many and asks for 256. At 4 bytes each the claimed
// table takes 2^32 bytes, which is 0 in 32-bit arithmetic, so a wrapped product would let offset
// 1078 pass.
Bmp WithColours(uint32_t used, int64_t entries = -1) {
  Bmp bmp = Sized(40, 3, 2);
  bmp.ColoursUsed = used;
  bmp.TableEntries = entries;
  return bmp;
}

// The offset counts from the start of the file. A core header has no colours used field, so the
// core rows expect the table size to follow from the offset: 26 + 48 leaves room for 48 / 3 = 16
// entries, 26 + 49 still for 16, and a larger gap counts as no more than 256.
Bmp WithOffset(Bmp bmp, int64_t offset) {
  bmp.Offset = offset;
  return bmp;
}

Bmp WithTrailer(Bmp bmp, uint32_t trailer) {
  bmp.Trailer = trailer;
  return bmp;
}

// Rows with an empty picture are checked against the fixture's own pixels; the RLE rows spell
// theirs out. In the 4x3 delta row, "02 07" puts two 7s on the bottom row, "00 02 01 01" moves one
// pixel right and one row up to column 3, and "01 08" puts an 8 there. Pixels that were skipped
// must come out as 0.
const Accepted kAccepted[] = {
    {"info 4x2", Sized(40, 4, 2), 256, {}},
    {"info 3x2, one fill byte", Sized(40, 3, 2), 256, {}},
    {"info 1x1, three fill bytes", Sized(40, 1, 1), 256, {}},
    {"info 320x200", Sized(40, 320, 200), 256, {}},
    // Header 16 ends after bits per pixel: colours used lies past it and counts as 0 (256).
    {"header 16", Sized(16, 5, 3), 256, {}},
    // Header 18 holds half of the compression field; that half must not count.
    {"header 18, half a compression field", Sized(18, 5, 3), 256, {}, {{30, 1}}},
    {"header 52", Sized(52, 5, 3), 256, {}},
    {"header 56", Sized(56, 5, 3), 256, {}},
    {"header 64", Sized(64, 5, 3), 256, {}},
    {"header 108", Sized(108, 5, 3), 256, {}},
    {"header 124", Sized(124, 7, 3), 256, {}},
    {"core 5x3", Sized(12, 5, 3), 256, {}},
    {"core 320x200", Sized(12, 320, 200), 256, {}},
    {"core table of 16 entries", WithOffset(Sized(12, 5, 3), 26 + 48), 16, {}},
    {"core table of 16 entries and a spare byte", WithOffset(Sized(12, 5, 3), 26 + 49), 16, {}},
    {"core without table", WithOffset(Sized(12, 5, 3), 26), 0, {}},
    {"core gap after the table", WithOffset(Sized(12, 5, 3), 26 + 768 + 10), 256, {}},
    {"colours used 0", WithColours(0), 256, {}},
    {"colours used 16", WithColours(16), 16, {}},
    {"colours used 256", WithColours(256), 256, {}},
    {"colours used 300", WithColours(300), 256, {}},
    {"colours used 1", WithColours(1), 1, {}},
    {"gap between table and pixels", WithOffset(Sized(40, 5, 3), 54 + 1024 + 37), 256, {}},
    {"bytes after the pixels", WithTrailer(Sized(40, 5, 3), 100), 256, {}},
    {"top-down 5x1", Sized(40, 5, -1), 256, {}},
    {"top-down 5x3", Sized(40, 5, -3), 256, {}},
    {"top-down 320x200", Sized(40, 320, -200), 256, {}},
    {"top-down header 124", Sized(124, 6, -4), 256, {}},
    // RLE8: encoded runs, absolute runs of odd (padded) and even length, end of line, end of
    // bitmap.
    {"rle runs and absolute runs",
     Rle(6, 3,
         "03 0a 03 0b 00 00"
         "00 05 01 02 03 04 05 00 01 09 00 00"
         "00 04 11 12 13 14 02 15 00 00 00 01"),
     256, Hex("11 12 13 14 15 15  01 02 03 04 05 09  0a 0a 0a 0b 0b 0b")},
    {"rle delta leaves zeros", Rle(4, 3, "02 07 00 02 01 01 01 08 00 01"), 256,
     Hex("00 00 00 00  00 00 00 08  07 07 00 00")},
    {"rle early end of bitmap", Rle(3, 2, "03 05 00 01"), 256, Hex("00 00 00  05 05 05")},
    {"rle without end of bitmap, last row full", Rle(2, 2, "02 01 00 00 02 02"), 256,
     Hex("02 02 01 01")},
    {"rle without end of bitmap after the last end of line", Rle(2, 2, "02 01 00 00 02 02 00 00"),
     256, Hex("02 02 01 01")},
    {"rle delta to the row above the picture", Rle(2, 1, "02 03 00 02 00 01"), 256, Hex("03 03")},
    // Writers that code the fill bytes of each row with it: the part past the width is dropped.
    {"rle run into the fill bytes", Rle(5, 1, "08 04 00 00 00 01"), 256, Hex("04 04 04 04 04")},
    {"rle absolute run into the fill bytes", Rle(3, 1, "00 04 01 02 03 99 00 01"), 256,
     Hex("01 02 03")},
    {"rle colours used 16",
     [] {
       // Rle has no parameter for the colour count, so a lambda called on the spot sets it. Pixel
       // value 0x0f is the last index that a table of 16 entries covers.
       Bmp b = Rle(2, 1, "02 0f 00 01");
       b.ColoursUsed = 16;
       return b;
     }(),
     16, Hex("0f 0f")},
};

// Test names and failure messages show the case by its name, not as raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) {
  *os << c.Name;
}

// Empty, because it only ties the table rows to the test body; each row becomes a test of its own.
class AcceptedTest : public testing::TestWithParam<Accepted> {};

// Builds the input once and converts it in both modes, comparing whole output files with ones that
// the harness assembles from the expected picture. OBR takes no palette, so a wrong PaletteEntries
// can show only in the GRF round.
TEST_P(AcceptedTest, ConvertsExactlyToObrAndGrf) {
  const Accepted& c = GetParam();
  const Bytes input = Apply(Build(c.Input), c.Patches);
  const uint16_t width = static_cast<uint16_t>(c.Input.Width);
  // Rows stored top row first have a negative height, but the outputs are expected to hold the
  // plain row count.
  const uint16_t height =
      static_cast<uint16_t>(c.Input.Height < 0 ? -c.Input.Height : c.Input.Height);
  const Bytes picture = PictureOf(c);
  // Catches a table row whose hand-written picture does not fit its size. It stops the test here,
  // since expected files built from such a picture would only give misleading differences.
  ASSERT_EQ(picture.size(), size_t{width} * height);

  for (const bool grf : {false, true}) {
    SCOPED_TRACE(grf ? "GRF" : "OBR");
    // A new directory for each mode, so that the listing below can demand exactly one output next
    // to the input.
    test_support::TempDir dir;
    dir.Write("PIC.BMP", input);
    // The mode "g" selects GRF just as "grf" does in the tests of the binary; without a second
    // argument the output is OBR.
    const RunResult r = RunInProcess(dir.Path(), grf ? std::vector<std::string>{"PIC.BMP", "g"}
                                                     : std::vector<std::string>{"PIC.BMP"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "");
    const std::string output = grf ? "PIC.GRF" : "PIC.OBR";
    // The exact listing also fails on a temporary file left behind or on an output of the other
    // format.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", output}));
    const Bytes expected = grf ? Grf(width, height, PaletteOf(c.PaletteEntries), picture)
                               : Obr(width, height, picture);
    EXPECT_EQ(dir.Read(output), expected);
    EXPECT_EQ(dir.Read("PIC.BMP"), input);
  }
}

INSTANTIATE_TEST_SUITE_P(Bmp, AcceptedTest, testing::ValuesIn(kAccepted),
                         [](const testing::TestParamInfo<Accepted>& info) {
                           std::string name;
                           for (const char* p = info.param.Name; *p != '\0'; ++p) {
                             // Parameter names in GoogleTest may hold only letters, digits and
                             // underscores, so "info 4x2" becomes "info_4x2". Two rows must not
                             // become equal this way, as GoogleTest rejects duplicate names. The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Every width, so that every row fill (0 to 3) meets every position of the row.
TEST(Widths, EveryWidthFrom1To320ConvertsExactly) {
  // The directory is shared by all the runs, so from width 2 on each run finds the W.OBR of the
  // width before and has to replace it. A stale file cannot pass, as it holds a narrower picture.
  // The assertions stop at the first bad width instead of reporting hundreds.
  test_support::TempDir dir;
  for (int32_t width = 1; width <= 320; ++width) {
    SCOPED_TRACE(width);
    dir.Write("W.BMP", Build(Sized(40, width, 3)));
    const RunResult r = RunInProcess(dir.Path(), {"W.BMP"});
    ASSERT_EQ(r.ExitCode, 0);
    ASSERT_EQ(dir.Read("W.OBR"), Obr(static_cast<uint16_t>(width), 3, Pattern(width, 3)));
  }
}

// One row of the refused table. Input is the finished file rather than a Bmp, so that a row can
// cut or patch the bytes after Build.
struct Refused {
  const char* Name;
  Bytes Input;
  std::string Reason;  // the reason line on standard error names the check that refused the file
};

// Keeps the first `size` bytes; `size` must not exceed the length, since the iterator range is not
// checked. With 17 bytes the file ends one byte before the end of the header size field (14 + 4).
Bytes Cut(const Bytes& bytes, size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// Writes a 32-bit value in little-endian order, as BMP stores it: 0xfffffff0 becomes f0 ff ff ff.
// The table uses it at 10, the pixel data offset, and at 14, the info header size. The rest of the
// file stays as built, so the field contradicts the real layout.
Bytes With32(Bytes bytes, uint32_t at, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// Works for core and info headers alike. The 4x2 size is an accepted one, which leaves the bit
// depth as the reason to refuse.
Bmp Bits(uint32_t header_size, uint16_t bits) {
  Bmp bmp = Sized(header_size, 4, 2);
  bmp.Bits = bits;
  return bmp;
}

Bmp Compressed(uint32_t compression) {
  Bmp bmp = Sized(40, 4, 2);
  bmp.Compression = compression;
  return bmp;
}

// The rows built with it get either letter wrong, or both in lower case, so a check of one letter
// or one that ignores case would fail.
Bmp Signed(char first, char second) {
  Bmp bmp;
  bmp.Signature[0] = first;
  bmp.Signature[1] = second;
  return bmp;
}

// Must stay above kRefused: objects in one source file are initialized in order of definition, and
// the table cuts and patches these bytes while it is being built.
const Bytes kValid = Build(Sized(40, 5, 3));  // 54 + 1024 + 3 rows of 8 bytes
// 26 + 768 + 3 rows of 8 bytes. A cut at 22 therefore falls in the headers, and one at 326 in the
// colour table.
const Bytes kValidCore = Build(Sized(12, 5, 3));

// Fits only files cut from kValid, whose full length is 1102; each row appends its own length.
// Taking 4 bytes off removes the last pixel and its 3 fill bytes, giving 1098. Taking 3 off
// removes nothing but fill, and that is refused too.
constexpr char kCut[] = "is cut short: its pixel rows end at byte 1102, the file has ";
constexpr char kNot8Bits[] = " bits per pixel; only 8-bit BMPs convert";
constexpr char kNotBmp[] = "is not a BMP (it does not start with \"BM\")";
constexpr char kWidth0[] = "has width 0; a picture is 1 to 320 pixels wide";
constexpr char kHeight0[] = "has height 0; a picture is 1 to 200 pixels tall";
// A row may be coded up to its width rounded up to a multiple of 4. For width 5 a run of 8 is
// accepted and a run of 9 gives this message; for width 4, which has no fill, a run of 5 already
// does.
constexpr char kRleRow[] = "its RLE8 data runs past the end of a row";
// The position may come to rest one row above the picture, as it does after the last end of line,
// but it may not write there or move further up. With height 1, the first "00 00" is accepted, and
// a pixel or a second "00 00" after it is refused.
constexpr char kRleLastRow[] = "its RLE8 data runs past the last row";
// Applies when the data stops without an end of bitmap code while the last row is unfinished. For
// a 2x2 picture, "02 01 00 00 02 02" is accepted because the last row is full, and "02 01 00 00 01
// 01" is refused.
constexpr char kRleEarly[] = "its RLE8 data ends before the picture is complete";
// The rows probe the last byte of the table: 54 + 1023 = 1077 is refused, while 1078 is the first
// valid offset after 256 entries. With 300 colours used the table reaches to 54 + 1200, so 1253 is
// refused although only 256 entries reach the palette.
std::string Offset(uint32_t offset) {
  return "its pixel data offset " + std::to_string(offset) +
         " lies within its headers or colour table";
}
// The argument carries the number and the name together, as in "2 (RLE4)".
std::string Uses(const char* compression) {
  return std::string("uses compression ") + compression +
         "; only uncompressed and RLE8 BMPs convert";
}

// The size rows carry every pixel their size needs, so that only the size check can refuse them.
const Refused kRefused[] = {
    {"empty file", {}, "is too short to be a BMP"},
    {"17 bytes", Cut(kValid, 17), "is too short to be a BMP"},
    {"cut in the info header", Cut(kValid, 40), "is cut short in its header"},
    {"cut in the colour table", Cut(kValid, 54 + 100), "is cut short in its colour table"},
    {"cut in the core header", Cut(kValidCore, 22), "is cut short in its header"},
    {"cut in the core table", Cut(kValidCore, 26 + 300), "is cut short in its colour table"},
    {"last pixel missing", Cut(kValid, kValid.size() - 4), std::string(kCut) + "1098 bytes"},
    {"fill of the last row missing", Cut(kValid, kValid.size() - 3),
     std::string(kCut) + "1099 bytes"},
    {"half the rows missing", Cut(kValid, kValid.size() - 12), std::string(kCut) + "1090 bytes"},
    {"signature BA", Build(Signed('B', 'A')), kNotBmp},
    {"signature XM", Build(Signed('X', 'M')), kNotBmp},
    {"signature bm", Build(Signed('b', 'm')), kNotBmp},
    {"header size 0", With32(kValid, 14, 0), "has an info header of 0 bytes, which no BMP has"},
    {"header size 11", With32(kValid, 14, 11), "has an info header of 11 bytes, which no BMP has"},
    {"header size 13", With32(kValid, 14, 13), "has an info header of 13 bytes, which no BMP has"},
    {"header size 15", With32(kValid, 14, 15), "has an info header of 15 bytes, which no BMP has"},
    // The table would start past 4 GiB, behind the pixels.
    {"header size 0xfffffff0", With32(kValid, 14, 0xfffffff0), Offset(1078)},
    {"1 bit", Build(Bits(40, 1)), "1" + std::string(kNot8Bits)},
    {"4 bits", Build(Bits(40, 4)), "4" + std::string(kNot8Bits)},
    {"16 bits", Build(Bits(40, 16)), "16" + std::string(kNot8Bits)},
    {"24 bits", Build(Bits(40, 24)), "24 bits per pixel; only 8-bit BMPs convert"},
    {"32 bits", Build(Bits(40, 32)), "32" + std::string(kNot8Bits)},
    {"core 4 bits", Build(Bits(12, 4)), "4" + std::string(kNot8Bits)},
    {"core 24 bits", Build(Bits(12, 24)), "24 bits per pixel; only 8-bit BMPs convert"},
    {"compression RLE4", Build(Compressed(2)), Uses("2 (RLE4)")},
    {"compression bit fields", Build(Compressed(3)), Uses("3 (bit fields)")},
    {"compression 4", Build(Compressed(4)), Uses("4 (JPEG)")},
    {"width 0", Build(Sized(40, 0, 2)), kWidth0},
    {"width 321", Build(Sized(40, 321, 2)), "is wider than 320 pixels (321)"},
    {"width -1", Build(Sized(40, -1, 2)), "has a negative width (-1)"},
    {"width -320", Build(Sized(40, -320, 2)), "has a negative width (-320)"},
    {"height 0", Build(Sized(40, 4, 0)), kHeight0},
    {"height 201", Build(Sized(40, 4, 201)), "is taller than 200 pixels (201)"},
    {"height -201", Build(Sized(40, 4, -201)),
     "is taller than 200 pixels (201 rows stored top row first)"},
    {"core width 0", Build(Sized(12, 0, 2)), kWidth0},
    {"core width 321", Build(Sized(12, 321, 2)), "is wider than 320 pixels (321)"},
    {"core height 0", Build(Sized(12, 4, 0)), kHeight0},
    {"core height 201", Build(Sized(12, 4, 201)), "is taller than 200 pixels (201)"},
    // Only the offset field points elsewhere; the headers and the table stay whole.
    {"offset into the header", With32(Build(Sized(40, 4, 2)), 10, 30), Offset(30)},
    {"offset into the colour table", Build(WithOffset(Sized(40, 4, 2), 54 + 1023)), Offset(1077)},
    {"offset into a table of 16", Build(WithOffset(WithColours(16), 54 + 63)), Offset(117)},
    {"offset into a table of 300", Build(WithOffset(WithColours(300), 54 + 1199)), Offset(1253)},
    {"colours used 0x40000000", Build(WithOffset(WithColours(0x40000000, 256), 54 + 1024)),
     Offset(1078)},
    {"core offset into the header", With32(Build(Sized(12, 4, 2)), 10, 25), Offset(25)},
    {"offset past the end", With32(kValid, 10, 0xffffff00),
     "is cut short: its pixel rows end at byte 4294967064, the file has 1102 bytes"},
    {"rle top-down", Build(Rle(2, -1, "02 01 00 01")),
     "is RLE8-coded with its rows stored top row first, which BMP forbids"},
    {"rle run past the row", Build(Rle(4, 1, "05 01 00 01")), kRleRow},
    {"rle run past the fill bytes", Build(Rle(5, 1, "09 01 00 01")), kRleRow},
    {"rle absolute run past the row", Build(Rle(4, 1, "00 05 01 02 03 04 05 00 00 01")), kRleRow},
    {"rle run past the last row", Build(Rle(2, 1, "01 01 00 00 01 02 00 01")), kRleLastRow},
    {"rle end of line past the last row", Build(Rle(2, 1, "02 01 00 00 00 00 00 01")), kRleLastRow},
    {"rle delta past the last row", Build(Rle(4, 2, "00 02 00 03 00 01")), kRleLastRow},
    {"rle delta past the row", Build(Rle(4, 2, "00 02 05 00 00 01")), kRleRow},
    {"rle ends before the last row", Build(Rle(2, 2, "02 01 00 00")), kRleEarly},
    {"rle ends inside the last row", Build(Rle(2, 2, "02 01 00 00 01 01")), kRleEarly},
    {"rle ends inside an absolute run", Build(Rle(6, 1, "00 05 01 02")), kRleEarly},
    {"rle ends inside a delta", Build(Rle(6, 1, "00 02 01")), kRleEarly},
    // The file ends where the pixel data would begin.
    {"rle without data", Cut(Build(Rle(2, 1, "00 01")), 54 + 1024), kRleEarly},
};

// Test names and failure messages show the case by its name, not as raw bytes.
void PrintTo(const Refused& c, std::ostream* os) {
  *os << c.Name;
}

class RefusedTest : public testing::TestWithParam<Refused> {};

// Runs each bad file in both modes and expects the same refusal from both, so the checks on the
// input must not depend on the output format.
TEST_P(RefusedTest, ErrorExitLeavesOnlyTheInput) {
  const Refused& c = GetParam();
  for (const bool grf : {false, true}) {
    SCOPED_TRACE(grf ? "GRF" : "OBR");
    test_support::TempDir dir;
    dir.Write("PIC.BMP", c.Input);
    const RunResult r = RunInProcess(dir.Path(), grf ? std::vector<std::string>{"PIC.BMP", "g"}
                                                     : std::vector<std::string>{"PIC.BMP"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, kRefusal);
    // Compares the whole line, so a file refused by a different check than the one its row is
    // meant for fails the test.
    EXPECT_EQ(r.Err, "converter: PIC.BMP: " + c.Reason + "\n");
    // Neither an output nor a temporary file may remain, even when the fault lies deep in the
    // pixel data, as in the RLE rows.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"PIC.BMP"});
    EXPECT_EQ(dir.Read("PIC.BMP"), c.Input);
  }
}

INSTANTIATE_TEST_SUITE_P(Bmp, RefusedTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& info) {
                           std::string name;
                           for (const char* p = info.param.Name; *p != '\0'; ++p) {
                             // The same mapping as for the accepted rows. "height 201" and "height
                             // -201" stay distinct because each replaced character leaves its own
                             // underscore: "height_201" and "height__201".
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace converter_test
