// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx export, list and check on arbitrary contents of each kind under arbitrary names.
// Invariants: no crash and no uncaught exception; the exit code is the documented one (export: 0
// when every picture loads, else 2; check: 0 or 2; never 1 or 3 here); every PNG written is a valid
// 8-bit indexed PNG whose pixels and size are the viewer's decode of that picture, and the sidecar
// lists exactly the PNGs written; the --json documents are valid JSON whose names give back the
// exact bytes of the file's path.
// Input: byte 0 picks the name (and so the kind), byte 1 the TAB's length in words for a PCK and
// whether a DAT is exported as tiles; the TAB's bytes, then the file. When byte 0 has its high
// bit, the last byte gives the lengths of a directory name (high 4 bits) and a file stem (low 4
// bits, in place of "F" in the plain names) taken from the bytes before it: any bytes but '/' and
// NUL, so names that are not UTF-8 come in.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "fuzz_files.h"
#include "support/png_inspect.h"
#include "toolkit/cli.h"
#include "paths/utf8_text.h"
#include "toolkit/json_names.h"

namespace {

const char* const kNames[] = {"F.SPK",     "F.SCR",        "F.GRF",       "F.DAT",     "F.OBR",
                              "ICONS.DAT", "INTERWIN.DAT", "DETBLOB.DAT", "TAC01.SCR", "F.PCK"};

int Run(std::vector<std::string> args) {
  std::vector<const char*> argv = {"dosgfx"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return toolkit::RunCommandLine(static_cast<int>(argv.size()), argv.data());
}

void Check(bool condition) {
  if (!condition) abort();
}

// Runs the command with standard output in a file and returns what it printed in *out.
int RunCapturing(const std::vector<std::string>& args, std::string* out) {
  const std::string path = fuzz::ScratchDirectory() + "/stdout";
  if (std::freopen(path.c_str(), "w", stdout) == nullptr) abort();
  const int code = Run(args);
  std::fflush(stdout);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) abort();
  *out = test_support::ReadFileText(path);
  return code;
}

// `bytes` as a name component: '/' and NUL, which no name can hold, become other bytes, and the
// names "." and ".." get a letter.
std::string Component(const uint8_t* bytes, size_t size) {
  std::string name(reinterpret_cast<const char*>(bytes), size);
  for (char& c : name) {
    if (c == '/') c = '\xFF';
    if (c == '\0') c = '\x01';
  }
  if (name == "." || name == "..") name += 'x';
  return name;
}

// Every entry of a --json array names its path by text and bytes as PutName wrote it.
void CheckNames(const std::string& printed, const std::string& given) {
  const nlohmann::json doc = nlohmann::json::parse(printed, nullptr, false);
  Check(!doc.is_discarded() && doc.is_array() && !doc.empty());
  for (const auto& entry : doc) {
    std::string path;
    Check(toolkit::GetName(entry, "path", &path));
    Check(path == given);
    Check(paths::IsUtf8(entry["path"].get<std::string>()));
  }
}

// The viewer's first load of `name` with `selector`; the sprite's pixels (rows first..first+rows).
bool Decode(const std::string& dir, const std::string& name, uint16_t selector, uint32_t first_row,
            uint32_t rows, uint32_t* width, uint32_t* height, std::vector<uint8_t>* pixels) {
  app::ResetProgramState();
  decoding::SetBaseDirectory(dir);
  const uint16_t r = decoding::LoadImage(name, selector);
  if (r == decoding::kLoadFailed) return false;
  const decoding::SpriteEntry& e = decoding::Store.Sprites[r];
  *width = e.Width;
  *height = rows == 0 ? e.Height : rows;
  const uint8_t* p = decoding::Store.PixelPool + e.PixelOffset + size_t{first_row} * e.Width;
  pixels->assign(p, p + size_t{e.Width} * *height);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The commands' own output and failure lines are not of interest (and would fill the log).
  if (std::freopen("/dev/null", "w", stdout) == nullptr) abort();
  FILE* discard = std::fopen("/dev/null", "w");
  if (discard == nullptr) abort();
  toolkit::SetErrorStream(discard);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string top = fuzz::ScratchDirectory() + "/in";
  const std::string out = fuzz::ScratchDirectory() + "/out";
  std::error_code ec;
  std::filesystem::remove_all(top, ec);
  std::filesystem::remove_all(out, ec);
  std::string dir = top;
  std::string name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
  const bool pck = name == "F.PCK";
  if ((data[0] & 0x80) != 0 && size > 3) {
    const size_t dir_length = data[size - 1] >> 4, stem_length = data[size - 1] & 15;
    if (dir_length + stem_length + 3 <= size) {
      const uint8_t* names = data + size - 1 - dir_length - stem_length;
      if (dir_length > 0) dir += "/" + Component(names, dir_length);
      if (stem_length > 0 && name.rfind("F.", 0) == 0) {
        name = Component(names + dir_length, stem_length) + name.substr(1);
      }
      size -= 1 + dir_length + stem_length;
    }
  }
  std::filesystem::create_directories(dir);
  const bool tiles = (data[1] & 0x80) != 0;
  size_t tab_bytes = pck ? std::min<size_t>(size - 2, 2u * (data[1] & 0x7F)) : 0;
  if (pck) {
    fuzz::WriteWholeFile(dir + "/" + name.substr(0, name.find('.')) + ".TAB", data + 2, tab_bytes);
  }
  fuzz::WriteWholeFile(dir + "/" + name, data + 2 + tab_bytes, size - 2 - tab_bytes);

  std::vector<std::string> args = {"export", "-j", "1", "--json", "-o", out};
  if (tiles) args.push_back("--tiles");
  args.push_back(dir + "/" + name);
  std::string report;
  const int code = RunCapturing(args, &report);
  Check(code == 0 || code == 2);
  CheckNames(report, dir + "/" + name);

  const std::string sidecar_path = out + "/" + name + ".json";
  size_t pngs_on_disk = 0;
  if (std::filesystem::exists(out)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
      if (entry.path().extension() == ".png") ++pngs_on_disk;
    }
  }
  if (!std::filesystem::exists(sidecar_path)) {
    Check(code == 2 && pngs_on_disk == 0);
  } else {
    const nlohmann::json sidecar =
        nlohmann::json::parse(test_support::ReadFileText(sidecar_path), nullptr, false);
    Check(!sidecar.is_discarded());
    std::string source;
    Check(toolkit::GetName(sidecar, "source", &source) && source == name);
    const bool transparent = sidecar["transparent_index"] == 255;
    size_t listed = 0;
    bool all_loaded = true;
    for (const auto& image : sidecar["images"]) {
      if (image.contains("error")) all_loaded = false;
      std::string file;
      if (!toolkit::GetName(image, "file", &file)) continue;
      ++listed;
      const test_support::PngFile png = test_support::InspectPngFile(out + "/" + file);
      Check(png.Ok && png.ColourType == 3 && png.BitDepth == 8 && png.Interlace == 0);
      Check(png.Palette.size() == 768 && png.HasTrns == transparent);
      const uint32_t index = image["index"];
      uint32_t width = 0, height = 0;
      std::vector<uint8_t> pixels;
      bool decoded = false;
      if (pck) {
        decoded = Decode(dir, name, static_cast<uint16_t>(index), 0, 0, &width, &height, &pixels);
      } else if (sidecar["tiles"] == true) {
        const uint32_t side = sidecar["tile_width"];
        decoded = Decode(dir, name, decoding::kAllSprites, index * side, image["height"], &width,
                         &height, &pixels);
      } else {
        decoded = Decode(dir, name, decoding::kAllSprites, 0, 0, &width, &height, &pixels);
      }
      Check(decoded && png.Width == width && png.Height == height && png.Pixels == pixels);
    }
    Check(listed == pngs_on_disk);
    Check((code == 0) == all_loaded);
  }

  const int checked = Run({"check", dir + "/" + name});
  Check(checked == 0 || checked == 2);
  // Through the directory, as JSON: the name comes back exactly.
  std::string printed;
  const int listed_code = RunCapturing({"list", "--json", dir}, &printed);
  Check(listed_code == 0 || listed_code == 2);
  if (printed != "[]\n") CheckNames(printed, dir + "/" + name);
  const int checked_json = RunCapturing({"check", "--json", dir + "/" + name}, &printed);
  Check(checked_json == checked);
  CheckNames(printed, dir + "/" + name);
  app::ResetProgramState();
  return 0;
}
