// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx import: PNG (any colour type) and 8-bit BMP pictures, or a folder that export wrote,
// back into one file of the six kinds, the kind taken from the output's name by the loader's
// rules. Indexed pictures keep their indices; true colour is mapped onto a palette. Nothing is
// written unless every input fits; the output (and a PCK's TAB) is written whole.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "converter/bmp_reader.h"
#include "decoding/image_store.h"
#include "encoding/colour_map.h"
#include "encoding/encoders.h"
#include "machine/files.h"
#include "png/png_read.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/palette_choice.h"
#include "toolkit/sidecar.h"
#include "toolkit/whole_file.h"

namespace toolkit {

namespace {

using Json = nlohmann::ordered_json;
using encoding::Bytes;

// One picture to import, as read: indices with the picture's own palette, or RGBA.
struct Source {
  std::string Name;  // the file as the user sees it, for messages
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool Indexed = false;
  Bytes Pixels;  // indices, or RGBA
  uint16_t PaletteCount = 0;
  uint8_t Palette[768] = {};  // the PLTE / colour table as stored, black after PaletteCount
  uint8_t TopOffset = 0;      // PCK
};

// "pixel (X, Y) and N more": the first of `count` pixels that a rule refuses, for its message.
std::string FirstPixels(const Source& src, size_t first, size_t count) {
  return "pixel (" + std::to_string(first % src.Width) + ", " + std::to_string(first / src.Width) +
         ") and " + GroupedNumber(count - 1) + " more";
}

struct Settings {
  std::string Output;
  uint8_t Kind = 0;
  uint16_t TileWidth = 0;
  bool Exact = false;
  bool Remap = false;
  bool Tiles = false;
  bool Json = false;
  encoding::MapOptions Map;
  int Background = -1;
  long TopOffset = 0;
  std::string PaletteFile;
};

struct Failure {
  int Code;
  std::string Name;
  std::string Reason;
};

std::string Size(uint32_t w, uint32_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadWhole(const std::string& path, std::string* bytes, std::string* reason) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *reason = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    *reason = "cannot be read";
    return false;
  }
  *bytes = all.str();
  return true;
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

class Importer {
 public:
  explicit Importer(const Settings& settings) : s_(settings), tiles_(settings.Tiles) {}
  int Run(const std::vector<std::string>& inputs);

 private:
  bool Fail(int code, const std::string& name, const std::string& reason) {
    failures_.push_back({code, name, reason});
    return false;
  }
  bool ReadInput(const std::string& path);
  bool ReadPicture(const std::string& path, const std::string& shown, Source* out);
  bool ReadFolder(const std::string& sidecar_path, const std::string& shown);
  bool CheckShapes();
  bool TargetPalette(uint8_t palette[768]);
  bool ToIndices(Source& source, const uint8_t palette[768], Bytes* indices);
  bool Encode();
  bool Write();
  void Report();

