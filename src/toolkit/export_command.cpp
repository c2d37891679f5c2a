// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx export: every picture of each file as an 8-bit indexed PNG with its palette in order and
// the transparency of SPK and PCK on index 255, and a JSON sidecar per file, written whole.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "decoding/image_store.h"
#include "paths/paths.h"
#include "png/png_write.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/edit_guard.h"
#include "toolkit/json_names.h"
#include "toolkit/palette_choice.h"
#include "toolkit/progress.h"
#include "toolkit/sha256.h"
#include "toolkit/sidecar.h"
#include "toolkit/whole_file.h"
#include "toolkit/workers.h"

namespace toolkit {

namespace {

using Json = nlohmann::ordered_json;

constexpr uint32_t kGrfPaletteOffset = 5;

struct Settings {
  std::string OutDir;
  bool Tiles = false;
  bool Force = false;  // replace PNGs that were edited since the export, or that no sidecar records
  bool DryRun = false;  // decide, report, write nothing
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
  std::vector<std::string> Written;  // the PNGs written, for -v
  bool Committed = false;  // its outputs were decided (in a dry run: its line is printed)
};

class Exporter {
 public:
  Exporter(const Settings& settings, const Input& input) : settings_(settings), input_(input) {}

  FileResult Run();

 private:
  void Fail(int code, const std::string& reason, const std::string& name = std::string()) {
    result_.Code = WorseExit(result_.Code, code);
    result_.Failures.emplace_back(name.empty() ? input_.Given : name, reason);
  }
  // Encodes the store's sprite `sprite` (rows first_row .. first_row + rows - 1) as the PNG `file`,
  // relative to OUTDIR, and adds its sidecar entry (`image`, with its index and any PCK offsets
  // set).
  void AddImage(SidecarImage image, uint16_t sprite, uint16_t first_row, uint16_t rows,
                const std::string& file);
  // Writes the encoded PNGs that may be written, removes stale ones and writes the sidecar; or,
  // when a PNG in the way was edited, writes nothing of this file.
  void Commit();
  // The SHA-256 of the source file (and of a PCK's TAB) as it is now.
  void HashSources();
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
  std::vector<SidecarImage> images_;
  std::vector<PictureOut> pictures_;  // encoded, not yet written
  std::string tab_;
  std::string source_sha256_;
  std::string tab_sha256_;
  std::string sidecar_path_;  // empty until the sidecar is written
  int written_ = 0;
  int unchanged_ = 0;
  int refused_ = 0;
  int removed_ = 0;
  Json actions_ = Json::array();  // --dry-run: what would become of each file
};

// One file's entry of the --json report, with every key the manual lists.
Json ReportEntry(const std::string& given, const std::string& sidecar, uint8_t kind, size_t images,
                 int written, int code,
                 const std::vector<std::pair<std::string, std::string>>& failures) {
  Json entry;
  PutName(entry, "path", given);
  if (sidecar.empty()) {
    entry["sidecar"] = Json();
  } else {
    PutName(entry, "sidecar", sidecar);
  }
  entry["kind"] = kind == 0 ? Json() : Json(KindName(kind));
  entry["images"] = images;
  entry["written"] = written;
  entry["unchanged"] = 0;  // PNGs already as they would be written
  entry["refused"] = 0;    // PNGs edited since the export, left as they are
  entry["removed"] = 0;    // stale PNGs of the previous export
  entry["ok"] = code == kExitOk;
  Json errors = Json::array();
  for (const auto& [name, reason] : failures) errors.push_back(name + ": " + reason);
  entry["errors"] = errors;
  return entry;
}

// The result of a file that was not exported at all, for `reason`.
FileResult NotExported(const Input& input, int code, const std::string& reason) {
  FileResult r;
  r.Code = code;
  r.Failures.emplace_back(input.Given, reason);
  r.Report = ReportEntry(input.Given, std::string(), FactsOfName(input.Name).Kind, 0, 0, r.Code,
                         r.Failures);
  return r;
}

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
  if (!choice.Error.empty()) {
    // A paleta1.pal that is found but is no palette: the picture is not written in other colours.
    Fail(kExitInput, "its palette " + choice.Path + " cannot be used: " + choice.Error);
    return false;
  }
  std::copy(choice.Rgb8, choice.Rgb8 + 768, palette_);
  palette_source_ = choice.Source;
  return true;
}

void Exporter::AddImage(SidecarImage image, uint16_t sprite, uint16_t first_row, uint16_t rows,
                        const std::string& file) {
  const decoding::SpriteEntry& e = decoding::Store.Sprites[sprite];
  const bool empty = e.Width == 0 || rows == 0;
  image.File = empty ? std::string() : file;
  image.Width = e.Width;
  image.Height = rows;
  image.Empty = empty;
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
    if (encoded_ok) {
      image.Sha256 = Sha256Hex(encoded.data(), encoded.size());
      pictures_.push_back({file, std::move(encoded)});
    } else {
      Fail(kExitOutput, error, paths::Join(settings_.OutDir, file));
    }
  }
  images_.push_back(image);
}

