// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx sheet: one RGB PNG with a cell for every screen the viewer shows for a catalogue, each
// drawn by the viewer's own start-up and page view on the stand-in PC, with its name below; pages
// of it where it would be too tall, each written as soon as it is full.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "app/app_state.h"
#include "app/catalogue.h"
#include "app/page_view.h"
#include "app/program_state.h"
#include "decoding/image_store.h"
#include "machine/files.h"
#include "machine/startup_clock.h"
#include "paths/paths.h"
#include "pc/machine_state.h"
#include "pc/memory.h"
#include "pc/runtime.h"
#include "pc/vga.h"
#include "png/png_write.h"
#include "presentation/palette_dac.h"
#include "presentation/palette_files.h"
#include "presentation/video_mode.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/palette_choice.h"
#include "toolkit/progress.h"
#include "toolkit/whole_file.h"

namespace toolkit {

namespace {

using pc::kScreenHeight;  // the mode-13h screen, as the sheet reads it from video memory
using pc::kScreenWidth;
constexpr int kStripHeight = 12;
constexpr int kCellHeight = kScreenHeight + kStripHeight;
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;

// A 5 x 7 pixel font for ASCII 32 to 126: seven rows per glyph, bit 4 the leftmost column.
constexpr uint8_t kFont[95][kGlyphHeight] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  //
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // !
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00},  // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // &
    {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},  // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00},  // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00},  // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // _
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // `
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E},  // b
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},  // d
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08},  // f
    {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},  // h
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C},  // j
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // l
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},  // n
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // o
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10},  // p
    {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},  // r
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06},  // t
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},  // v
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},  // x
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F},  // z
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // |
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},  // ~

};

// One screen as the monitor shows it: video memory and the DAC widened to 8 bits.
struct Screen {
  uint8_t Pixels[kScreenWidth * kScreenHeight];
  uint8_t Rgb8[768];
};

struct Cell {
  Screen Shown;
  std::string Label;
};

void Capture(Screen* screen) {
  std::memcpy(screen->Pixels, pc::MemoryView() + pc::kVideoMemory, sizeof screen->Pixels);
  const uint8_t* dac = pc::DacEntries();
  for (int i = 0; i < 768; ++i) screen->Rgb8[i] = pc::Dac6To8(dac[i]);
}

// The viewer's start as far as its first page, for a catalogue of the one file `input`, with
// `palette` as its first palette file (none: the VGA colours stay, as when paleta1.pal is
// missing; `given`: it is --palette FILE). Every screen of that file (one, or one per page of a PCK
// file) is appended to `cells`. False when the viewer's load of the file fails (its failure screen
// is appended).
bool ShowAsFirstFile(const Input& input, const PaletteChoice& palette, bool given,
                     std::vector<Cell>* cells) {
  pc::ResetMachine();
  app::ResetProgramState();
  machine::State.VsyncEnabled = false;  // the fades run without waiting; they end where they would
  pc::ExitProc() = nullptr;
  presentation::InitVideo();  // mode 13h, the DAC's colours as the first Palette
  pc::ExitProc() = nullptr;   // the sheet never ends the program through the exit actions
  decoding::SetBaseDirectory(input.Directory);

  // What CyclePaletteFile does at start-up, with this palette standing in for paleta1.pal.
  // A paleta1.pal found here, and a JASC-PAL --palette, are read as the viewer reads them; the
  // other formats of --palette give their colours.
  if (!palette.Path.empty()) {
    if (!given || palette.Format == PaletteFormat::kJasc) {
      presentation::LoadTextPalette(palette.Path);
    } else {
      decoding::StorePaletteBytes(0, palette.Rgb8, sizeof palette.Rgb8);
      decoding::ScalePaletteTo6Bit();
    }
  }
  app::State.PaletteToggle = true;
  presentation::WritePaletteToDac();

  // The catalogue of the one name, as the viewer stores it (its first 12 characters).
  app::EntryName& entry = app::State.Catalogue.EntryNames[0];
  entry.Length = static_cast<uint8_t>(std::min<size_t>(input.Name.size(), app::kMaxNameLength));
  std::memcpy(entry.Text, input.Name.data(), entry.Length);
  app::State.Catalogue.EntryCount = 1;
  app::State.Catalogue.CurrentEntry = 0;
  app::State.Catalogue.LoadedEntry = app::kNoEntry;
  app::State.View.CurrentPage = 0;
  app::ShowPage(true);
  const bool loaded = app::State.Catalogue.LoadedEntry == 0;

  // Pages: as the Right key shows them, while the loaded file is drawn as a sprite page.
  const int pages = loaded && app::State.View.PageCount > 1 ? app::State.View.PageCount : 1;
  for (int page = 0; page < pages; ++page) {
    if (page > 0) {
      app::State.View.CurrentPage = static_cast<uint8_t>(page);
      app::ShowPage(true);
    }
    cells->emplace_back();
    Capture(&cells->back().Shown);
    cells->back().Label = input.Name;
    if (pages > 1) {
      // Appended piece by piece: GCC 12 at -O3 misreads " " + string as an overlapping copy.
      std::string& label = cells->back().Label;
      label.append(" ").append(std::to_string(page + 1)).append("/").append(std::to_string(pages));
    }
  }
  return loaded;
}

