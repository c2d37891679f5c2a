// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx list: one line per file (or one JSON array) with what the viewer's load of it gives.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "decoding/image_store.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/palette_choice.h"

namespace toolkit {

namespace {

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

Listing ListOne(const Input& input) {
  Listing l;
  l.Facts = FactsOfName(input.Name);
  l.Kind = l.Facts.Kind;
  const uint16_t result = LoadFresh(input, decoding::kAllSprites);
  const decoding::ImageStore& s = decoding::Store;
  if (!s.OpenFileName.empty()) l.Kind = s.FileKind;
  l.Loaded = result != decoding::kLoadFailed;
  l.TabEntries = l.Kind == decoding::kKindPck ? s.TabEntryCount : 0;
  if (l.Loaded) {
    l.Sprites = s.SpriteCount;
    for (uint16_t i = 0; i < s.SpriteCount; ++i) {
      const decoding::SpriteEntry& e = s.Sprites[i];
      if (i == 0 || e.Width < l.MinWidth) l.MinWidth = e.Width;
      if (i == 0 || e.Width > l.MaxWidth) l.MaxWidth = e.Width;
      if (i == 0 || e.Height < l.MinHeight) l.MinHeight = e.Height;
      if (i == 0 || e.Height > l.MaxHeight) l.MaxHeight = e.Height;
    }
  } else {
    l.Reason = WhyLoadFails(input);
  }
  l.Palette = l.Kind == decoding::kKindGrf ? "own" : DefaultPalette(input.Directory).Source;
  return l;
}

std::string Range(uint16_t low, uint16_t high) {
  return low == high ? std::to_string(low) : std::to_string(low) + ".." + std::to_string(high);
}

std::string TextLine(const Input& input, const Listing& l) {
  std::string line = input.Given + ": " + KindName(l.Kind);
  if (l.Kind == decoding::kKindDat) line += ", tile width " + std::to_string(l.Facts.TileWidth);
  if (l.Loaded) {
    line += l.Sprites == 1 ? ", 1 sprite, " : ", " + std::to_string(l.Sprites) + " sprites, ";
    line += Range(l.MinWidth, l.MaxWidth) + " x " + Range(l.MinHeight, l.MaxHeight);
  }
  line += ", palette " + l.Palette;
  line += l.Loaded ? ", ok" : ", fails to load: " + l.Reason;
  return line;
}

nlohmann::ordered_json JsonObject(const Input& input, const Listing& l) {
  nlohmann::ordered_json o;
  o["path"] = input.Given;
  o["name"] = input.Name;
  o["kind"] = l.Kind == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(KindName(l.Kind));
  o["tile_width"] = l.Kind == decoding::kKindDat ? nlohmann::ordered_json(l.Facts.TileWidth)
                                                 : nlohmann::ordered_json();
  o["tab_entries"] = l.Kind == decoding::kKindPck ? nlohmann::ordered_json(l.TabEntries)
                                                  : nlohmann::ordered_json();
  o["sprites"] = l.Sprites;
  auto number_or_null = [&](uint16_t v) {
    return l.Loaded ? nlohmann::ordered_json(v) : nlohmann::ordered_json();
  };
  o["width_min"] = number_or_null(l.MinWidth);
  o["width_max"] = number_or_null(l.MaxWidth);
  o["height_min"] = number_or_null(l.MinHeight);
  o["height_max"] = number_or_null(l.MaxHeight);
  o["palette"] = l.Palette;
  o["ok"] = l.Loaded;
  o["reason"] = l.Loaded ? nlohmann::ordered_json() : nlohmann::ordered_json(l.Reason);
  return o;
}

int RunList(const Arguments& arguments) {
  if (arguments.Operands.empty()) return UsageError(&kListCommand, "no PATH given");
  const bool json = arguments.Has("json");
  int code = kExitOk;
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const Input& input : ExpandPaths(arguments.Operands)) {
    const Listing l = ListOne(input);
    if (!l.Loaded) {
      PrintFailure(input.Given, l.Reason);
      code = WorseExit(code, kExitInput);
    }
    if (json) {
      all.push_back(JsonObject(input, l));
    } else {
      std::printf("%s\n", TextLine(input, l).c_str());
    }
  }
  if (json) std::printf("%s\n", all.dump(2).c_str());
  return code;
}

}  // namespace

const Command kListCommand = {
    "list",
    "list [--json] PATH...",
    "one line per graphics file: kind, sprites, size, palette, whether it loads",
    "Lists each graphics file as the viewer loads it: its name, its kind as the loader decides\n"
    "it (special names included), the tile width of a DAT file, the number of sprites and their\n"
    "size, where its palette comes from (own for GRF), and \"ok\" or why it fails to load.\n"
    "A directory stands for its catalogue as the viewer builds it.\n"
    "\n"
    "  --json      one JSON array of objects on standard output (keys in dosgfx(1))\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit code 2 when a file fails to load (one line on standard error for each).\n",
    {{"json", 0, false}},
    RunList,
};

}  // namespace toolkit