void Exporter::Commit() {
  const ExportDecision decision =
      DecideExport(settings_.OutDir, input_.Name, pictures_, settings_.Force);
  for (const auto& [path, reason] : decision.Refusals) Fail(kExitOutput, reason, path);
  refused_ = static_cast<int>(decision.Refusals.size());
  const auto act = [&](const std::string& file, const char* action) {
    Json entry;
    PutName(entry, "file", paths::Join(settings_.OutDir, file));
    entry["action"] = action;
    actions_.push_back(entry);
  };
  for (size_t k = 0; k < pictures_.size(); ++k) {
    if (decision.Fates[k] == Fate::kUnchanged) ++unchanged_;
    if (settings_.DryRun) act(pictures_[k].File, FateName(decision.Fates[k]));
  }
  for (const std::string& file : decision.Stale) {
    if (settings_.DryRun) act(file, "remove");
  }
  if (settings_.DryRun) {
    removed_ = static_cast<int>(decision.Stale.size());
    for (const Fate fate : decision.Fates) written_ += fate == Fate::kNew || fate == Fate::kReplace;
    return;
  }
  // One edited PNG in the way keeps the whole file's export back: its PNGs and sidecar stay as
  // they are, consistent with each other.
  if (refused_ > 0) return;
  std::string error;
  bool failed = false;
  for (size_t k = 0; k < pictures_.size(); ++k) {
    const Fate fate = decision.Fates[k];
    if (fate == Fate::kUnchanged) continue;
    const std::string& file = pictures_[k].File;
    const std::string path = paths::Join(settings_.OutDir, file);
    const size_t name_start = paths::NameStart(file);
    if (name_start > 0) {
      const std::string folder = paths::Join(settings_.OutDir, file.substr(0, name_start - 1));
      if (!MakeDirectories(folder, &error)) {
        Fail(kExitOutput, error, folder);
        return;
      }
    }
    if (WriteWholeFile(path, pictures_[k].Bytes.data(), pictures_[k].Bytes.size(), &error)) {
      ++written_;
      result_.Written.push_back(path);
    } else {
      Fail(kExitOutput, error, path);
      failed = true;
    }
  }
  // A sidecar records only PNGs that are on disk: after a failed write, the earlier sidecar (if
  // any) and the stale PNGs it records stay as they are.
  if (failed) return;
  for (const std::string& file : decision.Stale) {
    if (std::remove(paths::Join(settings_.OutDir, file).c_str()) == 0) ++removed_;
  }
  HashSources();
  WriteSidecar();
}

