// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx import: PNG (any colour type) and 8-bit BMP pictures, or a folder that export wrote,
// back into one file of the six kinds, the kind taken from the output's name by the loader's
// rules; or a whole export back into the game's directory (folder_import). The steps: the inputs
// and their count, each picture read within its kind's size and turned into indices by the index
// policy (kept where its palette agrees with the game's, mapped by colour where not), then the
// file encoded and written whole. Nothing is written unless every input fits.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "decoding/image_store.h"
#include "encoding/colour_map.h"
#include "encoding/encoders.h"
#include "machine/files.h"
#include "paths/paths.h"
#include "paths/utf8_text.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/file_identity.h"
#include "toolkit/folder_import.h"
#include "toolkit/import_steps.h"
#include "toolkit/index_policy.h"
#include "toolkit/input_file.h"
#include "toolkit/json_names.h"
#include "toolkit/palette_choice.h"
#include "toolkit/picture_read.h"
#include "toolkit/preview.h"
#include "toolkit/progress.h"
#include "toolkit/sidecar.h"
#include "toolkit/tab_owners.h"
#include "toolkit/whole_file.h"
#include "toolkit/workers.h"

namespace toolkit {

namespace {

using Json = nlohmann::ordered_json;
using encoding::Bytes;

// No sidecar that export writes comes near this: 4,096 tiles of a DAT at a few hundred bytes
// each.
constexpr uint64_t kMaxSidecarBytes = 4u << 20;

using Settings = ImportSettings;
using Failure = ImportFailure;

std::string Size(uint32_t w, uint32_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

std::string DirectoryOf(const std::string& path) {
  return paths::DirectoryOf(path);
}

std::string BaseName(const std::string& path) {
  return paths::NameOf(path);
}

// --lock: indices and ranges, comma-separated ("0-15,254").
bool ParseLock(const std::string& text, bool locked[256]) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t dash = item.find('-');
    long lo = 0, hi = 0;
    if (dash == std::string::npos) {
      if (!ParseCount(item, 0, 255, &lo)) return false;
      hi = lo;
    } else if (!ParseCount(item.substr(0, dash), 0, 255, &lo) ||
               !ParseCount(item.substr(dash + 1), 0, 255, &hi) || hi < lo) {
      return false;
    }
    for (long i = lo; i <= hi; ++i) locked[i] = true;
    start = end + 1;
  }
  return true;
}

// The most rows a DAT of tile width `t` holds: its height is 16-bit and the pool holds 1 MiB.
uint32_t MaxDatRows(uint32_t t) {
  return std::min<uint32_t>(65535, encoding::kPoolSize / t);
}

// What the kind needs of a picture of w x h, or "" when it fits. `last`: the last of the tiles
// of a DAT (which may be shorter); `empty`: a picture without pixels from a sidecar.
std::string ShapeNeed(const Settings& s, bool tiles, bool last, bool empty, uint32_t w,
                      uint32_t h) {
  switch (s.Kind) {
    case decoding::kKindScr:
      if (w != 320 || h != 200) return "an SCR needs 320 x 200";
      break;
    case decoding::kKindObr:
    case decoding::kKindGrf: {
      const bool fits = empty ? w <= 65535 && h <= 65535 && uint64_t{w} * h == 0
                              : w >= 1 && h >= 1 && uint64_t{w} * h <= encoding::kMaxRawPixels;
      if (!fits) {
        return std::string("a") + (s.Kind == decoding::kKindObr ? "n OBR" : " GRF") +
               " needs at least 1 x 1 and at most 65,535 pixels";
      }
      break;
    }
    case decoding::kKindSpk:
      if (w != 320 || h > encoding::kMaxSpkHeight) {
        return "an SPK needs 320 pixels wide and at most 3,276 rows";
      }
      break;
    case decoding::kKindPck:
      if (w != encoding::kPckWidth || h > encoding::kMaxPckHeight) {
        return "a PCK sprite needs 31 pixels wide and at most 33,825 rows";
      }
      break;
    case decoding::kKindDat: {
      const uint32_t t = s.TileWidth;
      if (!tiles) {
        if (w != t || (h < 1 && !empty) || h > MaxDatRows(t)) {
          return "this DAT needs " + std::to_string(t) + " pixels wide and 1 to " +
                 GroupedNumber(MaxDatRows(t)) + " rows";
        }
      } else if (w != t || h < 1 || h > t || (!last && h != t)) {
        return "a tile of this DAT needs " + Size(t, t) +
               (last ? " (the last one may be shorter)" : "");
      }
      break;
    }
  }
  return "";
}

}  // namespace