void DrawText(std::vector<uint8_t>* rgb, size_t stride, int x0, int y0, int max_x,
              const std::string& text) {
  int x = x0;
  for (char ch : text) {
    if (x + kGlyphWidth > max_x) break;
    const unsigned code = static_cast<unsigned char>(ch);
    const uint8_t* glyph = kFont[(code >= 32 && code <= 126 ? code : '?') - 32];
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        if ((glyph[row] >> (kGlyphWidth - 1 - col)) & 1) {
          uint8_t* p = rgb->data() + size_t(y0 + row) * stride + size_t(x + col) * 3;
          p[0] = p[1] = p[2] = 255;
        }
      }
    }
    x += kGlyphAdvance;
  }
}

// Draws the cells first .. first + across - 1 (those below `count`) side by side into `band`,
// one cell high; the rest of the band is black.
void DrawBand(const std::vector<Cell>& cells, size_t count, size_t first, size_t across,
              size_t stride, std::vector<uint8_t>* band) {
  std::fill(band->begin(), band->end(), 0);
  for (size_t k = first; k < first + across && k < count; ++k) {
    const size_t x0 = (k - first) * kScreenWidth;
    const Screen& s = cells[k].Shown;
    for (int y = 0; y < kScreenHeight; ++y) {
      uint8_t* out = band->data() + size_t(y) * stride + x0 * 3;
      for (int x = 0; x < kScreenWidth; ++x) {
        std::memcpy(out + x * 3, s.Rgb8 + s.Pixels[y * kScreenWidth + x] * 3, 3);
      }
    }
    DrawText(band, stride, static_cast<int>(x0) + 2, kScreenHeight + 3,
             static_cast<int>(x0) + kScreenWidth - 1, cells[k].Label);
  }
}

// A page of the sheet as one PNG: the first `count` cells, in rows of `across`; the last row is
// filled with black.
bool EncodePage(const std::vector<Cell>& cells, size_t count, size_t across,
                std::vector<uint8_t>* encoded, std::string* error) {
  const size_t down = (count + across - 1) / across;
  const size_t width = across * kScreenWidth;
  const size_t height = down * kCellHeight;
  const size_t stride = width * 3;
  // One row of cells at a time: the band is drawn when its first pixel row is asked for.
  std::vector<uint8_t> band(stride * kCellHeight);
  size_t drawn_band = SIZE_MAX;
  const png::RowSource row = [&](uint32_t y) -> const uint8_t* {
    const size_t b = y / kCellHeight;
    if (b != drawn_band) {
      DrawBand(cells, count, b * across, across, stride, &band);
      drawn_band = b;
    }
    return band.data() + (y % kCellHeight) * stride;
  };
  png::Sink sink;
  sink.Bytes = encoded;
  return png::WriteRgbRows(sink, static_cast<uint32_t>(width), static_cast<uint32_t>(height), row,
                           error);
}

constexpr long kSplitHeight = 16384;  // the tallest picture that common image tools open
constexpr long kMaxPageRows = 1000000 / kCellHeight;  // libpng writes at most 1,000,000 rows
constexpr int kMostScreensOfOneFile = 9;              // a PCK of 512 TAB entries, 60 to a page

// Where the pages of a split sheet go: NAME-001.png, NAME-002.png, ... beside NAME.png (NAME the
// output without a ".png" ending), the number of `digits` digits.
std::string PageName(const std::string& output, size_t page, int digits) {
  std::string base = output;
  if (base.size() > 4) {
    std::string ending = base.substr(base.size() - 4);
    for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ending == ".png") base.resize(base.size() - 4);
  }
  char number[24];
  std::snprintf(number, sizeof number, "-%0*zu.png", digits, page);
  return base + number;
}

// The file read for the sheet that `output` is, by identity (any name or link): empty when none.
std::string InputBehind(const std::string& output, const std::vector<std::string>& read) {
  for (const std::string& path : read) {
    if (machine::SameFile(output, path)) return path;
  }
  return std::string();
}

