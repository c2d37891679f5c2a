// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx export on a directory of every kind: each PNG read back with libpng has exactly the
// chunks IHDR, PLTE, (tRNS for SPK and PCK), IDAT, IEND; the sprite's size; the decoded pixels;
// the 256 palette entries in order; the sidecar describes it; -j gives the same bytes for any N.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "pc/vga.h"
#include "pc/vga_dac.h"
#include "support/png_inspect.h"
#include "toolkit/sha256.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using Json = nlohmann::json;

// Runs dosgfx export on generated graphics files and checks what it leaves behind: PNGs, JSON
// sidecars, messages and exit codes. The fixture fills in_ with inputs and uses cwd_ as the
// working directory; a test calls Dosgfx, then loads the same input with ViewerLoad and compares
// the PNG with the decoded pixels. ViewerLoad leaves its result in the program-wide
// decoding::Store, so entries and pixels have to be read before the next load. The two signal
// tests start the binary themselves with fork and execl, because they need its process id.
std::vector<std::string> Collapse(const std::vector<std::string>& chunks) {
  std::vector<std::string> kinds;
  for (const std::string& c : chunks) {
    // A PNG may split its compressed data over several consecutive IDAT chunks. Merging neighbours
    // turns IHDR, IDAT, IDAT, IEND into IHDR, IDAT, IEND, while a kind that returns after another
    // one stays listed twice. The empty test comes first because back() on an empty vector is
    // undefined.
    if (kinds.empty() || kinds.back() != c) kinds.push_back(c);
  }
  return kinds;
}

// Checks one PNG against the expected pixels, palette and transparency.
void ExpectPng(const std::string& path, uint32_t width, uint32_t height, const Bytes& pixels,
               const std::vector<uint8_t>& palette, bool transparent) {
  SCOPED_TRACE(path);
  const test_support::PngFile f = test_support::InspectPngFile(path);
  // A failed ASSERT returns from this helper but not from its caller, so a loop over several
  // pictures goes on with the next one.
  ASSERT_TRUE(f.Ok) << f.Error;
  const std::vector<std::string> expected_chunks =
      transparent ? std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}
                  : std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"};
  // Comparing the whole list also rejects extra chunks such as tIME or tEXt, and a tRNS that is
  // out of place.
  EXPECT_EQ(Collapse(f.Chunks), expected_chunks);
  EXPECT_EQ(f.Width, width);
  EXPECT_EQ(f.Height, height);
  EXPECT_EQ(f.BitDepth, 8);
  // Colour type 3 is indexed colour; with 8 bits a pixel is one palette index, so Pixels can be
  // compared with the decoder's bytes directly.
  EXPECT_EQ(f.ColourType, 3);
  EXPECT_EQ(f.Interlace, 0);
  EXPECT_EQ(f.Palette, palette);
  if (transparent) {
    // The transparent index is the last one, so tRNS needs all 256 entries: 255 (opaque) for
    // indices 0 to 254, and 0 for index 255.
    std::vector<uint8_t> alpha(256, 255);
    alpha[255] = 0;
    EXPECT_EQ(f.Trns, alpha);
  }
  // EXPECT_TRUE on the comparison keeps a mismatch from printing both pixel buffers.
  EXPECT_TRUE(f.Pixels == pixels) << "pixels differ";
}

// Malformed text throws here, which gtest reports as a failure of the running test.
Json ReadJson(const std::string& path) {
  return Json::parse(ReadText(path));
}

// Hashes the file as it lies on disk, so the same picture encoded differently would give another
// digest.
std::string DigestOf(const std::string& path) {
  const std::string bytes = ReadText(path);
  return toolkit::Sha256Hex(bytes.data(), bytes.size());
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteEveryKind(in_);
    // Lies beside the graphics files and not in cwd_, so an export run from cwd_ has to find it
    // through the input's directory.
    in_.Write("paleta1.pal", JascPalette(PaletteValues()));
  }
  // The decoder's state outlives the fixture object; without the reset, a sprite loaded by one
  // test would still be there in the next.
  void TearDown() override { app::ResetProgramState(); }

  test_support::TempDir in_;   // the graphics files
  test_support::TempDir cwd_;  // dosgfx's current directory (no palette file in it)
};

