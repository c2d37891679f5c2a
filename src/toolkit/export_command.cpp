// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx export: every picture of each file as an 8-bit indexed PNG with its palette in order and
// the transparency of SPK and PCK on index 255, and a JSON sidecar per file, written whole.
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "decoding/image_store.h"
#include "png/png_write.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/palette_choice.h"
#include "toolkit/whole_file.h"
#include "toolkit/workers.h"

namespace toolkit {

namespace {

using Json = nlohmann::ordered_json;

constexpr uint32_t kGrfPaletteOffset = 5;

struct Settings {
  std::string OutDir;
  bool Tiles = false;
  bool HasPalette = false;
  PaletteChoice Palette;  // --palette FILE
  // The default palette of each input directory, chosen once before the files are exported.
  std::map<std::string, PaletteChoice> DirectoryPalettes;
};

// What one file's export did: the failures to report and its entry in the --json report.
struct FileResult {
  int Code = kExitOk;
  // Reported as "dosgfx: NAME: reason": NAME the output for an output failure, else the input.
  std::vector<std::pair<std::string, std::string>> Failures;
  Json Report;
};

std::string ImageName(size_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "%03zu.png", index);
  return name;
}

class Exporter {
 public:
  Exporter(const Settings& settings, const Input& input) : settings_(settings), input_(input) {}

  FileResult Run();

 private:
  void Fail(int code, const std::string& reason, const std::string& name = std::string()) {
    result_.Code = WorseExit(result_.Code, code);
    result_.Failures.emplace_back(name.empty() ? input_.Given : name, reason);
  }
  // Writes the store's sprite `sprite` (rows first_row .. first_row + rows - 1) as `file`, relative
  // to OUTDIR, and adds its sidecar entry.
  void AddImage(size_t index, uint16_t sprite, uint16_t first_row, uint16_t rows,
                const std::string& file, Json extra);
  bool ChoosePalette();
  void ExportPck();
  void ExportPicture();
  void WriteSidecar();