int RunSheet(const Arguments& arguments) {
  if (arguments.Operands.empty()) return UsageError(&kSheetCommand, "no PATH given");
  long columns = 4;
  if (arguments.Has("columns") && !ParseCount(arguments.Value("columns"), 1, 256, &columns)) {
    return UsageError(&kSheetCommand, "--columns needs a number from 1 to 256, not '" +
                                          arguments.Value("columns") + "'");
  }
  const bool paged = arguments.Has("rows");
  long page_rows = kSplitHeight / kCellHeight;
  if (paged && !ParseCount(arguments.Value("rows"), 1, kMaxPageRows, &page_rows)) {
    return UsageError(&kSheetCommand, "--rows needs a number from 1 to " +
                                          GroupedNumber(kMaxPageRows) + ", not '" +
                                          arguments.Value("rows") + "'");
  }
  const std::string output = arguments.Has("output") ? arguments.Value("output") : "sheet.png";
  if (output.empty()) return UsageError(&kSheetCommand, "an empty output name");
  // F517: "-" is standard output, which takes one page.
  const bool to_stdout = output == kStandardOutputName;
  if (to_stdout && paged) {
    return UsageError(&kSheetCommand, "-o - writes one PNG; --rows makes pages, which need a name");
  }
  PaletteChoice explicit_palette;
  if (arguments.Has("palette")) {
    std::string error;
    if (!ReadPaletteFile(arguments.Value("palette"), &explicit_palette, &error)) {
      PrintFailure(arguments.Value("palette"), error);
      return kExitInput;
    }
  }

  machine::StartFiles();
  const SharedListings listings;
  DirectoryPalettes palettes;
  const std::vector<Input> inputs = ExpandPaths(arguments.Operands);
  // Everything the sheet reads: the files, the TABs of PCK files, the palette files.
  std::vector<std::string> read;
  std::set<std::string> directories;
  size_t most_cells = 0;
  for (const Input& input : inputs) {
    read.push_back(input.Given);
    const NameFacts facts = FactsOfName(input.Name);
    most_cells += facts.Kind == decoding::kKindPck ? kMostScreensOfOneFile : 1;
    if (facts.Kind == decoding::kKindPck) {
      read.push_back(
          paths::Join(input.Directory, TabNameAsFound(input, TabNameOf(facts.LoaderName))));
    }
    if (!arguments.Has("palette") && directories.insert(input.Directory).second) {
      const std::string& path = palettes.Of(input.Directory).Path;
      if (!path.empty()) read.push_back(path);
    }
  }
  if (arguments.Has("palette")) read.push_back(arguments.Value("palette"));
  // F516: the sheet never replaces what it reads.
  if (!to_stdout && !paged) {
    const std::string behind = InputBehind(output, read);
    if (!behind.empty()) {
      PrintFailure(output, "is the input " + behind + " itself");
      return kExitOutput;
    }
  }

  const size_t page_cells = static_cast<size_t>(page_rows) * static_cast<size_t>(columns);
  const size_t most_pages = (most_cells + page_cells - 1) / page_cells;
  const int digits = std::max(3, static_cast<int>(std::to_string(most_pages).size()));
  int code = kExitOk;
  bool numbered = paged;
  size_t pages_written = 0, cells_written = 0, tallest = 0;
  std::string first_page, last_page;
  std::vector<Cell> cells;
  // Writes `count` cells off the front of `cells` as the next page, numbered or not.
  const auto write_page = [&](size_t count) -> bool {
    const size_t across = numbered ? static_cast<size_t>(columns)
                                   : std::min<size_t>(static_cast<size_t>(columns), count);
    const std::string name = to_stdout  ? std::string("standard output")
                             : numbered ? PageName(output, pages_written + 1, digits)
                                        : output;
    if (!to_stdout && numbered) {
      const std::string behind = InputBehind(name, read);
      if (!behind.empty()) {
        PrintFailure(name, "is the input " + behind + " itself");
        return false;
      }
    }
    std::vector<uint8_t> encoded;
    std::string error;
    const bool ok = EncodePage(cells, count, across, &encoded, &error) &&
                    (to_stdout ? WriteStandardOutput(encoded.data(), encoded.size(), &error)
                               : WriteWholeFile(name, encoded.data(), encoded.size(), &error));
    if (!ok) {
      PrintFailure(name, error);
      return false;
    }
    const size_t rows = (count + across - 1) / across;
    ++pages_written;
    if (Verbose() && !to_stdout) {
      PrintReport(
          "%s: cells %s to %s, %s x %s pixels\n", name.c_str(),
          GroupedNumber(cells_written + 1).c_str(), GroupedNumber(cells_written + count).c_str(),
          GroupedNumber(across * kScreenWidth).c_str(), GroupedNumber(rows * kCellHeight).c_str());
    }
    cells_written += count;
    tallest = std::max(tallest, rows);
    if (first_page.empty()) first_page = name;
    last_page = name;
    cells.erase(cells.begin(), cells.begin() + static_cast<long>(count));
    return true;
  };

  Progress progress("sheet", "files", inputs.size());
  for (size_t n = 0; n < inputs.size(); ++n) {
    const Input& input = inputs[n];
    if (!input.Error.empty()) {
      PrintFailure(input.Given, input.Error);
      code = WorseExit(code, kExitInput);
      progress.Done(n + 1);
      continue;
    }
    const PaletteChoice& palette =
        arguments.Has("palette") ? explicit_palette : palettes.Of(input.Directory);
    if (!ShowAsFirstFile(input, palette, arguments.Has("palette"), &cells)) {
      PrintFailure(input.Given, WhyLoadFails(input));
      code = WorseExit(code, kExitInput);
    }
    progress.Done(n + 1);
    // F517: more cells than a page holds: the sheet goes into pages, each written as it is full.
    while (cells.size() > page_cells) {
      if (to_stdout) {
        PrintFailure("standard output", "the sheet is taller than " + GroupedNumber(kSplitHeight) +
                                            " pixels; standard output takes one page of " +
                                            GroupedNumber(static_cast<uint64_t>(page_rows)) +
                                            " rows: give -o NAME.png for pages");
        return WorseExit(code, kExitOutput);
      }
      numbered = true;
      if (!write_page(page_cells)) return WorseExit(code, kExitOutput);
    }
  }
  if (cells.empty() && pages_written == 0) {
    PrintFailure(arguments.Operands[0], "no graphics file to show");
    return WorseExit(code, kExitInput);
  }
  if (!cells.empty() && !write_page(cells.size())) return WorseExit(code, kExitOutput);

  if (!Quiet() && !to_stdout) {
    const std::string names = pages_written == 1 ? first_page : first_page + " to " + last_page;
    std::string line =
        names + ": " + GroupedNumber(cells_written) + (cells_written == 1 ? " cell" : " cells");
    if (numbered) {
      line += " in " + GroupedNumber(pages_written) + (pages_written == 1 ? " page" : " pages") +
              " of up to " + GroupedNumber(static_cast<uint64_t>(page_rows)) +
              (page_rows == 1 ? " row" : " rows");
      if (!paged) {
        const size_t all_rows = (cells_written + columns - 1) / static_cast<size_t>(columns);
        line += ": in one picture it would be " + GroupedNumber(all_rows * kCellHeight) +
                " pixels tall, more than " + GroupedNumber(kSplitHeight);
      }
    } else {
      line += ", " + GroupedNumber(tallest) + (tallest == 1 ? " row" : " rows");
    }
    PrintReport("%s\n", line.c_str());
  }
  return code;
}

}  // namespace