void Exporter::HashSources() {
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  if (ReadFileBytes(input_, input_.Name, UINT32_MAX, &bytes, &length) && bytes.size() == length) {
    source_sha256_ = Sha256Hex(bytes.data(), bytes.size());
  }
  if (!tab_.empty() && ReadFileBytes(input_, tab_, UINT32_MAX, &bytes, &length) &&
      bytes.size() == length) {
    tab_sha256_ = Sha256Hex(bytes.data(), bytes.size());
  }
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
  const std::string folder = PictureFolderName(input_.Name);
  for (uint16_t i = 0; i < entries; ++i) {
    const uint16_t result = LoadFresh(input_, i);
    const uint16_t tab_offset = decoding::State.TabOffsets[i];
    if (result == decoding::kLoadFailed) {
      const std::string why = WhySpriteFails(input_, i);
      Fail(kExitInput, "sprite " + std::to_string(i) + " does not load: " + why);
      SidecarImage failed;
      failed.Index = i;
      failed.HasTabOffset = true;
      failed.TabOffset = tab_offset;
      failed.Error = why;
      images_.push_back(failed);
      continue;
    }
    SidecarImage image;
    image.Index = i;
    image.HasTopOffset = true;
    image.TopOffset = decoding::Store.Sprites[result].TopOffset;
    image.HasTabOffset = true;
    image.TabOffset = tab_offset;
    AddImage(image, result, 0, decoding::Store.Sprites[result].Height,
             folder + "/" + NumberedPictureName(i, entries));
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
    const std::string folder = PictureFolderName(input_.Name);
    const uint32_t side = e.Width;
    const size_t count = (e.Height + side - 1) / side;
    size_t index = 0;
    for (uint32_t row = 0; row < e.Height; row += side, ++index) {
      const uint32_t rows = e.Height - row < side ? e.Height - row : side;
      SidecarImage image;
      image.Index = static_cast<uint32_t>(index);
      AddImage(image, result, static_cast<uint16_t>(row), static_cast<uint16_t>(rows),
               folder + "/" + NumberedPictureName(index, count));
    }
    return;
  }
  SidecarImage image;
  AddImage(image, result, 0, e.Height, PictureFileName(input_.Name));
}

void Exporter::WriteSidecar() {
  const NameFacts facts = FactsOfName(input_.Name);
  Sidecar sidecar;
  sidecar.Source = input_.Name;
  sidecar.SourceSha256 = source_sha256_;
  sidecar.Kind = KindName(kind_);
  sidecar.TileWidth = kind_ == decoding::kKindDat ? facts.TileWidth : 0;
  sidecar.Palette = palette_source_;
  sidecar.Transparent = kind_ == decoding::kKindSpk || kind_ == decoding::kKindPck;
  sidecar.Tab = tab_;
  sidecar.TabSha256 = tab_sha256_;
  sidecar.Tiles = kind_ == decoding::kKindDat && settings_.Tiles;
  sidecar.Images = images_;
  const std::string text = SidecarText(sidecar);
  const std::string path = paths::Join(settings_.OutDir, SidecarName(input_.Name));
  std::string error;
  // A sidecar that already says this is left as it is, as unchanged PNGs are. The old one is
  // closed before the new one is renamed over it: Windows refuses to replace an open file.
  bool same = false;
  {
    std::ifstream old(path, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(old)),
                             std::istreambuf_iterator<char>());
    same = old && before == text;
  }
  if (same) {
    sidecar_path_ = path;
    return;
  }
  if (!WriteWholeFile(path, text.data(), text.size(), &error)) {
    Fail(kExitOutput, error, path);
    return;
  }
  sidecar_path_ = path;
}

FileResult Exporter::Run() {
  const NameFacts facts = FactsOfName(input_.Name);
  kind_ = facts.Kind;
  if (!facts.TooLong && kind_ == decoding::kKindPck) {
    ExportPck();
  } else {
    ExportPicture();
  }
  // A file that gave no picture at all writes no sidecar.
  if (!images_.empty() || result_.Failures.empty()) {
    result_.Committed = true;
    Commit();
  }
  result_.Report = ReportEntry(input_.Given, sidecar_path_, kind_, images_.size(), written_,
                               result_.Code, result_.Failures);
  result_.Report["unchanged"] = unchanged_;
  result_.Report["refused"] = refused_;
  result_.Report["removed"] = removed_;
  if (settings_.DryRun) result_.Report["actions"] = actions_;
  return result_;
}

// A worker's result travels as CBOR, whose strings are bytes: names and reasons arrive exactly,
// whatever their encoding.
std::string Serialise(const FileResult& r) {
  Json j;
  j["code"] = r.Code;
  j["failures"] = r.Failures;
  j["report"] = r.Report;
  j["written"] = r.Written;
  j["committed"] = r.Committed;
  const std::vector<uint8_t> bytes = Json::to_cbor(j);
  return std::string(bytes.begin(), bytes.end());
}