bool Importer::ReadSidecar(const std::string& sidecar_path, const std::string& shown) {
  input_files_.push_back(sidecar_path);
  std::string text, reason;
  if (!ReadBoundedFile(sidecar_path, kMaxSidecarBytes, "a sidecar", &text, &reason)) {
    return Fail(kExitInput, sidecar_path, reason);
  }
  Sidecar sidecar;
  if (!ParseSidecar(text, &sidecar, &reason)) return Fail(kExitInput, sidecar_path, reason);
  tiles_ = tiles_ || sidecar.Tiles;  // an exported tile folder stacks its tiles again
  if (sidecar_palette_.empty()) {
    sidecar_palette_ = sidecar.Palette;
    sidecar_directory_ = DirectoryOf(sidecar_path);
  }
  if (sidecar.Images.size() > MostPictures() && !CheckCount(sidecar.Images.size(), sidecar_path)) {
    return false;
  }
  std::vector<SidecarPicture> pictures;
  std::vector<SidecarProblem> problems;
  if (!ListSidecarPictures(sidecar_path, sidecar, &pictures, &problems)) {
    for (const SidecarProblem& p : problems) Fail(kExitInput, p.Name, p.Reason);
    return false;
  }
  if (pictures.empty()) {
    // An empty DAT exported as tiles has none; anything else lists at least one picture.
    if (s_.Kind != decoding::kKindDat || !sidecar.Tiles) {
      return Fail(kExitInput, sidecar_path, "lists no images");
    }
    entries_.push_back({"", shown, s_.TileWidth, 0, 0, true});
    tiles_ = false;
    return true;
  }
  std::vector<std::string> lost;
  for (const SidecarPicture& picture : pictures) {
    Entry entry;
    entry.TopOffset = picture.TopOffset;
    entry.Shown = shown + " image " + std::to_string(picture.Index);
    if (picture.Added) ++added_;
    if (!picture.Error.empty()) {
      // F563: a PCK entry that did not load when it was exported comes back as an empty sprite.
      if (s_.Kind != decoding::kKindPck) {
        return Fail(
            kExitInput, sidecar_path,
            "image " + std::to_string(picture.Index) + " was not exported (" + picture.Error + ")");
      }
      lost.push_back(std::to_string(picture.Index));
    }
    if (picture.Empty) {
      entry.Empty = true;
      const bool sprites = s_.Kind == decoding::kKindPck || s_.Kind == decoding::kKindSpk;
      entry.Width = s_.Kind == decoding::kKindPck   ? encoding::kPckWidth
                    : s_.Kind == decoding::kKindSpk ? encoding::kScreenWidth
                                                    : picture.Width;
      entry.Height = sprites ? 0 : picture.Height;
    } else {
      entry.Path = picture.Path;
      entry.Shown = picture.Path;
    }
    entries_.push_back(entry);
  }
  if (!lost.empty()) {
    std::string list;
    for (size_t i = 0; i < lost.size(); ++i) list += (i ? ", " : "") + lost[i];
    const bool one = lost.size() == 1;
    Note(sidecar_path, std::string(one ? "image " : "images ") + list + (one ? " was" : " were") +
                           " not exported (the sprite did not load) and " + (one ? "is" : "are") +
                           " written as an empty sprite");
  }
  return true;
}

bool Importer::ReadInput(const std::string& path) {
  const bool piped = path == kStandardInputName;
  const std::string trimmed = paths::TrimSeparators(path);
  struct stat st;
  if (!piped && stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return ReadSidecar(SidecarOfFolder(trimmed), path);
  }
  if (!piped && trimmed.size() > 5 && trimmed.compare(trimmed.size() - 5, 5, ".json") == 0) {
    return ReadSidecar(trimmed, path);
  }
  Entry entry;
  entry.Path = path;
  entry.Shown = piped ? "standard input" : path;
  entry.TopOffset = static_cast<uint8_t>(s_.TopOffset);
  entries_.push_back(entry);
  if (piped) return true;
  // The sidecar of the export the picture came from, if it lies beside it (F.png and F.json, or
  // F.d/NNN.png and F.json), names the palette the picture was written with.
  if (picture_sidecar_.empty()) {
    const bool png = trimmed.size() > 4 && trimmed.compare(trimmed.size() - 4, 4, ".png") == 0;
    const std::string beside = png ? trimmed.substr(0, trimmed.size() - 4) + ".json" : "";
    const std::string of_folder = SidecarOfFolder(DirectoryOf(trimmed));
    for (const std::string& candidate : {beside, of_folder}) {
      InputFile file;
      std::string reason;
      if (!candidate.empty() && file.Open(candidate, &reason)) {
        picture_sidecar_ = candidate;
        break;
      }
    }
  }
  return true;
}

// The most pictures the output's kind takes.
size_t Importer::MostPictures() const {
  if (s_.Kind == decoding::kKindPck) return encoding::kMaxPckSprites;
  if (s_.Kind == decoding::kKindDat && tiles_) {
    const uint32_t t = s_.TileWidth;
    return (MaxDatRows(t) + t - 1) / t;
  }
  return 1;
}

// F564: how many pictures, checked before any is read (a sidecar's count before its pictures are
// even looked for).
bool Importer::CheckCount(size_t n, const std::string& name) {
  const uint8_t kind = s_.Kind;
  if (kind == decoding::kKindPck && (n < 1 || n > MostPictures())) {
    return Fail(kExitInput, name, GroupedNumber(n) + " sprites given, a PCK holds 1 to 512");
  }
  if (kind == decoding::kKindDat && tiles_ && n > MostPictures()) {
    return Fail(
        kExitInput, name,
        GroupedNumber(n) + " tiles given, this DAT holds at most " + GroupedNumber(MostPictures()));
  }
  if (kind == decoding::kKindPck || (kind == decoding::kKindDat && tiles_)) return true;
  if (n != 1) {
    return Fail(kExitUsage, s_.Output,
                std::string(KindName(kind)) + " takes one picture, " + std::to_string(n) +
                    " given" + (kind == decoding::kKindDat ? " (several tiles need --tiles)" : ""),
                true);
  }
  return true;
}

bool Importer::ReadNamedPalette(const std::string& path) {
  PaletteChoice choice;
  std::string error;
  if (!ReadPaletteFile(path, &choice, &error)) return Fail(kExitInput, path, error);
  std::memcpy(palette_, choice.Rgb8, 768);
  palette_source_ = "file:" + path;
  has_palette_ = true;
  return true;
}