TEST_F(ExportTest, EveryKindRoundTripsThroughLibpng) {
  const RunResult run = Dosgfx(cwd_.Path(), "export -j 1 -o out '" + in_.Path() + "'");
  ASSERT_EQ(run.Code, 0) << run.Err;
  // A successful run must be silent on stderr, so even a warning fails the test.
  EXPECT_EQ(run.Err, "");
  const std::string out = cwd_.File("out");
  const std::vector<uint8_t> file_palette = PaletteValues();

  // The extension does not settle the kind: ICONS.DAT and TAC01.SCR are both expected to be
  // exported as SPK.
  struct Single {
    const char* Name;
    const char* Kind;
    int TileWidth;  // 0: none
    bool Transparent;
  };
  for (const Single& s :
       {Single{"SUN.SCR", "SCR", 0, false}, Single{"PIC.OBR", "OBR", 0, false},
        Single{"FLOOR.DAT", "DAT", 32, false}, Single{"DETBLOB.DAT", "DAT", 16, false},
        Single{"INTERWIN.DAT", "DAT", 160, false}, Single{"ICONS.DAT", "SPK", 0, true},
        Single{"TAC01.SCR", "SPK", 0, true}, Single{"ART.SPK", "SPK", 0, true},
        Single{"PIC.GRF", "GRF", 0, false}}) {
    SCOPED_TRACE(s.Name);
    const uint16_t result = ViewerLoad(in_.Path(), s.Name, decoding::kAllSprites);
    ASSERT_NE(result, decoding::kLoadFailed);
    const decoding::SpriteEntry e = decoding::Store.Sprites[result];
    std::vector<uint8_t> palette = file_palette;
    if (std::string(s.Kind) == "GRF") {
      const std::vector<uint8_t> bytes = in_.Read(s.Name);
      // A GRF carries its own palette: 256 * 3 = 768 bytes at offsets 5 to 772, expected in the
      // PNG without scaling.
      palette.assign(bytes.begin() + 5, bytes.begin() + 5 + 768);
    }
    ExpectPng(out + "/" + s.Name + ".png", e.Width, e.Height, SpritePixels(result), palette,
              s.Transparent);
    const Json sidecar = ReadJson(out + "/" + s.Name + ".json");
    EXPECT_EQ(sidecar["format"], "dosgfx-export");
    EXPECT_EQ(sidecar["version"], 2);
    EXPECT_EQ(sidecar["source"], s.Name);
    EXPECT_EQ(sidecar["source_sha256"], DigestOf(in_.File(s.Name)));
    EXPECT_EQ(sidecar["kind"], s.Kind);
    // A default Json is null, so a TileWidth of 0 expects null and 32 expects the number 32.
    EXPECT_EQ(sidecar["tile_width"], s.TileWidth ? Json(s.TileWidth) : Json());
    EXPECT_EQ(sidecar["palette"], std::string(s.Kind) == "GRF"
                                      ? Json("own")
                                      : Json("file:" + in_.Path() + "/paleta1.pal"));
    EXPECT_EQ(sidecar["transparent_index"], s.Transparent ? Json(255) : Json());
    EXPECT_EQ(sidecar["tiles"], false);
    // Must stop here on a mismatch, as the lines below index images[0].
    ASSERT_EQ(sidecar["images"].size(), 1u);
    EXPECT_EQ(sidecar["images"][0]["file"], std::string(s.Name) + ".png");
    // A later export compares this digest with the PNG on disk to tell its own output from an
    // edited picture.
    EXPECT_EQ(sidecar["images"][0]["sha256"], DigestOf(out + "/" + s.Name + ".png"));
    EXPECT_EQ(sidecar["images"][0]["width"], e.Width);
    EXPECT_EQ(sidecar["images"][0]["height"], e.Height);
    EXPECT_EQ(sidecar["images"][0]["empty"], false);
  }

  // An SPK of no whole row: an entry marked empty, and no PNG.
  const Json empty = ReadJson(out + "/EMPTY.SPK.json");
  EXPECT_EQ(empty["images"][0]["empty"], true);
  EXPECT_EQ(empty["images"][0]["file"], Json());
  EXPECT_FALSE(std::filesystem::exists(out + "/EMPTY.SPK.png"));

  // PCK: every one of the 300 TAB entries, each decoded alone from its own offset.
  const Json pck = ReadJson(out + "/MANY.PCK.json");
  EXPECT_EQ(pck["tab"], "MANY.TAB");
  EXPECT_EQ(pck["source_sha256"], DigestOf(in_.File("MANY.PCK")));
  EXPECT_EQ(pck["tab_sha256"], DigestOf(in_.File("MANY.TAB")));
  ASSERT_EQ(pck["images"].size(), 300u);
  const std::vector<uint8_t> tab = in_.Read("MANY.TAB");
  int empties = 0;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const Json& image = pck["images"][i];
    ASSERT_NE(ViewerLoad(in_.Path(), "MANY.PCK", static_cast<uint16_t>(i)), decoding::kLoadFailed);
    // A load by number puts the chosen sprite at index 0, whatever i is.
    const decoding::SpriteEntry e = decoding::Store.Sprites[0];
    EXPECT_EQ(image["index"], i);
    EXPECT_EQ(image["top_offset"], e.TopOffset);
    // The TAB holds one 16-bit little-endian value per sprite: for sprite 5, byte 10 is the low
    // half and byte 11 the high half.
    EXPECT_EQ(image["tab_offset"], tab[2 * i] | (tab[2 * i + 1] << 8));
    EXPECT_EQ(image["height"], e.Height);
    char file[32];
    std::snprintf(file, sizeof file, "MANY.PCK.d/%03d.png", i);
    // A sprite without rows gets no PNG but keeps its place in images, so the numbers of those
    // after it do not shift.
    if (e.Height == 0) {
      ++empties;
      EXPECT_EQ(image["empty"], true);
      EXPECT_FALSE(std::filesystem::exists(out + "/" + file));
      continue;
    }
    EXPECT_EQ(image["file"], file);
    EXPECT_EQ(image["sha256"], DigestOf(out + "/" + file));
    ExpectPng(out + "/" + file, 31, e.Height, SpritePixels(0), file_palette, true);
  }
  // Makes sure the fixture has empty sprites; otherwise the branch above would never be tested.
  EXPECT_GT(empties, 0);
}