  const Settings& s_;
  std::vector<Source> sources_;
  std::vector<std::string> input_files_;  // every file read, for the identity check
  std::vector<Failure> failures_;
  std::vector<Bytes> indices_;  // per source
  uint8_t grf_palette_[768] = {};
  encoding::MapReport totals_;
  double error_sum_ = 0;
  bool mapped_ = false;
  std::string palette_source_;
  Bytes file_;
  Bytes tab_;
  std::string tab_path_;
  bool tiles_ = false;  // the inputs are DAT tiles (--tiles, or a sidecar of tiles)
};

bool Importer::ReadPicture(const std::string& path, const std::string& shown, Source* out) {
  out->Name = shown;
  input_files_.push_back(path);
  std::string bytes, reason;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Fail(kExitInput, shown, "is a directory without a sidecar " + path + ".json");
  }
  if (!ReadWhole(path, &bytes, &reason)) return Fail(kExitInput, shown, reason);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    // 8-bit BMP through the converter's reader.
    static std::unique_ptr<converter::BmpImage> bmp(new converter::BmpImage());
    std::vector<uint8_t> picture(converter::kMaxPixels);
    if (!converter::ReadBmpFile(path, *bmp, picture.data())) {
      return Fail(kExitInput, shown, bmp->Reason);
    }
    out->Width = bmp->ImageWidth;
    out->Height = bmp->ImageHeight;
    out->Indexed = true;
    out->Pixels.assign(picture.begin(), picture.begin() + size_t{out->Width} * out->Height);
    out->PaletteCount = bmp->ColourCount;
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) out->Palette[3 * i + c] = bmp->ColourTable[i][c];
    }
    return true;
  }
  png::ReadPicture picture;
  if (!png::ReadPng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &picture,
                    &reason)) {
    if (reason == "not a PNG file") reason = "neither a PNG nor a BMP file";
    return Fail(kExitInput, shown, reason);
  }
  out->Width = picture.Width;
  out->Height = picture.Height;
  out->Indexed = picture.Indexed;
  if (picture.Indexed) {
    out->PaletteCount = picture.PaletteCount;
    for (int i = 0; i < picture.PaletteCount; ++i) {
      for (int c = 0; c < 3; ++c) out->Palette[3 * i + c] = picture.Palette[i][c];
    }
    // Mapping an indexed picture goes through its colours and tRNS.
    if (s_.Remap)
      out->Pixels = png::ToRgba(picture), out->Indexed = false;
    else
      out->Pixels = std::move(picture.Pixels);
  } else {
    out->Pixels = std::move(picture.Pixels);
  }
  return true;
}

bool Importer::ReadFolder(const std::string& sidecar_path, const std::string& shown) {
  input_files_.push_back(sidecar_path);
  std::string text, reason;
  if (!ReadWhole(sidecar_path, &text, &reason)) return Fail(kExitInput, sidecar_path, reason);
  Sidecar sidecar;
  if (!ParseSidecar(text, &sidecar, &reason)) return Fail(kExitInput, sidecar_path, reason);
  const std::string directory = DirectoryOf(sidecar_path);
  tiles_ = tiles_ || sidecar.Tiles;  // an exported tile folder stacks its tiles again
  bool ok = true;
  for (const SidecarImage& image : sidecar.Images) {
    Source source;
    source.TopOffset = image.TopOffset;
    if (image.Empty) {
      source.Name = shown + " image " + std::to_string(image.Index);
      source.Width = s_.Kind == decoding::kKindPck   ? encoding::kPckWidth
                     : s_.Kind == decoding::kKindSpk ? encoding::kScreenWidth
                                                     : image.Width;
      source.Height = 0;
      source.Indexed = true;
    } else if (!ReadPicture(directory + "/" + image.File, directory + "/" + image.File, &source)) {
      ok = false;
      continue;
    }
    sources_.push_back(std::move(source));
  }
  if (ok && sidecar.Images.empty()) return Fail(kExitInput, sidecar_path, "lists no images");
  return ok;
}

bool Importer::ReadInput(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat st;
  if (stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return ReadFolder(trimmed + ".json", path);
  }
  if (trimmed.size() > 5 && trimmed.compare(trimmed.size() - 5, 5, ".json") == 0) {
    return ReadFolder(trimmed, path);
  }
  Source source;
  source.TopOffset = static_cast<uint8_t>(s_.TopOffset);
  if (!ReadPicture(path, path, &source)) return false;
  sources_.push_back(std::move(source));
  return true;
}