// F565: --palette FILE; the palette the sidecar names (relative to the sidecar, else as written;
// the sidecar read, or the one beside a picture given as a file);
// paleta1.pal in the current directory, then in the output's directory, each found as the viewer
// finds names (in any case of its letters).
bool Importer::FindPalette(const std::string& needed_by, bool required) {
  if (palette_searched_) return has_palette_ || !required;
  palette_searched_ = true;
  if (!s_.PaletteFile.empty()) return ReadNamedPalette(s_.PaletteFile);
  if (sidecar_palette_.empty() && !picture_sidecar_.empty()) {
    std::string text, reason;
    Sidecar sidecar;
    if (ReadBoundedFile(picture_sidecar_, kMaxSidecarBytes, "a sidecar", &text, &reason) &&
        ParseSidecar(text, &sidecar, &reason)) {
      sidecar_palette_ = sidecar.Palette;
      sidecar_directory_ = DirectoryOf(picture_sidecar_);
    }
  }
  const std::string named = sidecar_palette_;
  if (named == "vga-default") {
    VgaDefaultRgb8(palette_);
    palette_source_ = named;
    has_palette_ = true;
    return true;
  }
  if (named.rfind("file:", 0) == 0 && named.size() > 5) {
    const std::string path = named.substr(5);
    std::string candidates[2] = {
        paths::RootLength(path) > 0 ? path : paths::Join(sidecar_directory_, path), path};
    for (const std::string& candidate : candidates) {
      InputFile file;
      std::string reason;
      if (file.Open(candidate, &reason)) return ReadNamedPalette(candidate);
    }
  }
  for (const std::string& directory : {std::string("."), DirectoryOf(s_.Output)}) {
    const std::string found = FindDefaultPaletteIn(directory);
    if (!found.empty()) return ReadNamedPalette(found);
  }
  if (!required) return true;
  return Fail(kExitUsage, needed_by,
              "needs the game's palette to compare its colours with, and none was found (no "
              "paleta1.pal in the current directory or in " +
                  DirectoryOf(s_.Output) + "): give --palette FILE",
              false);
}

// One picture: read within its kind's size, checked, turned into indices; its pixels are then
// let go.
bool Importer::ImportPicture(size_t k) {
  const Entry& entry = entries_[k];
  const bool last = k + 1 == entries_.size();
  Indices result;
  std::string sha256;
  if (entry.Empty) {
    const std::string need = ShapeNeed(s_, tiles_, last, true, entry.Width, entry.Height);
    if (!need.empty()) {
      return Fail(kExitInput, entry.Shown, "is " + Size(entry.Width, entry.Height) + ", " + need);
    }
    result.Width = entry.Width;
    result.Height = entry.Height;
  } else {
    if (entry.Path != kStandardInputName) input_files_.push_back(entry.Path);
    Picture picture;
    std::string reason;
    const SizeCheck check = [&](uint32_t w, uint32_t h) -> std::string {
      const std::string need = ShapeNeed(s_, tiles_, last, false, w, h);
      return need.empty() ? need : "is " + Size(w, h) + ", " + need;
    };
    // A true-colour picture that is to be mapped without dithering onto a given palette maps
    // on several threads; they are made while it decodes. Its compressed size bounds how many
    // colours it can have (each new colour takes a few bytes), so that a picture of few colours
    // gets none.
    const bool threaded = !s_.Policy.Exact && s_.Policy.Diffusion == Dither::kNone &&
                          s_.Policy.Threads != 1 &&
                          !(s_.Kind == decoding::kKindGrf && s_.PaletteFile.empty());
    const TrueColourAhead ahead = [](uint32_t w, uint32_t h, uint64_t file_bytes) {
      const uint64_t pixels = uint64_t{w} * h;
      encoding::PrepareHelpers(
          static_cast<size_t>(file_bytes > 0 ? std::min(pixels, file_bytes / 2) : pixels));
    };
    if (!ReadPictureFile(entry.Path, check, &picture, &reason, threaded ? ahead : nullptr)) {
      return Fail(kExitInput, entry.Shown, reason);
    }
    if (Verbose() && !s_.Json) {
      PrintReport("%s: %s, %s\n", entry.Shown.c_str(), Size(picture.Width, picture.Height).c_str(),
                  picture.Indexed ? "indexed" : "true colour");
    }
    const uint8_t* palette = nullptr;
    bool own_palette = false;
    if (s_.Kind == decoding::kKindGrf && picture.Indexed) {
      // F566: a GRF keeps the picture's own palette, the PLTE in order, black after it.
      std::memcpy(grf_palette_, picture.Palette, 768);
      palette_source_ = "picture";
      palette = grf_palette_;
    } else if (s_.Kind == decoding::kKindGrf && s_.PaletteFile.empty() && !s_.Policy.Exact) {
      if (!encoding::MakeOwnPalette(picture.Pixels.data(), picture.Width, picture.Height,
                                    s_.Policy.Locked, grf_palette_, &reason)) {
        return Fail(kExitInput, entry.Shown, reason);
      }
      palette_source_ = "own";
      palette = grf_palette_;
      own_palette = true;
    } else {
      const bool required = !(picture.Indexed && s_.Policy.Exact);
      if (!FindPalette(entry.Shown, required)) return false;
      if (has_palette_) palette = palette_;
      if (s_.Kind == decoding::kKindGrf) std::memcpy(grf_palette_, palette_, 768);
    }
    // A picture mapped onto its own palette stays on one thread: making the palette takes most
    // of the time, and the mapping's share would not pay for the threads' time.
    IndexPolicy policy = s_.Policy;
    if (own_palette) policy.Threads = 1;
    if (!ToIndices(picture, palette, policy, &result.Pixels, &totals_, &reason)) {
      return Fail(kExitInput, entry.Shown, reason);
    }
    result.Width = picture.Width;
    result.Height = picture.Height;
    sha256 = picture.Sha256;
  }
  imported_.push_back({entry.Empty ? std::string() : entry.Path, sha256, result.Width,
                       result.Height, entry.TopOffset});
  if (s_.Kind == decoding::kKindPck) {
    // The records as they come: one that would start past what a TAB offset reaches ends the
    // import before more pictures are read.
    Bytes record;
    std::string reason;
    if (!encoding::EncodePckRecord({result.Height, entry.TopOffset, std::move(result.Pixels)},
                                   &record, &reason)) {
      return Fail(kExitInput, entry.Shown, reason);
    }
    records_.push_back(std::move(record));
    record_bytes_ += records_.back().size();
    return true;
  }
  pictures_.push_back(std::move(result));
  return true;
}

