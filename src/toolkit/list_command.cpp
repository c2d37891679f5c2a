// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx list: one line per file (or one JSON array) with what the viewer's load of it gives.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "decoding/image_store.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/json_names.h"
#include "toolkit/palette_choice.h"
#include "toolkit/progress.h"

namespace toolkit {

namespace {

// Turns PATHs into inputs, loads them one at a time into the global decoding::Store and reports
// what each load gave, as text lines or one JSON array. RunList drives the work: ExpandPaths gives
// the inputs, ListOne loads one and copies its facts from the store into a Listing, and TextLine
// or JsonObject formats that. An input that already carries an Error is reported without a load.
// The sprite lines of -v come from the store itself, so they must be printed before the next input
// is loaded.
struct Listing {
  NameFacts Facts;
  uint8_t Kind = 0;  // as the loader decided it
  bool Loaded = false;
  std::string Reason;
  uint16_t Sprites = 0;
  uint16_t TabEntries = 0;
  uint16_t MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;
  std::string Palette;
};

Listing ListOne(const Input& input, DirectoryPalettes* palettes) {
  Listing l;
  l.Facts = FactsOfName(input.Name);
  l.Kind = l.Facts.Kind;
  const uint16_t result = LoadFresh(input, decoding::kAllSprites);
  const decoding::ImageStore& s = decoding::Store;
  // The kind told by the name stands unless the store names an open file; then the loader's own
  // decision replaces it.
  if (!s.OpenFileName.empty()) l.Kind = s.FileKind;
  l.Loaded = result != decoding::kLoadFailed;
  // Taken before success is looked at, so a PCK that fails to load still reports the store's
  // count.
  l.TabEntries = l.Kind == decoding::kKindPck ? s.TabEntryCount : 0;
  if (l.Loaded) {
    l.Sprites = s.SpriteCount;
    for (uint16_t i = 0; i < s.SpriteCount; ++i) {
      const decoding::SpriteEntry& e = s.Sprites[i];
      // The first sprite sets all four bounds; they start at 0, and no width is below that. Widths
      // 16, 24, 8 give 16..16, then 16..24, then 8..24.
      if (i == 0 || e.Width < l.MinWidth) l.MinWidth = e.Width;
      if (i == 0 || e.Width > l.MaxWidth) l.MaxWidth = e.Width;
      if (i == 0 || e.Height < l.MinHeight) l.MinHeight = e.Height;
      if (i == 0 || e.Height > l.MaxHeight) l.MaxHeight = e.Height;
    }
  } else {
    l.Reason = WhyLoadFails(input);
  }
  // Only the Source is used: a paleta1.pal that was found but refused still shows as its "file:"
  // source, and its Error is not told here.
  l.Palette = l.Kind == decoding::kKindGrf ? "own" : palettes->Of(input.Directory).Source;
  return l;
}

// Equal ends give one number: 16 and 16 give "16", 8 and 24 give "8..24".
std::string Range(uint16_t low, uint16_t high) {
  return low == high ? std::to_string(low) : std::to_string(low) + ".." + std::to_string(high);
}

std::string TextLine(const Input& input, const Listing& l) {
  std::string line = input.Given + ": " + KindName(l.Kind);
  if (l.Kind == decoding::kKindDat) line += ", tile width " + std::to_string(l.Facts.TileWidth);
  // A failed load leaves the counts and bounds at 0, so they are left out rather than shown as a
  // size.
  if (l.Loaded) {
    line += l.Sprites == 1 ? ", 1 sprite, " : ", " + std::to_string(l.Sprites) + " sprites, ";
    line += Range(l.MinWidth, l.MaxWidth) + " x " + Range(l.MinHeight, l.MaxHeight);
  }
  line += ", palette " + l.Palette;
  line += l.Loaded ? ", ok" : ", fails to load: " + l.Reason;
  return line;
}

// The same keys are set for each input, with null where a value does not apply, so a reader need
// not test for a key. A default-constructed ordered_json is that null.
nlohmann::ordered_json JsonObject(const Input& input, const Listing& l) {
  nlohmann::ordered_json o;
  PutName(o, "path", input.Given);
  PutName(o, "name", input.Name);
  o["kind"] = l.Kind == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(KindName(l.Kind));
  o["tile_width"] = l.Kind == decoding::kKindDat ? nlohmann::ordered_json(l.Facts.TileWidth)
                                                 : nlohmann::ordered_json();
  o["tab_entries"] = l.Kind == decoding::kKindPck ? nlohmann::ordered_json(l.TabEntries)
                                                  : nlohmann::ordered_json();
  o["sprites"] = l.Sprites;
  // The sprite count stays 0 after a failed load, but the sizes become null, since 0 would read as
  // a measured size.
  auto number_or_null = [&](uint16_t v) {
    return l.Loaded ? nlohmann::ordered_json(v) : nlohmann::ordered_json();
  };
  o["width_min"] = number_or_null(l.MinWidth);
  o["width_max"] = number_or_null(l.MaxWidth);
  o["height_min"] = number_or_null(l.MinHeight);
  o["height_max"] = number_or_null(l.MaxHeight);
  // The source may hold a path ("file:PATH"), whose bytes need not be UTF-8, so it is stored as a
  // name.
  PutName(o, "palette", l.Palette);
  o["ok"] = l.Loaded;
  o["reason"] = l.Loaded ? nlohmann::ordered_json() : nlohmann::ordered_json(l.Reason);
  return o;
}

// -v: one line per sprite below the file's line, as the viewer's load gives them.
void PrintSprites(const Listing& l) {
  // The count is 0 after a failed load, so nothing is printed then.
  for (uint16_t i = 0; i < l.Sprites; ++i) {
    const decoding::SpriteEntry& e = decoding::Store.Sprites[i];
    std::string line = "  sprite " + std::to_string(i) + ": " + std::to_string(e.Width) + " x " +
                       std::to_string(e.Height);
    if (l.Kind == decoding::kKindPck) line += ", top offset " + std::to_string(e.TopOffset);
    PrintReport("%s\n", line.c_str());
  }
}

int RunList(const Arguments& arguments) {
  // F511: no PATH is the current directory.
  const std::vector<std::string> paths =
      arguments.Operands.empty() ? std::vector<std::string>{"."} : arguments.Operands;
  const bool json = arguments.Has("json");
  int code = kExitOk;
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  // Must come before ExpandPaths, whose directory searches are the first to share the listings; it
  // lives until the command returns.
  const SharedListings listings;
  DirectoryPalettes palettes;
  const std::vector<Input> inputs = ExpandPaths(paths);
  Progress progress("list", "files", inputs.size());
  for (size_t n = 0; n < inputs.size(); ++n) {
    const Input& input = inputs[n];
    if (!input.Error.empty()) {
      // Nothing to load: the failure line, and in JSON an entry that says why.
      PrintFailure(input.Given, input.Error);
      code = WorseExit(code, kExitInput);
      if (json) {
        Listing refused;
        refused.Facts = FactsOfName(input.Name);
        refused.Reason = input.Error;
        nlohmann::ordered_json o = JsonObject(input, refused);
        // Replaces the unset text that JsonObject stored: no palette was looked for.
        o["palette"] = nullptr;
        all.push_back(o);
      }
      progress.Done(n + 1);
      continue;
    }
    const Listing l = ListOne(input, &palettes);
    progress.Done(n + 1);
    // A failure does not end the loop; the exit code keeps the worse of the results so far.
    if (!l.Loaded) {
      PrintFailure(input.Given, l.Reason);
      code = WorseExit(code, kExitInput);
    }
    if (json) {
      // In JSON each input gets its entry, whatever -q says; in text, -q leaves only the failures.
      all.push_back(JsonObject(input, l));
    } else if (!Quiet() || !l.Loaded) {
      PrintReport("%s\n", TextLine(input, l).c_str());
      if (Verbose()) PrintSprites(l);
    }
  }
  // Printed once after the loop, as the array is a single document.
  if (json) PrintJsonDocument(JsonText(all, 2));
  return code;
}

}  // namespace

// Only --json is declared here; RunList learns of -q and -v through Quiet() and Verbose().
const Command kListCommand = {
    "list",
    "list [-q | -v] [--json] [PATH]...",
    "one line per graphics file: kind, sprites, size, palette, whether it loads",
    "Lists each graphics file as the viewer loads it: its name, its kind as the loader decides\n"
    "it (special names included), the tile width of a DAT file, the number of sprites and their\n"
    "size, where its palette comes from (own for GRF), and \"ok\" or why it fails to load.\n"
    "A directory stands for its catalogue as the viewer builds it; without a PATH, the current\n"
    "directory.\n"
    "\n"
    "  --json         one JSON array of objects on standard output (keys in dosgfx(1))\n"
    "  -q, --quiet    only the files that fail to load\n"
    "  -v, --verbose  also one line per sprite: its size (and a PCK sprite's top offset)\n"
    "  -h, --help     show this text\n"
    "\n"
    "Exit codes: 0 every file loads, 1 usage error, 2 a file fails to load (one line on\n"
    "standard error for each).\n",
    {{"json", 0, false}},
    RunList,
};

}  // namespace toolkit