bool Importer::CheckShapes() {
  const uint8_t kind = s_.Kind;
  const bool many = kind == decoding::kKindPck || (kind == decoding::kKindDat && tiles_);
  if (!many && sources_.size() != 1) {
    return Fail(kExitUsage, s_.Output,
                std::string(KindName(kind)) + " takes one picture, " +
                    std::to_string(sources_.size()) + " given" +
                    (kind == decoding::kKindDat ? " (several tiles need --tiles)" : ""));
  }
  bool ok = true;
  for (size_t k = 0; k < sources_.size(); ++k) {
    const Source& src = sources_[k];
    const uint32_t w = src.Width, h = src.Height;
    const std::string has = "is " + Size(w, h) + ", ";
    std::string need;
    switch (kind) {
      case decoding::kKindScr:
        if (w != 320 || h != 200) need = "an SCR needs 320 x 200";
        break;
      case decoding::kKindObr:
      case decoding::kKindGrf:
        if (w < 1 || h < 1 || uint64_t{w} * h > encoding::kMaxRawPixels) {
          need = std::string("a") + (kind == decoding::kKindObr ? "n OBR" : " GRF") +
                 " needs at least 1 x 1 and at most 65,535 pixels";
        }
        break;
      case decoding::kKindSpk:
        if (w != 320 || h > encoding::kMaxSpkHeight) {
          need = "an SPK needs 320 pixels wide and at most 3,276 rows";
        }
        break;
      case decoding::kKindPck:
        if (w != encoding::kPckWidth || h > encoding::kMaxPckHeight) {
          need = "a PCK sprite needs 31 pixels wide and at most 33,825 rows";
        }
        break;
      case decoding::kKindDat: {
        const uint32_t t = s_.TileWidth;
        if (!tiles_) {
          const uint32_t max_rows = std::min<uint32_t>(65535, encoding::kPoolSize / t);
          if (w != t || h < 1 || h > max_rows) {
            need = "this DAT needs " + std::to_string(t) + " pixels wide and 1 to " +
                   GroupedNumber(max_rows) + " rows";
          }
        } else {
          const bool last = k + 1 == sources_.size();
          if (w != t || h < 1 || h > t || (!last && h != t)) {
            need = "a tile of this DAT needs " + Size(t, t) +
                   (last ? " (the last one may be shorter)" : "");
          }
        }
        break;
      }
    }
    if (!need.empty()) ok = Fail(kExitInput, src.Name, has + need);
  }
  if (!ok) return false;
  if (kind == decoding::kKindPck && (sources_.empty() || sources_.size() > 512)) {
    return Fail(kExitInput, s_.Output,
                std::to_string(sources_.size()) + " sprites given, a PCK holds 1 to 512");
  }
  if (kind == decoding::kKindDat && tiles_) {
    uint64_t rows = 0;
    for (const Source& src : sources_) rows += src.Height;
    const uint32_t max_rows = std::min<uint32_t>(65535, encoding::kPoolSize / s_.TileWidth);
    if (rows > max_rows) {
      return Fail(kExitInput, s_.Output,
                  "the tiles make " + GroupedNumber(rows) + " rows, this DAT holds at most " +
                      GroupedNumber(max_rows));
    }
  }
  return true;
}

// The palette true colour is mapped onto: --palette FILE, else paleta1.pal in the current
// directory; its 8-bit values, as export writes them into the PLTE (F552).
bool Importer::TargetPalette(uint8_t palette[768]) {
  std::string path = s_.PaletteFile;
  if (path.empty()) {
    struct stat st;
    if (stat("paleta1.pal", &st) != 0) {
      return Fail(kExitUsage, s_.Output,
                  "a true-colour picture needs a palette to map onto: give --palette FILE (there "
                  "is no paleta1.pal in the current directory)");
    }
    path = "paleta1.pal";
  }
  PaletteChoice choice;
  std::string error;
  if (!ReadPaletteFile(path, &choice, &error)) return Fail(kExitInput, path, error);
  std::memcpy(palette, choice.Rgb8, 768);
  palette_source_ = "file:" + path;
  return true;
}