  const Settings& settings_;
  const Input& input_;
  FileResult result_;
  uint8_t kind_ = 0;
  uint8_t palette_[768] = {};
  std::string palette_source_;
  Json images_ = Json::array();
  std::string tab_;
  int written_ = 0;
};

bool Exporter::ChoosePalette() {
  if (kind_ == decoding::kKindGrf) {
    // The GRF's own palette, as stored in the file (the store holds it scaled to 6 bits).
    const NameFacts facts = FactsOfName(input_.Name);
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
    if (!ReadFileBytes(input_, facts.LoaderName, kGrfPaletteOffset + 768, &bytes, &length) ||
        bytes.size() < kGrfPaletteOffset + 768) {
      Fail(kExitInput, "its palette can no longer be read");
      return false;
    }
    std::copy(bytes.begin() + kGrfPaletteOffset, bytes.end(), palette_);
    palette_source_ = "own";
    return true;
  }
  const PaletteChoice& choice =
      settings_.HasPalette ? settings_.Palette : settings_.DirectoryPalettes.at(input_.Directory);
  std::copy(choice.Rgb8, choice.Rgb8 + 768, palette_);
  palette_source_ = choice.Source;
  return true;
}

void Exporter::AddImage(size_t index, uint16_t sprite, uint16_t first_row, uint16_t rows,
                        const std::string& file, Json extra) {
  const decoding::SpriteEntry& e = decoding::Store.Sprites[sprite];
  Json entry;
  entry["index"] = index;
  const bool empty = e.Width == 0 || rows == 0;
  entry["file"] = empty ? Json() : Json(file);
  entry["width"] = e.Width;
  entry["height"] = rows;
  for (auto& [key, value] : extra.items()) entry[key] = value;
  entry["empty"] = empty;
  if (!empty) {
    const bool transparent = kind_ == decoding::kKindSpk || kind_ == decoding::kKindPck;
    std::vector<uint8_t> encoded;
    png::Sink sink;
    sink.Bytes = &encoded;
    std::string error;
    const uint8_t* pixels = decoding::Store.PixelPool + e.PixelOffset + size_t{first_row} * e.Width;
    const bool encoded_ok = png::WriteIndexed(
        sink, pixels, e.Width, rows, palette_,
        transparent ? decoding::kTransparentColour : png::kNoTransparency, &error);
    const std::string path = settings_.OutDir + "/" + file;
    if (!encoded_ok) {
      Fail(kExitOutput, error, path);
    } else if (!WriteWholeFile(path, encoded.data(), encoded.size(), &error)) {
      Fail(kExitOutput, error, path);
    } else {
      ++written_;
    }
  }
  images_.push_back(entry);
}

void Exporter::ExportPck() {
  // Every TAB entry by a single-sprite load from a freshly opened file: each starts at its own
  // offset, and none is lost to the 256-entry directory.
  LoadFresh(input_, 0);
  const uint16_t entries = decoding::Store.TabEntryCount;
  if (entries == 0) {
    Fail(kExitInput, WhyLoadFails(input_));
    return;
  }
  tab_ = TabNameAsFound(input_, TabNameOf(FactsOfName(input_.Name).LoaderName));
  if (!ChoosePalette()) return;
  const std::string folder = settings_.OutDir + "/" + input_.Name;
  std::string error;
  if (!MakeDirectories(folder, &error)) {
    Fail(kExitOutput, error, folder);
    return;
  }
  for (uint16_t i = 0; i < entries; ++i) {
    const uint16_t result = LoadFresh(input_, i);
    const uint16_t tab_offset = decoding::State.TabOffsets[i];
    if (result == decoding::kLoadFailed) {
      const std::string why = WhySpriteFails(input_, i);
      Fail(kExitInput, "sprite " + std::to_string(i) + " does not load: " + why);
      Json entry;
      entry["index"] = i;
      entry["file"] = Json();
      entry["tab_offset"] = tab_offset;
      entry["empty"] = false;
      entry["error"] = why;
      images_.push_back(entry);
      continue;
    }
    Json extra;
    extra["top_offset"] = decoding::Store.Sprites[result].TopOffset;
    extra["tab_offset"] = tab_offset;
    AddImage(i, result, 0, decoding::Store.Sprites[result].Height, input_.Name + "/" + ImageName(i),
             extra);
  }
}

void Exporter::ExportPicture() {
  const uint16_t result = LoadFresh(input_, decoding::kAllSprites);
  if (result == decoding::kLoadFailed) {
    Fail(kExitInput, WhyLoadFails(input_));
    return;
  }
  kind_ = decoding::Store.FileKind;
  if (!ChoosePalette()) return;
  const decoding::SpriteEntry& e = decoding::Store.Sprites[result];
  if (kind_ == decoding::kKindDat && settings_.Tiles) {
    // Square tiles of the tile width, the last one shorter when the rows run out.
    const std::string folder = settings_.OutDir + "/" + input_.Name;
    std::string error;
    if (!MakeDirectories(folder, &error)) {
      Fail(kExitOutput, error, folder);
      return;
    }
    const uint32_t side = e.Width;
    size_t index = 0;
    for (uint32_t row = 0; row < e.Height; row += side, ++index) {
      const uint32_t rows = e.Height - row < side ? e.Height - row : side;
      AddImage(index, result, static_cast<uint16_t>(row), static_cast<uint16_t>(rows),
               input_.Name + "/" + ImageName(index), Json::object());
    }
    return;
  }
  AddImage(0, result, 0, e.Height, input_.Name + ".png", Json::object());
}

void Exporter::WriteSidecar() {
  const NameFacts facts = FactsOfName(input_.Name);
  Json sidecar;
  sidecar["format"] = "dosgfx-export";
  sidecar["version"] = 1;
  sidecar["source"] = input_.Name;
  sidecar["kind"] = KindName(kind_);
  sidecar["tile_width"] = kind_ == decoding::kKindDat ? Json(facts.TileWidth) : Json();
  sidecar["palette"] = palette_source_;
  const bool transparent = kind_ == decoding::kKindSpk || kind_ == decoding::kKindPck;
  sidecar["transparent_index"] = transparent ? Json(decoding::kTransparentColour) : Json();
  if (kind_ == decoding::kKindPck) sidecar["tab"] = tab_;
  sidecar["tiles"] = kind_ == decoding::kKindDat && settings_.Tiles;
  sidecar["images"] = images_;
  const std::string text = sidecar.dump(2) + "\n";
  const std::string path = settings_.OutDir + "/" + input_.Name + ".json";
  std::string error;
  if (!WriteWholeFile(path, text.data(), text.size(), &error)) {
    Fail(kExitOutput, error, path);
    return;
  }
  result_.Report["sidecar"] = path;
}

FileResult Exporter::Run() {
  result_.Report["path"] = input_.Given;
  result_.Report["sidecar"] = Json();
  const NameFacts facts = FactsOfName(input_.Name);
  kind_ = facts.Kind;
  if (!facts.TooLong && kind_ == decoding::kKindPck) {
    ExportPck();
  } else {
    ExportPicture();
  }
  // A file that gave no picture at all writes no sidecar.
  if (!images_.empty() || result_.Failures.empty()) WriteSidecar();
  result_.Report["kind"] = kind_ == 0 ? Json() : Json(KindName(kind_));
  result_.Report["images"] = images_.size();
  result_.Report["written"] = written_;
  result_.Report["ok"] = result_.Code == kExitOk;
  Json errors = Json::array();
  for (const auto& [name, reason] : result_.Failures) errors.push_back(name + ": " + reason);
  result_.Report["errors"] = errors;
  return result_;
}

std::string Serialise(const FileResult& r) {
  Json j;
  j["code"] = r.Code;
  j["failures"] = r.Failures;
  j["report"] = r.Report;
  return j.dump();
}

FileResult Deserialise(const std::string& text) {
  FileResult r;
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    r.Code = kExitInput;
    r.Failures.emplace_back("", "its export ended without a result");
    return r;
  }
  r.Code = j["code"].get<int>();
  r.Failures = j["failures"].get<std::vector<std::pair<std::string, std::string>>>();
  r.Report = j["report"];
  return r;
}