TEST_F(ExportTest, DatTilesAreSquareAndTheLastOneShorter) {
  const RunResult run =
      Dosgfx(cwd_.Path(), "export --tiles -o out '" + in_.File("FLOOR.DAT") + "'");
  ASSERT_EQ(run.Code, 0) << run.Err;
  ASSERT_NE(ViewerLoad(in_.Path(), "FLOOR.DAT", decoding::kAllSprites), decoding::kLoadFailed);
  const Json sidecar = ReadJson(cwd_.File("out/FLOOR.DAT.json"));
  EXPECT_EQ(sidecar["tiles"], true);
  ASSERT_EQ(sidecar["images"].size(), 3u);  // 70 rows: 32 + 32 + 6
  const uint32_t rows[] = {32, 32, 6};
  for (uint32_t t = 0; t < 3; ++t) {
    char file[32];
    std::snprintf(file, sizeof file, "FLOOR.DAT.d/%03u.png", t);
    EXPECT_EQ(sidecar["images"][t]["file"], file);
    // The strip is loaded whole and cut here: tile 2 starts at row 32 * 2 = 64 and takes the last
    // 6 rows.
    ExpectPng(cwd_.File(std::string("out/") + file), 32, rows[t], SpritePixels(0, 32 * t, rows[t]),
              PaletteValues(), false);
  }
}