bool Importer::ToIndices(Source& src, const uint8_t palette[768], Bytes* indices) {
  const size_t n = size_t{src.Width} * src.Height;
  const bool transparent_kind = s_.Kind == decoding::kKindSpk || s_.Kind == decoding::kKindPck;
  if (src.Indexed) {
    // Exact: the indices as stored. PCK cannot store 254.
    *indices = std::move(src.Pixels);
    if (s_.Kind == decoding::kKindPck) {
      size_t count = 0, first = 0;
      for (size_t i = 0; i < n; ++i) {
        if ((*indices)[i] == encoding::kPckUnstorable && count++ == 0) first = i;
      }
      if (count) {
        return Fail(kExitInput, src.Name,
                    FirstPixels(src, first, count) +
                        " have index 254, which a PCK cannot store (255 is its "
                        "transparency)");
      }
    }
    return true;
  }
  if (s_.Exact) {
    // True colour taken exactly: every colour must be one of the palette's (the lowest index of
    // equal entries); transparent pixels as in mapping.
    std::vector<int> lookup;
    size_t count = 0, first = 0;
    indices->assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = &src.Pixels[4 * i];
      if (p[3] < 128 && (transparent_kind || s_.Background >= 0)) {
        (*indices)[i] = static_cast<uint8_t>(transparent_kind ? 255 : s_.Background);
        continue;
      }
      int found = -1;
      for (int k = 0; k < 256 && found < 0; ++k) {
        if (!s_.Map.Locked[k] && palette[3 * k] == p[0] && palette[3 * k + 1] == p[1] &&
            palette[3 * k + 2] == p[2] && p[3] >= 128) {
          found = k;
        }
      }
      if (found < 0) {
        if (count++ == 0) first = i;
        continue;
      }
      (*indices)[i] = static_cast<uint8_t>(found);
    }
    if (count) {
      return Fail(kExitInput, src.Name,
                  FirstPixels(src, first, count) +
                      " have no colour of the palette (or one that is locked), and --exact "
                      "maps nothing");
    }
    return true;
  }
  encoding::MapOptions options = s_.Map;
  options.TransparentIndex = transparent_kind ? 255 : s_.Background;
  encoding::MapReport report;
  std::string reason;
  if (!encoding::MapToPalette(src.Pixels.data(), src.Width, src.Height, palette, options, indices,
                              &report, &reason)) {
    return Fail(kExitInput, src.Name, reason);
  }
  mapped_ = true;
  totals_.Pixels += report.Pixels;
  totals_.Changed += report.Changed;
  totals_.Transparent += report.Transparent;
  error_sum_ += report.MeanError * double(report.Pixels);
  totals_.LargestError = std::max(totals_.LargestError, report.LargestError);
  return true;
}

bool Importer::Encode() {
  const uint8_t kind = s_.Kind;
  bool needs_map = false;
  for (const Source& src : sources_) needs_map = needs_map || (!src.Indexed && src.Height > 0);
  uint8_t palette[768] = {};
  if (kind == decoding::kKindGrf) {
    const Source& src = sources_[0];
    if (src.Indexed) {
      std::memcpy(grf_palette_, src.Palette, 768);  // the PLTE in order, black after it
      palette_source_ = "picture";
    } else if (!s_.PaletteFile.empty() || s_.Exact) {
      if (!TargetPalette(grf_palette_)) return false;
    } else {
      std::string reason;
      if (!encoding::MakeOwnPalette(src.Pixels.data(), src.Width, src.Height, s_.Map.Locked,
                                    grf_palette_, &reason)) {
        return Fail(kExitInput, src.Name, reason);
      }
      palette_source_ = "own";
    }
    std::memcpy(palette, grf_palette_, 768);
  } else if (needs_map && !TargetPalette(palette)) {
    return false;
  }
  bool ok = true;
  indices_.resize(sources_.size());
  for (size_t k = 0; k < sources_.size(); ++k) {
    if (!ToIndices(sources_[k], palette, &indices_[k])) ok = false;
  }
  if (!ok) return false;

  std::string reason;
  auto picture = [&](size_t k) {
    return encoding::Picture{sources_[k].Width, sources_[k].Height, indices_[k]};
  };
  switch (kind) {
    case decoding::kKindScr:
      ok = encoding::EncodeScr(picture(0), &file_, &reason);
      break;
    case decoding::kKindObr:
      ok = encoding::EncodeObr(picture(0), &file_, &reason);
      break;
    case decoding::kKindGrf:
      ok = encoding::EncodeGrf(picture(0), grf_palette_, &file_, &reason);
      break;
    case decoding::kKindSpk:
      ok = encoding::EncodeSpk(picture(0), &file_, &reason);
      break;
    case decoding::kKindDat: {
      encoding::Picture strip{s_.TileWidth, 0, {}};
      for (size_t k = 0; k < sources_.size(); ++k) {
        strip.Height += sources_[k].Height;
        strip.Pixels.insert(strip.Pixels.end(), indices_[k].begin(), indices_[k].end());
      }
      ok = encoding::EncodeDat(strip, s_.TileWidth, &file_, &reason);
      break;
    }
    case decoding::kKindPck: {
      std::vector<encoding::PckSprite> sprites(sources_.size());
      for (size_t k = 0; k < sources_.size(); ++k) {
        sprites[k] = {sources_[k].Height, sources_[k].TopOffset, std::move(indices_[k])};
      }
      encoding::PckFiles files;
      ok = encoding::EncodePck(sprites, &files, &reason);
      file_ = std::move(files.Pck);
      tab_ = std::move(files.Tab);
      break;
    }
  }
  if (!ok) return Fail(kExitInput, s_.Output, reason);
  return true;
}