FileResult Deserialise(const Input& input, const std::string& text) {
  const Json j = Json::from_cbor(text, true, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("code") || !j["code"].is_number_integer()) {
    return NotExported(input, kExitInput, "its export ended without a result");
  }
  FileResult r;
  r.Code = j["code"].get<int>();
  for (const Json& f : j.value("failures", Json::array())) {
    if (f.is_array() && f.size() == 2 && f[0].is_string() && f[1].is_string()) {
      r.Failures.emplace_back(f[0].get<std::string>(), f[1].get<std::string>());
    }
  }
  r.Report = j.value("report", Json());
  for (const Json& png : j.value("written", Json::array())) {
    if (png.is_string()) r.Written.push_back(png.get<std::string>());
  }
  r.Committed = j.value("committed", false);
  return r;
}

// "F: dry run, PNGs: 2 new, 62 to replace, 0 unchanged, 0 refused, 0 stale to remove; sidecar
// OUTDIR/F.json".
std::string DryRunLine(const Input& input, const Settings& settings, const Json& report) {
  std::map<std::string, int> count;
  for (const Json& action : report["actions"]) count[action.value("action", "")]++;
  return input.Given + ": dry run, PNGs: " + std::to_string(count["new"]) + " new, " +
         std::to_string(count["replace"]) + " to replace, " + std::to_string(count["unchanged"]) +
         " unchanged, " + std::to_string(count["refuse"]) + " refused, " +
         std::to_string(count["remove"]) + " stale to remove; sidecar " +
         paths::Join(settings.OutDir, SidecarName(input.Name));
}

int RunExport(const Arguments& arguments) {
  if (arguments.Operands.empty()) return UsageError(&kExportCommand, "no PATH given");
  Settings settings;
  settings.OutDir = arguments.Has("output") ? arguments.Value("output") : ".";
  if (settings.OutDir.empty()) return UsageError(&kExportCommand, "an empty OUTDIR");
  settings.OutDir = paths::TrimSeparators(settings.OutDir);
  settings.Tiles = arguments.Has("tiles");
  settings.Force = arguments.Has("force");
  settings.DryRun = arguments.Has("dry-run");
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
  struct stat st;
  if (settings.DryRun ? stat(settings.OutDir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)
                      : !MakeDirectories(settings.OutDir, &error)) {
    PrintFailure(settings.OutDir, settings.DryRun ? "exists and is not a directory" : error);
    return kExitOutput;
  }

  // Export writes only into OUTDIR, by names it forms itself, and never looks those up through
  // the file services: the inputs' directories may keep one listing each.
  const SharedListings listings;
  const std::vector<Input> inputs = ExpandPaths(arguments.Operands);
  if (!settings.HasPalette) {
    for (const Input& input : inputs) {
      if (settings.DirectoryPalettes.count(input.Directory) == 0) {
        settings.DirectoryPalettes[input.Directory] = DefaultPalette(input.Directory);
      }
    }
  }
  // Two inputs of the same name would write the same outputs: the first one keeps them. F416:
  // the names are compared as the host's file system compares them (without case on Windows).
  std::vector<bool> duplicate(inputs.size(), false);
  std::map<std::string, size_t> first_of_name;
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto [it, fresh] = first_of_name.emplace(paths::NameKey(inputs[i].Name), i);
    if (!fresh) duplicate[i] = true;
  }

  std::vector<bool> lost;
  Progress progress("export", "files", inputs.size());
  const std::vector<std::string> texts = RunJobs(
      inputs.size(), static_cast<int>(jobs),
      [&](size_t i) {
        if (!inputs[i].Error.empty())
          return Serialise(NotExported(inputs[i], kExitInput, inputs[i].Error));
        if (duplicate[i]) {
          return Serialise(NotExported(
              inputs[i], kExitOutput,
              "its outputs would replace those of " +
                  inputs[first_of_name[paths::NameKey(inputs[i].Name)]].Given + ": not written"));
        }
        try {
          return Serialise(Exporter(settings, inputs[i]).Run());
        } catch (const std::exception& e) {
          // One file's unexpected failure is that file's; the others are still exported.
          std::string reason;
          const int code = UnexpectedFailure(e, &reason);
          return Serialise(NotExported(inputs[i], code, reason));
        }
      },
      &lost, [&](size_t done) { progress.Done(done); });

  int code = kExitOk;
  Json report = Json::array();
  for (size_t i = 0; i < inputs.size(); ++i) {
    const FileResult r = lost[i]
                             ? NotExported(inputs[i], kExitInput,
                                           "its worker process ended before the export was done")
                             : Deserialise(inputs[i], texts[i]);
    for (const auto& [name, reason] : r.Failures) {
      PrintFailure(name.empty() ? inputs[i].Given : name, reason);
    }
    code = WorseExit(code, r.Code);
    if (json) {
      report.push_back(r.Report);
    } else if (Quiet()) {
      continue;
    } else if (settings.DryRun && r.Committed) {
      PrintReport("%s\n", DryRunLine(inputs[i], settings, r.Report).c_str());
    } else if (std::string sidecar; GetName(r.Report, "sidecar", &sidecar)) {
      if (Verbose()) {
        for (const std::string& png : r.Written) PrintReport("%s\n", png.c_str());
      }
      const int written = r.Report.value("written", 0), unchanged = r.Report.value("unchanged", 0);
      const int removed = r.Report.value("removed", 0), all = written + unchanged;
      std::string counts;
      if (unchanged > 0 || removed > 0) {
        counts = " (" + std::to_string(written) + " written, " + std::to_string(unchanged) +
                 " unchanged" +
                 (removed > 0 ? ", " + std::to_string(removed) + " stale removed" : "") + ")";
      }
      PrintReport("%s: %d PNG%s%s, %s\n", inputs[i].Given.c_str(), all, all == 1 ? "" : "s",
                  counts.c_str(), sidecar.c_str());
    }
  }
  if (json) PrintJsonDocument(JsonText(report, 2));
  return code;
}

}  // namespace