TEST_F(ExportTest, OutputsAreTheSameForEveryJobCount) {
  ASSERT_EQ(Dosgfx(cwd_.Path(), "export -j 1 -o one '" + in_.Path() + "'").Code, 0);
  ASSERT_EQ(Dosgfx(cwd_.Path(), "export -j 5 -o five '" + in_.Path() + "'").Code, 0);
  // Without -j, so that the program's own choice of job count is compared too.
  ASSERT_EQ(Dosgfx(cwd_.Path(), "export -o all '" + in_.Path() + "'").Code, 0);
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cwd_.File("one"))) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = std::filesystem::relative(entry.path(), cwd_.File("one"));
    ++files;
    EXPECT_EQ(cwd_.Read("one/" + rel), cwd_.Read("five/" + rel)) << rel;
    EXPECT_EQ(cwd_.Read("one/" + rel), cwd_.Read("all/" + rel)) << rel;
  }
  // Guards against a walk over too few files, which would pass without comparing much.
  EXPECT_GT(files, 250u);
}

TEST_F(ExportTest, PaletteChoice) {
  // A JASC file of 2 colours: the entries it leaves out are black. A raw palette: its 768 bytes.
  std::vector<uint8_t> raw(768);
  // Gives entry n the grey (n, n, n): bytes 0 to 2 are 0, bytes 765 to 767 are 255.
  for (int i = 0; i < 768; ++i) raw[i] = static_cast<uint8_t>(i / 3);
  cwd_.Write("short.pal", "JASC-PAL\n0100\n2\n255 128 0\n1 2 3\n");
  cwd_.Write("raw.pal", raw);
  std::vector<uint8_t> short_expected(768, 0);
  const uint8_t first[6] = {255, 128, 0, 1, 2, 3};
  std::copy(first, first + 6, short_expected.begin());

  uint8_t vga6[768];
  pc::DefaultPalette256(vga6);
  std::vector<uint8_t> vga(768);
  // VGA DAC components have 6 bits, 0 to 63, while a PNG palette has 8, so the expected values are
  // widened first.
  for (int i = 0; i < 768; ++i) vga[i] = pc::Dac6To8(vga6[i]);

  test_support::TempDir bare;  // no paleta1.pal anywhere
  bare.Write("SUN.SCR", in_.Read("SUN.SCR"));
  // in_ has a paleta1.pal as well; this one is a uniform 64, so the third case shows which
  // directory is searched first.
  cwd_.Write("paleta1.pal", JascPalette(std::vector<uint8_t>(768, 64)));

  struct Case {
    std::string Args;
    std::string Dir;
    std::vector<uint8_t> Palette;
    std::string Source;
  };
  const Case cases[] = {
      {"--palette short.pal", in_.Path(), short_expected, "file:short.pal"},
      {"--palette raw.pal", in_.Path(), raw, "file:raw.pal"},
      {"", in_.Path(), std::vector<uint8_t>(768, 64), "file:paleta1.pal"},  // the cwd first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    // Without this, a case could be judged by the files an earlier case left.
    std::filesystem::remove_all(cwd_.File("out"));
    const RunResult run =
        Dosgfx(cwd_.Path(), "export " + c.Args + " -o out '" + c.Dir + "/SUN.SCR'");
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(test_support::InspectPngFile(cwd_.File("out/SUN.SCR.png")).Palette, c.Palette);
    EXPECT_EQ(ReadJson(cwd_.File("out/SUN.SCR.json"))["palette"], c.Source);
  }
  // Neither in the current directory nor beside the file: the VGA default, widened.
  std::filesystem::remove(cwd_.File("paleta1.pal"));
  const RunResult run = Dosgfx(cwd_.Path(), "export -o out '" + bare.File("SUN.SCR") + "'");
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(test_support::InspectPngFile(cwd_.File("out/SUN.SCR.png")).Palette, vga);
  EXPECT_EQ(ReadJson(cwd_.File("out/SUN.SCR.json"))["palette"], "vga-default");
}