int RunExport(const Arguments& arguments) {
  if (arguments.Operands.empty()) return UsageError(&kExportCommand, "no PATH given");
  Settings settings;
  settings.OutDir = arguments.Has("output") ? arguments.Value("output") : ".";
  if (settings.OutDir.empty()) return UsageError(&kExportCommand, "an empty OUTDIR");
  while (settings.OutDir.size() > 1 && settings.OutDir.back() == '/') settings.OutDir.pop_back();
  settings.Tiles = arguments.Has("tiles");
  long jobs = ProcessorCount();
  if (arguments.Has("jobs") && !ParseCount(arguments.Value("jobs"), 1, 1024, &jobs)) {
    return UsageError(&kExportCommand, "-j needs a number of jobs from 1 to 1024, not '" +
                                           arguments.Value("jobs") + "'");
  }
  if (arguments.Has("palette")) {
    std::string error;
    settings.HasPalette = true;
    if (!ReadPaletteFile(arguments.Value("palette"), &settings.Palette, &error)) {
      PrintFailure(arguments.Value("palette"), error);
      return kExitInput;
    }
  }
  const bool json = arguments.Has("json");
  std::string error;
  if (!MakeDirectories(settings.OutDir, &error)) {
    PrintFailure(settings.OutDir, error);
    return kExitOutput;
  }

  const std::vector<Input> inputs = ExpandPaths(arguments.Operands);
  if (!settings.HasPalette) {
    for (const Input& input : inputs) {
      if (settings.DirectoryPalettes.count(input.Directory) == 0) {
        settings.DirectoryPalettes[input.Directory] = DefaultPalette(input.Directory);
      }
    }
  }
  // Two inputs of the same name would write the same outputs: the first one keeps them.
  std::vector<bool> duplicate(inputs.size(), false);
  std::map<std::string, size_t> first_of_name;
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto [it, fresh] = first_of_name.emplace(inputs[i].Name, i);
    if (!fresh) duplicate[i] = true;
  }

  std::vector<bool> lost;
  const std::vector<std::string> texts = RunJobs(
      inputs.size(), static_cast<int>(jobs),
      [&](size_t i) {
        if (duplicate[i]) {
          FileResult r;
          r.Code = kExitOutput;
          r.Failures.emplace_back(inputs[i].Given, "its outputs would replace those of " +
                                                       inputs[first_of_name[inputs[i].Name]].Given +
                                                       ": not written");
          r.Report["path"] = inputs[i].Given;
          r.Report["sidecar"] = Json();
          r.Report["ok"] = false;
          r.Report["errors"] = Json::array({r.Failures[0].first + ": " + r.Failures[0].second});
          return Serialise(r);
        }
        return Serialise(Exporter(settings, inputs[i]).Run());
      },
      &lost);

  int code = kExitOk;
  Json report = Json::array();
  for (size_t i = 0; i < inputs.size(); ++i) {
    FileResult r;
    if (lost[i]) {
      r.Code = kExitInput;
      r.Failures.emplace_back(inputs[i].Given,
                              "its worker process ended before the export was done");
    } else {
      r = Deserialise(texts[i]);
    }
    for (const auto& [name, reason] : r.Failures) {
      PrintFailure(name.empty() ? inputs[i].Given : name, reason);
    }
    code = WorseExit(code, r.Code);
    if (json) {
      report.push_back(r.Report);
    } else if (r.Report.contains("sidecar") && r.Report["sidecar"].is_string()) {
      std::printf("%s: %d PNG%s, %s\n", inputs[i].Given.c_str(), r.Report.value("written", 0),
                  r.Report.value("written", 0) == 1 ? "" : "s",
                  r.Report["sidecar"].get<std::string>().c_str());
    }
  }
  if (json) std::printf("%s\n", report.dump(2).c_str());
  return code;
}

}  // namespace