const Command kExportCommand = {
    "export",
    "export [-q | -v] [-o OUTDIR] [--palette FILE] [--tiles] [-j N] [--force] [--dry-run] "
    "[--json] PATH...",
    "every picture as an 8-bit indexed PNG, with a JSON sidecar per file",
    "Exports every picture of each file exactly as the viewer decodes it: an 8-bit indexed PNG\n"
    "of the sprite's size whose pixels are the decoded bytes and whose PLTE holds all 256\n"
    "colours in palette order; SPK and PCK pictures have index 255 fully transparent.\n"
    "\n"
    "  F.png       a file F with one picture (SCR, OBR, GRF, SPK, DAT)\n"
    "  F.d/000.png ... a PCK file, one per TAB entry; a DAT file with --tiles, one per tile\n"
    "  F.json      the sidecar: source, kind, tile width, palette, transparency, the images,\n"
    "              and the SHA-256 of the file and of every PNG\n"
    "\n"
    "  -o, --output OUTDIR  where the outputs go (default: the current directory; created);\n"
    "                       it may be the game's own directory\n"
    "  --palette FILE       the palette for every picture but GRF: JASC-PAL, GIMP .gpl,\n"
    "                       .act (768 or 772 bytes), raw 768 bytes or PNG\n"
    "                       (default: paleta1.pal of the current directory, else of the\n"
    "                       file's directory, else the VGA default palette)\n"
    "  --tiles              a DAT file as square tiles of its tile width\n"
    "  -j, --jobs N         export N files at once (default: the number of processors);\n"
    "                       the outputs are the same for every N\n"
    "  --force              replace PNGs that were edited since the export, or that no\n"
    "                       sidecar records\n"
    "  --dry-run            say what would be written, replaced, left unchanged or refused,\n"
    "                       and write nothing\n"
    "  --json               one JSON array of what was written on standard output\n"
    "  -q, --quiet          no line for the files exported, only the failures\n"
    "  -v, --verbose        also each PNG written, before its file's line\n"
    "  -h, --help           show this text\n"
    "\n"
    "Outputs are written to a temporary name and renamed. A PNG that export wrote and nobody\n"
    "changed since is replaced; one that was edited, or that no sidecar records, is refused\n"
    "(nothing of that file is written) unless --force. Nothing else in OUTDIR is touched, but\n"
    "for the unchanged PNGs of a previous export that this one no longer writes.\n"
    "Exit codes: 0 all exported, 1 usage error, 2 a file could not be read or decoded, 3 an\n"
    "output could not be written or was refused.\n",
    {{"output", 'o', true},
     {"palette", 0, true},
     {"tiles", 0, false},
     {"jobs", 'j', true},
     {"force", 0, false},
     {"dry-run", 0, false},
     {"json", 0, false}},
    RunExport,
};

}  // namespace toolkit