TEST_F(ExportTest, FailuresAreNamedAndCounted) {
  test_support::TempDir bad;
  // One byte short of a 320 x 200 screen, which takes 64,000.
  bad.Write("SHORT.SCR", Ramp(63999));
  bad.Write("GOOD.SCR", Ramp(64000));
  // Written without its NOTAB.TAB, which the message must name.
  bad.Write("NOTAB.PCK", PckRecord(0, {0xFE, 2, 1, 2}));
  const std::string out = cwd_.File("out");
  RunResult run =
      Dosgfx(cwd_.Path(), "export -o out '" + bad.Path() + "' '" + bad.File("MISSING.OBR") + "'");
  EXPECT_EQ(run.Code, 2);
  const std::vector<std::string> err = Lines(run.Err);
  // The order is fixed: the directory's files by name, then the next argument. GOOD.SCR falls
  // between the first two and adds no line.
  ASSERT_EQ(err.size(), 3u) << run.Err;
  // rfind with position 0 tries the start alone, so a result of 0 means "begins with".
  EXPECT_EQ(err[0].rfind("dosgfx: " + bad.File("NOTAB.PCK") + ": ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find("NOTAB.TAB"), std::string::npos) << err[0];
  EXPECT_EQ(err[1].rfind("dosgfx: " + bad.File("SHORT.SCR") + ": ", 0), 0u) << err[1];
  EXPECT_NE(err[1].find("63,999"), std::string::npos) << err[1];
  EXPECT_EQ(err[2].rfind("dosgfx: " + bad.File("MISSING.OBR") + ": ", 0), 0u) << err[2];
  EXPECT_NE(err[2].find("No such file"), std::string::npos) << err[2];
  EXPECT_TRUE(std::filesystem::exists(out + "/GOOD.SCR.png"));
  EXPECT_FALSE(std::filesystem::exists(out + "/SHORT.SCR.png"));
  EXPECT_FALSE(std::filesystem::exists(out + "/SHORT.SCR.json"));

  // An output that cannot be written (a directory holds its name): exit 3, the existing
  // outputs untouched, no temporary file left.
  std::filesystem::create_directories(out + "/SUN.SCR.png");
  // A file that export did not make, to show that a failed run leaves it alone.
  cwd_.Write("out/keep.txt", "keep");
  run = Dosgfx(cwd_.Path(), "export -o out '" + in_.File("SUN.SCR") + "'");
  EXPECT_EQ(run.Code, 3);
  ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  EXPECT_EQ(run.Err.rfind("dosgfx: out/SUN.SCR.png: ", 0), 0u) << run.Err;
  EXPECT_EQ(ReadText(out + "/keep.txt"), "keep");
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    EXPECT_EQ(entry.path().filename().string().rfind(".dosgfx-", 0), std::string::npos)
        << entry.path();
  }
  // OUTDIR that is a file.
  cwd_.Write("plain", "x");
  run = Dosgfx(cwd_.Path(), "export -o plain '" + in_.File("SUN.SCR") + "'");
  EXPECT_EQ(run.Code, 3);
  EXPECT_EQ(run.Err.rfind("dosgfx: plain: ", 0), 0u) << run.Err;
}

TEST_F(ExportTest, TwoInputsOfOneNameDoNotShareOutputs) {
  test_support::TempDir other;
  // Other contents than in_'s SUN.SCR, so the pixels tell which input was exported.
  other.Write("SUN.SCR", Ramp(64000, 99));
  // Four jobs let both inputs run at once; the first on the command line must still get the name.
  const RunResult run = Dosgfx(cwd_.Path(), "export -j 4 -o out '" + in_.File("SUN.SCR") + "' '" +
                                                other.File("SUN.SCR") + "'");
  EXPECT_EQ(run.Code, 3);
  EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  EXPECT_NE(run.Err.find(other.File("SUN.SCR")), std::string::npos);
  ASSERT_NE(ViewerLoad(in_.Path(), "SUN.SCR", decoding::kAllSprites), decoding::kLoadFailed);
  EXPECT_TRUE(test_support::InspectPngFile(cwd_.File("out/SUN.SCR.png")).Pixels == SpritePixels(0));
}

// Every entry of export's --json report has the keys of the manual, in its order.
void ExpectReportKeys(const Json& report) {
  for (const Json& entry : report) {
    // items() below needs an object: a file whose result was lost must not show up as null.
    ASSERT_TRUE(entry.is_object()) << entry;
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry.items()) {
      // Keys containing "_bytes" are dropped, so an entry passes with or without them.
      if (key.find("_bytes") == std::string::npos) keys.push_back(key);
    }
    // nlohmann::json sorts its keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"errors", "images", "kind", "ok", "path", "refused",
                                              "removed", "sidecar", "unchanged", "written"}))
        << entry;
  }
}