bool Importer::ImportPictures() {
  bool ok = true;
  uint64_t rows = 0;
  Progress progress("import", "pictures", entries_.size());
  for (size_t k = 0; k < entries_.size(); ++k) {
    const bool imported = ImportPicture(k);
    progress.Done(k + 1);
    if (!imported) {
      ok = false;
      // A palette that cannot be had fails every picture alike: once is enough.
      if (palette_searched_ && !has_palette_ && !failures_.empty() &&
          failures_.back().Code == kExitUsage) {
        return false;
      }
      continue;
    }
    if (s_.Kind == decoding::kKindPck && k + 1 < entries_.size() && record_bytes_ > 0xFFFF) {
      return Fail(kExitInput, s_.Output,
                  "sprite " + std::to_string(k + 1) + " would start at byte " +
                      GroupedNumber(record_bytes_) +
                      ", past the 65,536 bytes a TAB offset reaches");
    }
    if (s_.Kind == decoding::kKindDat && ok) {
      rows += pictures_.back().Height;
      if (rows > MaxDatRows(s_.TileWidth)) {
        return Fail(kExitInput, s_.Output,
                    "the tiles make " + GroupedNumber(rows) + " rows, this DAT holds at most " +
                        GroupedNumber(MaxDatRows(s_.TileWidth)));
      }
    }
  }
  return ok;
}

// F567: --max-error E refuses a mapping whose mean error is above E.
bool Importer::CheckError() {
  if (s_.MaxError < 0 || totals_.MeanError() <= s_.MaxError) return true;
  char text[200];
  std::snprintf(text, sizeof text,
                "the mean colour error %.2f is above --max-error %g (OKLab distance x 100); "
                "nothing written",
                totals_.MeanError(), s_.MaxError);
  return Fail(kExitMaxError, s_.Output, text);
}

bool Importer::Encode() {
  std::string reason;
  bool ok = true;
  encoding::Picture one;
  if (s_.Kind != decoding::kKindPck && s_.Kind != decoding::kKindDat && !pictures_.empty()) {
    one = {pictures_[0].Width, pictures_[0].Height, std::move(pictures_[0].Pixels)};
  }
  const encoding::Picture* first = &one;
  const bool empty = one.Pixels.empty();
  switch (s_.Kind) {
    case decoding::kKindScr:
      ok = encoding::EncodeScr(*first, &file_, &reason);
      break;
    case decoding::kKindObr:
      ok = empty ? encoding::EncodeEmptyObr(first->Width, first->Height, &file_, &reason)
                 : encoding::EncodeObr(*first, &file_, &reason);
      break;
    case decoding::kKindGrf:
      // An empty GRF has no picture to bring a palette: --palette FILE, else black.
      if (empty && !s_.PaletteFile.empty()) {
        if (!FindPalette(s_.Output, true)) return false;
        std::memcpy(grf_palette_, palette_, 768);
      }
      ok = empty ? encoding::EncodeEmptyGrf(first->Width, first->Height, grf_palette_, &file_,
                                            &reason)
                 : encoding::EncodeGrf(*first, grf_palette_, &file_, &reason);
      break;
    case decoding::kKindSpk:
      ok = encoding::EncodeSpk(*first, &file_, &reason);
      break;
    case decoding::kKindDat: {
      encoding::Picture strip{s_.TileWidth, 0, {}};
      for (const Indices& tile : pictures_) {
        strip.Height += tile.Height;
        strip.Pixels.insert(strip.Pixels.end(), tile.Pixels.begin(), tile.Pixels.end());
      }
      // F568: a DAT is its pixels, so an empty one is an empty file.
      if (strip.Height == 0) {
        file_.clear();
      } else {
        ok = encoding::EncodeDat(strip, s_.TileWidth, &file_, &reason);
      }
      break;
    }
    case decoding::kKindPck: {
      encoding::PckFiles files;
      ok = encoding::AssemblePck(records_, &files, &reason);
      file_ = std::move(files.Pck);
      tab_ = std::move(files.Tab);
      break;
    }
  }
  if (!ok) return Fail(kExitInput, s_.Output, reason);
  if (s_.Kind == decoding::kKindGrf) {
    // What a preview shows the indices with: the GRF's own palette.
    std::memcpy(palette_, grf_palette_, 768);
    has_palette_ = true;
  }
  return true;
}

// F551: the TAB beside a PCK, under the name the loader looks for: the output's name up to its
// first "." and then ".TAB" (".tab" when the name has lower-case letters and no upper-case ones).
// A file the loader would find under that name in another case is the one replaced.
std::string TabPathFor(const std::string& output) {
  const std::string directory = DirectoryOf(output);
  const std::string name = BaseName(output);
  const NameFacts facts = FactsOfName(name);
  const std::string formed = TabNameOf(facts.LoaderName);
  const Input input{output, directory, formed, kNotInCatalogue, {}};
  const std::string found = TabNameAsFound(input, formed);
  // Named as OUTPUT is: with no directory when OUTPUT has none.
  const std::string shown = paths::NameStart(output) == 0 ? std::string() : directory;
  struct stat st;
  if (stat(paths::Join(directory, found).c_str(), &st) == 0) return paths::Join(shown, found);
  bool lower = false, upper = false;
  for (char c : name)
    lower = lower || (c >= 'a' && c <= 'z'), upper = upper || (c >= 'A' && c <= 'Z');
  return paths::Join(shown, name.substr(0, name.find('.')) + (lower && !upper ? ".tab" : ".TAB"));
}