// F551: the TAB beside a PCK, under the name the loader looks for: the output's name up to its
// first
// "." and then ".TAB" (".tab" when the name has lower-case letters and no upper-case ones). A file
// the loader would find under that name in another case is the one replaced.
std::string TabPathFor(const std::string& output) {
  const std::string directory = DirectoryOf(output);
  const std::string name = BaseName(output);
  const NameFacts facts = FactsOfName(name);
  const std::string formed = TabNameOf(facts.LoaderName);
  const Input input{output, directory, formed, kNotInCatalogue};
  const std::string found = TabNameAsFound(input, formed);
  struct stat st;
  if (stat((directory + "/" + found).c_str(), &st) == 0) return directory + "/" + found;
  bool lower = false, upper = false;
  for (char c : name)
    lower = lower || (c >= 'a' && c <= 'z'), upper = upper || (c >= 'A' && c <= 'Z');
  return directory + "/" + name.substr(0, name.find('.')) + (lower && !upper ? ".tab" : ".TAB");
}

bool SameFileAs(const std::string& a, const struct stat& b) {
  struct stat st;
  return stat(a.c_str(), &st) == 0 && st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

bool Importer::Write() {
  std::vector<std::string> outputs = {s_.Output};
  if (s_.Kind == decoding::kKindPck) {
    tab_path_ = TabPathFor(s_.Output);
    outputs.push_back(tab_path_);
  }
  // No input is ever written over, whatever name it goes by.
  for (const std::string& out : outputs) {
    struct stat st;
    if (stat(out.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) return Fail(kExitOutput, out, "is a directory");
    for (const std::string& in : input_files_) {
      if (SameFileAs(in, st)) return Fail(kExitOutput, out, "is the input " + in + " itself");
    }
  }
  std::string error, failed;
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

void Importer::Report() {
  const double mean = totals_.Pixels ? error_sum_ / double(totals_.Pixels) : 0.0;
  if (s_.Json) {
    Json report;
    report["output"] = s_.Output;
    report["kind"] = KindName(s_.Kind);
    report["tab"] = tab_path_.empty() ? Json() : Json(tab_path_);
    report["pictures"] = sources_.size();
    report["bytes"] = file_.size();
    report["mapped"] = mapped_;
    report["palette"] = palette_source_.empty() ? Json() : Json(palette_source_);
    report["pixels_mapped"] = totals_.Pixels;
    report["pixels_changed"] = totals_.Changed;
    report["pixels_transparent"] = totals_.Transparent;
    report["mean_error"] = mean;
    report["largest_error"] = totals_.LargestError;
    std::printf("%s\n", report.dump(2).c_str());
    return;
  }
  std::string line = s_.Output + ": " + KindName(s_.Kind) + ", " + GroupedNumber(file_.size()) +
                     " bytes from " + std::to_string(sources_.size()) +
                     (sources_.size() == 1 ? " picture" : " pictures");
  if (!tab_path_.empty()) line += ", TAB " + tab_path_;
  if (mapped_) {
    char figures[160];
    std::snprintf(figures, sizeof figures,
                  "; %s of %s pixels changed colour, mean error %.2f, largest %.2f (OKLab "
                  "distance x 100)",
                  GroupedNumber(totals_.Changed).c_str(), GroupedNumber(totals_.Pixels).c_str(),
                  mean, totals_.LargestError);
    line += figures;
  } else {
    line += "; indices taken exactly";
  }
  std::printf("%s\n", line.c_str());
}

int Importer::Run(const std::vector<std::string>& inputs) {
  machine::StartFiles();
  bool ok = true;
  for (const std::string& path : inputs) ok = ReadInput(path) && ok;
  ok = ok && CheckShapes() && Encode() && Write();
  int code = kExitOk;
  for (const Failure& f : failures_) {
    if (f.Code == kExitUsage) return UsageError(&kImportCommand, f.Name + ": " + f.Reason);
  }
  for (const Failure& f : failures_) {
    PrintFailure(f.Name, f.Reason);
    code = WorseExit(code, f.Code);
  }
  if (ok) Report();
  return code;
}

int RunImport(const Arguments& a) {
  Settings s;
  if (!a.Has("output") || a.Value("output").empty()) {
    return UsageError(&kImportCommand, "no OUTPUT given (-o OUTPUT)");
  }
  if (a.Operands.empty()) return UsageError(&kImportCommand, "no INPUT given");
  s.Output = a.Value("output");
  const NameFacts facts = FactsOfName(BaseName(s.Output));
  if (facts.TooLong) {
    return UsageError(&kImportCommand, s.Output +
                                           ": the name has more than 12 characters; the "
                                           "viewer cuts it to \"" +
                                           facts.LoaderName + "\" and would not find the file");
  }
  if (facts.Kind == decoding::kKindNone) {
    return UsageError(&kImportCommand,
                      s.Output +
                          ": none of the six kinds takes this name (it holds none of .SPK "
                          ".PCK .SCR .GRF .DAT .OBR)");
  }
  s.Kind = facts.Kind;
  s.TileWidth = facts.TileWidth;
  s.Exact = a.Has("exact");
  s.Remap = a.Has("remap");
  s.Tiles = a.Has("tiles");
  s.Json = a.Has("json");
  if (s.Exact && s.Remap)
    return UsageError(&kImportCommand, "--exact and --remap exclude each other");
  if (s.Tiles && s.Kind != decoding::kKindDat) {
    return UsageError(&kImportCommand, "--tiles is for a DAT output");
  }
  if (a.Has("match")) {
    const std::string m = a.Value("match");
    if (m == "oklab")
      s.Map.Metric = encoding::Match::kOklab;
    else if (m == "rgb")
      s.Map.Metric = encoding::Match::kRgb;
    else
      return UsageError(&kImportCommand, "--match takes oklab or rgb, not '" + m + "'");
  }
  if (a.Has("dither")) {
    const std::string d = a.Value("dither");
    if (d == "none")
      s.Map.Diffusion = encoding::Dither::kNone;
    else if (d == "floyd-steinberg")
      s.Map.Diffusion = encoding::Dither::kFloydSteinberg;
    else if (d == "ordered")
      s.Map.Diffusion = encoding::Dither::kOrdered;
    else {
      return UsageError(&kImportCommand,
                        "--dither takes none, floyd-steinberg or ordered, not '" + d + "'");
    }
  }
  if (a.Has("lock") && !ParseLock(a.Value("lock"), s.Map.Locked)) {
    return UsageError(&kImportCommand,
                      "--lock takes indices and ranges 0 to 255 such as "
                      "0-15,254, not '" +
                          a.Value("lock") + "'");
  }
  // The indices a kind cannot produce from colour: its transparency, and 254 in a PCK.
  if (s.Kind == decoding::kKindSpk || s.Kind == decoding::kKindPck) s.Map.Locked[255] = true;
  if (s.Kind == decoding::kKindPck) s.Map.Locked[254] = true;
  if (a.Has("background")) {
    long v = 0;
    if (!ParseCount(a.Value("background"), 0, 255, &v)) {
      return UsageError(&kImportCommand, "--background takes an index from 0 to 255");
    }
    if (s.Kind == decoding::kKindSpk || s.Kind == decoding::kKindPck) {
      return UsageError(&kImportCommand,
                        "--background is for the kinds without transparency; in SPK and PCK "
                        "alpha below 128 is index 255");
    }
    s.Background = static_cast<int>(v);
  }
  if (a.Has("top-offset")) {
    if (s.Kind != decoding::kKindPck)
      return UsageError(&kImportCommand, "--top-offset is for a PCK output");
    if (!ParseCount(a.Value("top-offset"), 0, 255, &s.TopOffset)) {
      return UsageError(&kImportCommand, "--top-offset takes a number of rows from 0 to 255");
    }
  }
  if (a.Has("palette")) {
    s.PaletteFile = a.Value("palette");
    if (s.PaletteFile.empty()) return UsageError(&kImportCommand, "--palette needs a FILE");
  }
  Importer importer(s);
  return importer.Run(a.Operands);
}

}  // namespace

const Command kImportCommand = {
    "import",
    "import [OPTION]... -o OUTPUT INPUT...",
    "PNG or BMP pictures (or an exported folder) back into one graphics file",
    "Writes OUTPUT, of the kind the viewer reads its name as (special names included), from\n"
    "PNG pictures of any colour type and depth, 8-bit BMPs, or a folder (or sidecar .json)\n"
    "that dosgfx export wrote. An indexed picture keeps its indices exactly; a true-colour one\n"
    "is mapped onto the palette. Shapes: SCR 320 x 200; OBR and GRF 1 to 65,535 pixels; DAT its\n"
    "tile width wide, or with --tiles square tiles stacked in order; SPK 320 wide; PCK one\n"
    "picture 31 wide per sprite (or an exported folder), and its TAB beside it.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUTPUT     the file to write (replaced whole; never an input)\n"
    "      --exact             take every pixel's index (or exact palette colour) as it is\n"
    "      --remap             map an indexed picture's colours onto the palette\n"
    "      --palette FILE      the palette to map onto (JASC-PAL or raw 768 bytes); default\n"
    "                          paleta1.pal in the current directory; a GRF from true colour\n"
    "                          without it gets its own palette\n"
    "      --match oklab|rgb   nearest colour in OKLab (default) or by sRGB components\n"
    "      --dither none|floyd-steinberg|ordered   (default none)\n"
    "      --lock LIST         indices never produced, e.g. 0-15,254 (PCK: 254 and 255 always,\n"
    "                          SPK: 255)\n"
    "      --background INDEX  the index of transparent pixels (alpha below 128) in SCR, OBR,\n"
    "                          GRF and DAT; in SPK and PCK they are 255\n"
    "      --tiles             DAT: the INPUTs are square tiles, stacked in the order given\n"
    "      --top-offset N      PCK: the top offset of each picture given (default 0)\n"
    "      --json              the report as one JSON object\n",
    {{"output", 'o', true},
     {"exact", 0, false},
     {"remap", 0, false},
     {"palette", 0, true},
     {"match", 0, true},
     {"dither", 0, true},
     {"lock", 0, true},
     {"background", 0, true},
     {"tiles", 0, false},
     {"top-offset", 0, true},
     {"json", 0, false}},
    RunImport,
};

}  // namespace toolkit