TEST_F(ExportTest, JsonReport) {
  const RunResult run = Dosgfx(
      cwd_.Path(), "export --json -o out '" + in_.File("SUN.SCR") + "' '" + in_.File("MANY.PCK") +
                       "' '" + in_.File("NONE.OBR") + "' '" + in_.File("SUN.SCR") + "'");
  // An unreadable input alone gives 2 in FailuresAreNamedAndCounted; the refused repeat raises the
  // code to 3 here.
  EXPECT_EQ(run.Code, 3);
  const Json report = Json::parse(run.Out);
  ASSERT_EQ(report.size(), 4u);
  ExpectReportKeys(report);
  // The repeated input: not written, and said so with its kind.
  EXPECT_EQ(report[3]["ok"], false);
  EXPECT_EQ(report[3]["kind"], "SCR");
  EXPECT_EQ(report[3]["written"], 0);
  EXPECT_EQ(report[3]["errors"].size(), 1u);
  EXPECT_EQ(report[0]["ok"], true);
  // Counts PNGs: the sidecar written beside it is not included.
  EXPECT_EQ(report[0]["written"], 1);
  EXPECT_EQ(report[0]["sidecar"], "out/SUN.SCR.json");
  // In the report this is a number, not the sidecar's array, and it includes the empty sprites
  // that have no PNG.
  EXPECT_EQ(report[1]["images"], 300);
  EXPECT_EQ(report[2]["ok"], false);
  EXPECT_EQ(report[2]["sidecar"], Json());
  EXPECT_EQ(report[2]["errors"].size(), 1u);
}

}  // namespace
}  // namespace toolkit_test