bool Importer::WritePreview() {
  // The palette the indices were made for; for indices taken as they are, the one the viewer
  // would show them with in the output's directory.
  uint8_t palette[768];
  if (has_palette_) {
    std::memcpy(palette, palette_, 768);
  } else {
    std::memcpy(palette, DefaultPalette(DirectoryOf(s_.Output)).Rgb8, 768);
  }
  // "-" is standard output; the loader then reads the result beside OUTPUT.
  const bool to_stdout = s_.Preview == kStandardOutputName;
  std::vector<uint8_t> png;
  std::string error;
  if (!PreviewPng(BaseName(s_.Output), file_, tab_, palette,
                  DirectoryOf(to_stdout ? s_.Output : s_.Preview), &png, &error)) {
    return Fail(kExitOutput, s_.Preview, error);
  }
  if (to_stdout) {
    if (!WriteStandardOutput(png.data(), png.size(), &error)) {
      return Fail(kExitOutput, "standard output", error);
    }
    return true;
  }
  for (const std::string& in : input_files_) {
    if (SameFile(in, s_.Preview)) {
      return Fail(kExitOutput, s_.Preview, "is the input " + in + " itself");
    }
  }
  if (!WriteWholeFile(s_.Preview, png.data(), png.size(), &error)) {
    return Fail(kExitOutput, s_.Preview, error);
  }
  return true;
}

bool Importer::Write() {
  if (!s_.Preview.empty()) return WritePreview();
  std::vector<std::string> outputs = {s_.Output};
  if (s_.Kind == decoding::kKindPck) {
    tab_path_ = TabPathFor(s_.Output);
    outputs.push_back(tab_path_);
    // F602: a TAB that another PCK reads is replaced only when the user names it.
    if (!s_.TabFile.empty() && !NamesTheTab(s_.TabFile, tab_path_)) {
      return Fail(kExitUsage, s_.TabFile,
                  "is not the TAB that the viewer reads for " + s_.Output + ", " + tab_path_);
    }
    const std::string other =
        s_.TabFile.empty() ? OtherPckOfTab(s_.Output, tab_path_) : std::string();
    if (!other.empty()) {
      // A folder import takes no --tab: the way is to import that one file by itself.
      std::string way = "name it with";
      if (s_.Folder) {
        way = "import ";
        way += s_.Output;
        way += " by itself with";
      }
      return Fail(kExitOutput, tab_path_,
                  "is the TAB of " + other + " as well, which would lose its sprites: " + way +
                      " --tab " + tab_path_ + " to replace it");
    }
  }
  // No input is ever written over, whatever name it goes by.
  for (const std::string& out : outputs) {
    struct stat st;
    if (stat(out.c_str(), &st) != 0) continue;
    if (out == s_.Output) existed_ = true;
    if (S_ISDIR(st.st_mode)) return Fail(kExitOutput, out, "is a directory");
    // F413: by identity, so that another name of an input is refused and an earlier output of
    // this import (no input) is replaced, on Windows too.
    for (const std::string& in : input_files_) {
      if (SameFile(in, out)) return Fail(kExitOutput, out, "is the input " + in + " itself");
    }
  }
  if (s_.DryRun) return true;
  std::string error, failed;
  // --backup: the files about to be replaced are kept as NAME~ (none when the write would be
  // refused anyway).
  if (s_.Backup) {
    for (const std::string& out : outputs) {
      if (!WhyNotReplaceable(out).empty()) break;
      if (!KeepBackup(out, &error)) return Fail(kExitOutput, out, error);
      if (out == s_.Output && existed_) backup_path_ = out + "~";
    }
  }
  if (s_.Kind == decoding::kKindPck) {
    if (!WriteWholeFilePair(s_.Output, file_.data(), file_.size(), tab_path_, tab_.data(),
                            tab_.size(), &failed, &error)) {
      return Fail(kExitOutput, failed, error);
    }
    return true;
  }
  if (!WriteWholeFile(s_.Output, file_.data(), file_.size(), &error)) {
    return Fail(kExitOutput, s_.Output, error);
  }
  return true;
}

Json Importer::ReportJson() const {
  Json report;
  PutName(report, "output", s_.Output);
  report["kind"] = KindName(s_.Kind);
  if (tab_path_.empty()) {
    report["tab"] = Json();
  } else {
    PutName(report, "tab", tab_path_);
  }
  report["pictures"] = entries_.size();
  report["added"] = added_;
  report["bytes"] = file_.size();
  report["mapped"] = totals_.Mapped;
  if (palette_source_.empty()) {
    report["palette"] = Json();
  } else {
    PutName(report, "palette", palette_source_);
  }
  report["entries_used"] = totals_.UsedCount();
  report["entries_differing"] = totals_.DifferingCount();
  report["pixels_mapped"] = totals_.Pixels;
  report["pixels_changed"] = totals_.Changed;
  report["pixels_recoloured"] = totals_.Recoloured;
  report["pixels_transparent"] = totals_.Transparent;
  report["mean_error"] = totals_.MeanError();
  report["largest_error"] = totals_.LargestError;
  Json notes = Json::array();
  for (const std::string& note : Notes()) notes.push_back(paths::ValidUtf8(note));
  report["notes"] = notes;
  report["dry_run"] = s_.DryRun;
  report["action"] = !s_.Preview.empty() ? "preview" : existed_ ? "replace" : "new";
  if (backup_path_.empty()) {
    report["backup"] = Json();
  } else {
    PutName(report, "backup", backup_path_);
  }
  if (s_.Preview.empty()) {
    report["preview"] = Json();
  } else {
    PutName(report, "preview", s_.Preview);
  }
  return report;
}