const Command kExportCommand = {
    "export",
    "export [-o OUTDIR] [--palette FILE] [--tiles] [-j N] [--json] PATH...",
    "every picture as an 8-bit indexed PNG, with a JSON sidecar per file",
    "Exports every picture of each file exactly as the viewer decodes it: an 8-bit indexed PNG\n"
    "of the sprite's size whose pixels are the decoded bytes and whose PLTE holds all 256\n"
    "colours in palette order; SPK and PCK pictures have index 255 fully transparent.\n"
    "\n"
    "  F.png       a file F with one picture (SCR, OBR, GRF, SPK, DAT)\n"
    "  F/000.png   ... a PCK file, one per TAB entry; a DAT file with --tiles, one per tile\n"
    "  F.json      the sidecar: source, kind, tile width, palette, transparency, the images\n"
    "\n"
    "  -o, --output OUTDIR  where the outputs go (default: the current directory; created)\n"
    "  --palette FILE       a JASC-PAL or raw 768-byte palette for every picture but GRF\n"
    "                       (default: paleta1.pal of the current directory, else of the\n"
    "                       file's directory, else the VGA default palette)\n"
    "  --tiles              a DAT file as square tiles of its tile width\n"
    "  -j, --jobs N         export N files at once (default: the number of processors);\n"
    "                       the outputs are the same for every N\n"
    "  --json               one JSON array of what was written on standard output\n"
    "  -h, --help           show this text\n"
    "\n"
    "Outputs are written to a temporary name and renamed; nothing else in OUTDIR is touched.\n"
    "Exit code 2 when a file could not be read or decoded, 3 when an output could not be\n"
    "written.\n",
    {{"output", 'o', true},
     {"palette", 0, true},
     {"tiles", 0, false},
     {"jobs", 'j', true},
     {"json", 0, false}},
    RunExport,
};

}  // namespace toolkit