namespace toolkit_test {
namespace {

// The worker processes of the process `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  // Linux lists the children a thread started here, and the main thread's id equals the process
  // id. If the file cannot be opened, as when the process is gone, the result is empty.
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

// A worker killed in the middle of an export: its file is reported as not exported with every
// key of the report, never as null, and the exit code says so.
TEST(DosgfxSignals, AKilledWorkersFileIsReportedWhole) {
  test_support::TempDir dir;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%03d.SCR", i);
    // The cast wraps at 256, so P256.SCR repeats the bytes of P000.SCR; the names still differ.
    dir.Write(name, Ramp(64000, static_cast<uint8_t>(i)));
  }
  const std::string report_path = dir.File("report.json");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child leaves with _exit so that it does not flush stdio buffers copied from the test
    // process or run its exit handlers. The codes 97 to 99 tell which step failed.
    if (chdir(dir.Path().c_str()) != 0) _exit(99);
    // The redirected descriptor stays open across execl, so dosgfx writes its report into this
    // file.
    if (!std::freopen(report_path.c_str(), "w", stdout)) _exit(97);
    if (!std::freopen("/dev/null", "w", stderr)) _exit(97);
    execl(DOSGFX_BINARY_DIR "/dosgfx", "dosgfx", "export", "--json", "-j", "2", "-o", "out", ".",
          static_cast<char*>(nullptr));
    _exit(98);
  }
  std::vector<pid_t> workers;
  // Polls for at least 5 seconds in steps of 1 ms and stops as soon as a worker is seen. Waiting
  // for P005 means the kill comes after work has begun.
  for (int tries = 0; tries < 5000 && workers.empty(); ++tries) {
    if (std::filesystem::exists(dir.File("out/P005.SCR.png"))) workers = ChildrenOf(pid);
    usleep(1000);
  }
  if (!workers.empty()) kill(workers[0], SIGKILL);
  int status = 0;
  // Reaps dosgfx itself, not the worker, and does so before any skip, so the directory is not
  // removed under a running export.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (workers.empty()) GTEST_SKIP() << "the export ended before a worker could be killed";
  ASSERT_TRUE(WIFEXITED(status));
  // With exceptions off, broken JSON gives a discarded value; is_array() is then false and the
  // next line prints the text.
  const Json report = Json::parse(ReadText(report_path), nullptr, false);
  ASSERT_TRUE(report.is_array()) << ReadText(report_path);
  // report.json lies in the exported directory too, so 300 also shows that it is not taken for a
  // graphics file.
  ASSERT_EQ(report.size(), 300u);
  ExpectReportKeys(report);
  size_t lost = 0;
  for (const Json& entry : report) {
    if (entry["ok"] == true) continue;
    EXPECT_EQ(entry["sidecar"], Json());
    EXPECT_EQ(entry["kind"], "SCR");
    ASSERT_EQ(entry["errors"].size(), 1u);
    EXPECT_NE(entry["errors"][0].get<std::string>().find("worker process ended"),
              std::string::npos);
    ++lost;
  }
  // A worker killed between two jobs loses no file, and then there is nothing to check.
  if (lost == 0) GTEST_SKIP() << "the worker had no job in hand when it was killed";
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// SIGTERM or SIGINT in the middle of an export: the process ends by the signal, and neither a
// temporary file nor a partial output is left; every PNG there is complete.
TEST(DosgfxSignals, AnExportEndedBySignalLeavesNoTemporaryFile) {
  test_support::TempDir dir;
  for (int i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%03d.SCR", i);
    dir.Write(name, Ramp(64000, static_cast<uint8_t>(i)));
  }
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    // Otherwise P010.SCR.png from the SIGTERM round would end the wait of the SIGINT round at
    // once.
    std::filesystem::remove_all(dir.File("out"));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.Path().c_str()) != 0) _exit(99);
      // An ignored signal stays ignored across execl, so it has to be reset before the program is
      // started.
      signal(SIGINT, SIG_DFL);  // ctest may start us with it ignored
      execl(DOSGFX_BINARY_DIR "/dosgfx", "dosgfx", "export", "-j", "1", "-o", "out", ".",
            static_cast<char*>(nullptr));
      _exit(98);
    }
    // Wait until the export is under way, then end it.
    for (int tries = 0; tries < 2000 && !std::filesystem::exists(dir.File("out/P010.SCR.png"));
         ++tries) {
      usleep(1000);
    }
    // Also sent when the wait of about 2 seconds runs out.
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFSIGNALED(status)) GTEST_SKIP() << "the export ended before the signal came";
    // WTERMSIG has a meaning only after WIFSIGNALED, hence the check before it.
    EXPECT_EQ(WTERMSIG(status), signal_number);
    size_t pngs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("out"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.rfind(".dosgfx-", 0), std::string::npos) << name;
      if (entry.path().extension() == ".png") {
        ++pngs;
        // Reading the picture through finds one that was cut off under its final name.
        EXPECT_TRUE(test_support::InspectPngFile(entry.path().string()).Ok) << name;
      }
    }
    // In name order P010 is the eleventh file, so more than 10 PNGs are there once the wait has
    // seen it.
    EXPECT_GT(pngs, 10u);
    // Fewer PNGs than inputs shows that the signal came before the work was done.
    EXPECT_LT(pngs, 400u);
  }
}

}  // namespace
}  // namespace toolkit_test