std::string Importer::ReportLine() const {
  const size_t pictures = entries_.size();
  const int used = totals_.UsedCount(), differing = totals_.DifferingCount();
  // What the dry run would do, or where the preview went, before what the file is.
  const std::string what = !s_.Preview.empty() ? "preview " + s_.Preview + " of "
                           : !s_.DryRun        ? std::string()
                           : existed_          ? "would be replaced with "
                                               : "would be written as ";
  std::string line = s_.Output + ": " + what + KindName(s_.Kind) + ", " +
                     GroupedNumber(file_.size()) + " bytes from " + std::to_string(pictures) +
                     (pictures == 1 ? " picture" : " pictures");
  if (added_ > 0) line += " (" + std::to_string(added_) + " added)";
  if (!tab_path_.empty()) line += ", TAB " + tab_path_;
  const bool figures = totals_.Mapped || totals_.Changed > 0;
  char error[96];
  std::snprintf(error, sizeof error, "mean error %.2f, largest %.2f (OKLab distance x 100)",
                totals_.MeanError(), totals_.LargestError);
  const std::string of_pixels =
      GroupedNumber(totals_.Changed) + " of " + GroupedNumber(totals_.Pixels) + " pixels";
  if (s_.Policy.Exact) {
    line += "; indices taken exactly";
  } else if (used > 0 && !figures) {
    line += "; indices taken exactly, every used entry as in the palette";
  } else if (used > 0) {
    line += "; " + std::to_string(differing) + " of " + std::to_string(used) +
            " used entries differ from the palette: " + of_pixels + " changed, " +
            GroupedNumber(totals_.Recoloured) + " of them in colour, " + error;
  } else if (figures) {
    line += "; " + of_pixels + " changed colour, " + error;
  } else {
    line += "; indices taken exactly (no pixels)";
  }
  if (!backup_path_.empty()) line += "; the old one kept as " + backup_path_;
  return line;
}

std::vector<std::string> Importer::Notes() const {
  std::vector<std::string> notes = notes_;
  const int differing = totals_.DifferingCount();
  if (s_.Policy.Exact && differing > 0) {
    notes.push_back(s_.Output + ": note: " + std::to_string(differing) + " of the " +
                    std::to_string(totals_.UsedCount()) +
                    " palette entries the pictures use differ from the palette (" +
                    palette_source_ + "); --exact keeps their indices as stored");
  }
  return notes;
}

void Importer::Report() {
  for (const std::string& note : Notes())
    PrintFailure(note.substr(0, note.find(": note: ")), note.substr(note.find(": note: ") + 2));
  if (s_.Json) {
    PrintJsonDocument(JsonText(ReportJson(), 2));
    return;
  }
  // A preview on standard output is all that goes there.
  if (Quiet() || s_.Preview == kStandardOutputName) return;
  PrintReport("%s\n", ReportLine().c_str());
}

std::vector<ImportedPicture> Importer::Pictures() const {
  return imported_;
}

bool Importer::Prepare(const std::vector<std::string>& inputs) {
  machine::StartFiles();
  bool ok = true;
  for (const std::string& path : inputs) ok = ReadInput(path) && ok;
  return ok && CheckCount(entries_.size(), s_.Output) && ImportPictures() && CheckError() &&
         Encode();
}

int Importer::Run(const std::vector<std::string>& inputs) {
  const bool ok = Prepare(inputs) && Write();
  int code = kExitOk;
  for (const Failure& f : failures_) {
    if (f.Usage) return UsageError(&kImportCommand, f.Name + ": " + f.Reason);
  }
  for (const Failure& f : failures_) {
    PrintFailure(f.Name, f.Reason);
    code = WorseExit(code, f.Code);
  }
  if (ok) Report();
  return code;
}