const Command kSheetCommand = {
    "sheet",
    "sheet [-q | -v] [-o FILE | -] [--columns N] [--rows N] [--palette FILE] PATH...",
    "a contact sheet: every screen the viewer shows for a catalogue, in one PNG",
    "Draws one 8-bit RGB PNG with a cell for every screen the viewer shows for the catalogue,\n"
    "in catalogue order, row by row: one cell per file, one per page of a PCK file. A cell is\n"
    "320 x 212: the screen exactly as the viewer shows it when that file is the first it opens\n"
    "with the palette as paleta1.pal, and below it the file's name (and page/pages) in white on\n"
    "black. A sheet taller than 16,384 pixels (77 rows) is split into pages FILE-001.png,\n"
    "FILE-002.png, ... (FILE without its .png), and the report says so.\n"
    "\n"
    "  -o, --output FILE  the sheet (default: sheet.png); - for standard output, which takes\n"
    "                     one page; never one of the files read\n"
    "  --columns N        cells per row (default: 4)\n"
    "  --rows N           pages FILE-001.png, ... of N rows each\n"
    "  --palette FILE     the palette file the viewer starts with (default: paleta1.pal of the\n"
    "                     current directory, else of the file's directory, else none: the VGA\n"
    "                     default colours)\n"
    "  -q, --quiet        no report line\n"
    "  -v, --verbose      also a line for each page written\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit codes: 0 done, 1 usage error, 2 a file fails to load (its cell shows the viewer's\n"
    "failure screen), 3 the sheet could not be written (or would replace a file it reads).\n",
    {{"output", 'o', true}, {"columns", 0, true}, {"rows", 0, true}, {"palette", 0, true}},
    RunSheet,
};

}  // namespace toolkit