bool SettingsForOutput(const Arguments& a, const std::string& output, bool folder, Settings* out,
                       std::string* usage) {
  const auto Usage = [usage](const std::string& reason) {
    *usage = reason;
    return false;
  };
  Settings& s = *out;
  s = Settings();
  s.Output = output;
  s.Folder = folder;
  const NameFacts facts = FactsOfName(BaseName(s.Output));
  if (facts.TooLong) {
    return Usage(s.Output +
                 ": the name has more than 12 characters; the "
                 "viewer cuts it to \"" +
                 facts.LoaderName + "\" and would not find the file");
  }
  if (facts.Kind == decoding::kKindNone) {
    return Usage(s.Output +
                 ": none of the six kinds takes this name (it holds none of .SPK "
                 ".PCK .SCR .GRF .DAT .OBR)");
  }
  s.Kind = facts.Kind;
  s.TileWidth = facts.TileWidth;
  s.Policy.Exact = a.Has("exact");
  s.Policy.Threads = 0;
  s.Policy.Pck = s.Kind == decoding::kKindPck;
  s.Policy.Spk = s.Kind == decoding::kKindPck || s.Kind == decoding::kKindSpk;
  s.Tiles = a.Has("tiles");
  s.Json = a.Has("json");
  if (s.Policy.Exact && a.Has("remap")) return Usage("--exact and --remap exclude each other");
  if (s.Tiles && s.Kind != decoding::kKindDat) {
    return Usage("--tiles is for a DAT output");
  }
  if (a.Has("match")) {
    const std::string m = a.Value("match");
    if (m == "oklab")
      s.Policy.Match = Metric::kOklab;
    else if (m == "rgb")
      s.Policy.Match = Metric::kRgb;
    else
      return Usage("--match takes oklab or rgb, not '" + m + "'");
  }
  if (a.Has("dither")) {
    const std::string d = a.Value("dither");
    if (d == "none")
      s.Policy.Diffusion = Dither::kNone;
    else if (d == "floyd-steinberg")
      s.Policy.Diffusion = Dither::kFloydSteinberg;
    else if (d == "ordered")
      s.Policy.Diffusion = Dither::kOrdered;
    else if (d == "bayer")
      s.Policy.Diffusion = Dither::kBayer;
    else {
      return Usage("--dither takes none, floyd-steinberg, ordered or bayer, not '" + d + "'");
    }
  }
  if (a.Has("lock") && !ParseLock(a.Value("lock"), s.Policy.Locked)) {
    return Usage(
        "--lock takes indices and ranges 0 to 255 such as "
        "0-15,254, not '" +
        a.Value("lock") + "'");
  }
  // The indices a kind cannot produce from colour: its transparency, and 254 in a PCK.
  if (s.Kind == decoding::kKindSpk || s.Kind == decoding::kKindPck) {
    s.Policy.Locked[255] = true;
    s.Policy.TransparentIndex = encoding::kTransparent;
  }
  if (s.Kind == decoding::kKindPck) s.Policy.Locked[254] = true;
  if (a.Has("background")) {
    long v = 0;
    if (!ParseCount(a.Value("background"), 0, 255, &v)) {
      return Usage("--background takes an index from 0 to 255");
    }
    if (s.Kind == decoding::kKindSpk || s.Kind == decoding::kKindPck) {
      // A folder's SPK and PCK files keep 255 as their transparency.
      if (!folder) {
        return Usage(
            "--background is for the kinds without transparency; in SPK and PCK alpha below 128 "
            "is index 255");
      }
    } else {
      s.Policy.TransparentIndex = static_cast<int>(v);
    }
  }
  if (a.Has("top-offset")) {
    if (s.Kind != decoding::kKindPck) return Usage("--top-offset is for a PCK output");
    if (!ParseCount(a.Value("top-offset"), 0, 255, &s.TopOffset)) {
      return Usage("--top-offset takes a number of rows from 0 to 255");
    }
  }
  if (a.Has("tab")) {
    if (s.Kind != decoding::kKindPck) return Usage("--tab is for a PCK output");
    s.TabFile = a.Value("tab");
    if (s.TabFile.empty()) return Usage("--tab needs a FILE");
  }
  if (a.Has("palette")) {
    s.PaletteFile = a.Value("palette");
    if (s.PaletteFile.empty()) return Usage("--palette needs a FILE");
  }
  if (a.Has("max-error")) {
    const std::string text = a.Value("max-error");
    char* end = nullptr;
    const double e = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(e >= 0) || e > 1000) {
      return Usage("--max-error takes a mean colour error from 0 to 1000, not '" + text + "'");
    }
    s.MaxError = e;
  }
  s.DryRun = a.Has("dry-run");
  s.Backup = a.Has("backup");
  if (a.Has("preview")) {
    s.Preview = a.Value("preview");
    if (s.Preview.empty()) return Usage("--preview needs a FILE.png");
    if (s.DryRun || s.Backup) return Usage("--preview writes no OUTPUT: no --dry-run or --backup");
    if (s.Preview == kStandardOutputName && s.Json) {
      return Usage("--preview - and --json would both write standard output");
    }
  }
  return true;
}

namespace {

int RunImport(const Arguments& a) {
  if (!a.Has("output") || a.Value("output").empty()) {
    return UsageError(&kImportCommand, "no OUTPUT given (-o OUTPUT)");
  }
  if (a.Operands.empty()) return UsageError(&kImportCommand, "no INPUT given");
  if (std::count(a.Operands.begin(), a.Operands.end(), std::string(kStandardInputName)) > 1) {
    return UsageError(&kImportCommand, "standard input (-) can be read only once");
  }
  const std::string output = a.Value("output");
  struct stat st;
  // A bare drive (C:) is that drive's current directory, which stat finds as C:.
  if (stat(paths::AsDirectory(output).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder import: OUTPUT is the game's directory.
    for (const char* option : {"tiles", "top-offset", "tab", "preview"}) {
      if (a.Has(option)) {
        return UsageError(&kImportCommand, std::string("--") + option +
                                               " is for the import of one file, not of a folder "
                                               "into the directory " +
                                               output);
      }
    }
    FolderImportSettings folder;
    folder.GameDir = output;
    folder.GameDir = paths::TrimSeparators(output);
    folder.Options = a;
    long jobs = ProcessorCount();
    if (a.Has("jobs") && !ParseCount(a.Value("jobs"), 1, 1024, &jobs)) {
      return UsageError(&kImportCommand,
                        "-j needs a number of jobs from 1 to 1024, not '" + a.Value("jobs") + "'");
    }
    folder.Jobs = static_cast<int>(jobs);
    folder.Force = a.Has("force");
    folder.DryRun = a.Has("dry-run");
    folder.Backup = a.Has("backup");
    folder.Json = a.Has("json");
    // The options that every file shares are checked once, against a file of no kind's quirks.
    ImportSettings check;
    std::string usage;
    if (!SettingsForOutput(a, paths::Join(output, "CHECK.SCR"), true, &check, &usage)) {
      return UsageError(&kImportCommand, usage);
    }
    return RunFolderImport(folder, a.Operands);
  }
  if (paths::NameStart(output) == output.size()) {
    // Only a directory's name ends in a separator: a GAMEDIR that is not there.
    PrintFailure(output, "no such directory (the GAMEDIR of a folder import must exist)");
    return kExitOutput;
  }
  for (const char* option : {"jobs", "force"}) {
    if (a.Has(option)) {
      return UsageError(&kImportCommand, std::string("--") + option +
                                             " is for a folder import (OUTPUT a directory)");
    }
  }
  Settings s;
  std::string usage;
  if (!SettingsForOutput(a, output, false, &s, &usage)) return UsageError(&kImportCommand, usage);
  Importer importer(s);
  return importer.Run(a.Operands);
}

}  // namespace

const Command kImportCommand = {
    "import",
    "import [OPTION]... -o OUTPUT|GAMEDIR INPUT...",
    "pictures back into a graphics file; a whole export back into the game",
    "Writes OUTPUT, of the kind the viewer reads its name as (special names included), from\n"
    "PNG pictures of any colour type and depth, 8-bit BMPs, or a folder (or sidecar .json)\n"
    "that dosgfx export wrote. An indexed picture keeps each index whose colour is the\n"
    "palette's colour at that index; the pixels of any other index it uses are mapped by\n"
    "colour (the same colour at another index, else the nearest). A true-colour picture is\n"
    "mapped onto the palette. Shapes: SCR 320 x 200; OBR and GRF 1 to 65,535 pixels; DAT its\n"
    "tile width wide, or with --tiles square tiles stacked in order; SPK 320 wide; PCK one\n"
    "picture 31 wide per sprite (or an exported folder), and its TAB beside it.\n"
    "\n"
    "With -o GAMEDIR, an existing directory, every sidecar of the EXPORTDIRs (or every sidecar\n"
    "named) is imported into GAMEDIR under its source name: a file whose PNGs are all as\n"
    "exported is left untouched (unchanged); one whose game file changed since the export while\n"
    "its PNGs changed too is refused unless --force; afterwards the sidecar records the PNGs and\n"
    "the game file as they now are.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUTPUT     the file to write (replaced whole; never an input), or GAMEDIR\n"
    "      --exact             keep every index as stored (a note says how many used entries\n"
    "                          differ from the palette); true colour only where it is exactly\n"
    "                          a palette colour\n"
    "      --remap             what an indexed picture gets without --exact (kept for scripts)\n"
    "      --palette FILE      the game's palette: JASC-PAL, GIMP .gpl, .act, raw 768 bytes or\n"
    "                          PNG; default the one the sidecar names, else paleta1.pal in the\n"
    "                          current directory, else in OUTPUT's directory; a GRF keeps an\n"
    "                          indexed picture's own palette, and from true colour without\n"
    "                          --palette gets one made for it\n"
    "      --match oklab|rgb   nearest colour in OKLab (default) or by sRGB components\n"
    "      --dither none|floyd-steinberg|ordered|bayer   (default none)\n"
    "      --lock LIST         indices that mapping never produces, e.g. 0-15,254 (PCK: 254\n"
    "                          and 255 always, SPK: 255)\n"
    "      --background INDEX  the index of transparent pixels (alpha below 128) in SCR, OBR,\n"
    "                          GRF and DAT; in SPK and PCK they are 255\n"
    "      --max-error E       write nothing when the mean colour error (OKLab distance x 100)\n"
    "                          is above E; exit code 4\n"
    "      --tiles             DAT: the INPUTs are square tiles, stacked in the order given\n"
    "      --top-offset N      PCK: the top offset of each picture given (default 0)\n"
    "      --tab FILE          PCK: the TAB, named to replace it although another PCK of the\n"
    "                          directory reads it too (it must be the TAB the viewer reads)\n"
    "      --dry-run           say what would be written, replaced, left unchanged or\n"
    "                          refused, and write nothing\n"
    "      --backup            keep a replaced game file (and TAB) as NAME~\n"
    "      --preview FILE.png  write what the viewer would show of the result (an indexed\n"
    "                          PNG with the target palette) instead of OUTPUT; - for\n"
    "                          standard output\n"
    "  -j, --jobs N            GAMEDIR: import N files at once (default: the number of\n"
    "                          processors)\n"
    "      --force             GAMEDIR: import a file whose game file changed since the\n"
    "                          export over it\n"
    "      --json              the report as one JSON object (GAMEDIR: an array, one object\n"
    "                          per file)\n"
    "  -q, --quiet             no report line, only the failures\n"
    "  -v, --verbose           also a line for each picture read: its size and colours\n"
    "  -h, --help              show this text\n"
    "\n"
    "An INPUT of - is read from standard input (a PNG).\n"
    "\n"
    "Exit codes: 0 written (or unchanged), 1 usage error (or no palette found), 2 an input could\n"
    "not be read or does not fit (nothing is written for it), 3 an output could not be written\n"
    "or was refused, 4 the mean colour error is above --max-error (nothing is written).\n",
    {{"output", 'o', true},
     {"exact", 0, false},
     {"remap", 0, false},
     {"palette", 0, true},
     {"match", 0, true},
     {"dither", 0, true},
     {"lock", 0, true},
     {"background", 0, true},
     {"max-error", 0, true},
     {"tiles", 0, false},
     {"top-offset", 0, true},
     {"tab", 0, true},
     {"jobs", 'j', true},
     {"force", 0, false},
     {"dry-run", 0, false},
     {"backup", 0, false},
     {"preview", 0, true},
     {"json", 0, false}},
    RunImport,
};

}  // namespace toolkit
