// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of an import of one graphics file, for the import command and the folder import:
// the settings that the command line gives an output, then read the inputs (pictures, folders,
// sidecars), check their shapes against the output's kind, find the palette, turn each picture
// into indices, encode, write (or only say what would be written, or write a preview), report.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "toolkit/cli.h"
#include "toolkit/index_policy.h"
#include "toolkit/picture_read.h"

namespace toolkit {

struct ImportSettings {
  std::string Output;
  uint8_t Kind = 0;
  uint16_t TileWidth = 0;
  bool Tiles = false;
  bool Json = false;
  IndexPolicy Policy;
  std::string PaletteFile;
  long TopOffset = 0;
  std::string TabFile;   // --tab: the TAB named by the user, who may then replace another PCK's
  bool DryRun = false;   // decide and report; write nothing
  bool Backup = false;   // keep a replaced output (and TAB) as NAME~
  std::string Preview;   // write this PNG of what the viewer would show instead of the output
  double MaxError = -1;  // --max-error, or -1
  bool Folder = false;   // one file of a folder import
};

struct ImportFailure {
  int Code;
  std::string Name;
  std::string Reason;
  bool Usage = false;  // a usage error that the command shows with the usage text
};

// A picture as the import took it: for the sidecar that records it afterwards.
struct ImportedPicture {
  std::string Path;    // empty for an empty sprite
  std::string Sha256;  // of the file's bytes as read
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t TopOffset = 0;
};

// The settings of an import into `output` from the command line's options. False with the
// reason of a usage error. `folder`: for one file of a folder import, where an option that the
// output's kind has no use for (--background for an SPK) does not apply rather than being an
// error.
bool SettingsForOutput(const Arguments& arguments, const std::string& output, bool folder,
                       ImportSettings* settings, std::string* usage);

// The TAB beside a PCK output, under the name the loader looks for.
std::string TabPathFor(const std::string& output);

class Importer {
 public:
  explicit Importer(const ImportSettings& settings) : s_(settings), tiles_(settings.Tiles) {}
  // The import command: every step, the failures reported, the report printed; the exit code.
  int Run(const std::vector<std::string>& inputs);

  // Reads the inputs, checks their shapes and encodes. False when any of it failed.
  bool Prepare(const std::vector<std::string>& inputs);
  // Writes the output (and TAB), or the preview, or with DryRun nothing. False when refused or
  // failed.
  bool Write();
  std::string ReportLine() const;
  nlohmann::ordered_json ReportJson() const;
  // The notes for standard error, each "NAME: note: text" (entries export could not write, and
  // with --exact the entries that differ from the palette).
  std::vector<std::string> Notes() const;

  const std::vector<ImportFailure>& Failures() const { return failures_; }
  const std::vector<uint8_t>& FileBytes() const { return file_; }
  const std::vector<uint8_t>& TabBytes() const { return tab_; }
  const std::string& TabPath() const { return tab_path_; }
  const std::string& BackupPath() const { return backup_path_; }
  std::vector<ImportedPicture> Pictures() const;

 private:
  // One picture to import, before it is read.
  struct Entry {
    std::string Path;    // the picture file; empty for a picture without pixels
    std::string Shown;   // the name in messages
    uint32_t Width = 0;  // of a picture without pixels, as its sidecar gives it
    uint32_t Height = 0;
    uint8_t TopOffset = 0;  // PCK
    bool Empty = false;
  };
  // A usage error shows the usage text unless `usage` says otherwise.
  bool Fail(int code, const std::string& name, const std::string& reason) {
    return Fail(code, name, reason, code == kExitUsage);
  }
  bool Fail(int code, const std::string& name, const std::string& reason, bool usage) {
    failures_.push_back({code, name, reason, usage});
    return false;
  }
  void Note(const std::string& name, const std::string& text) {
    notes_.push_back(name + ": note: " + text);
  }
  bool ReadInput(const std::string& path);
  bool ReadSidecar(const std::string& sidecar_path, const std::string& shown);
  size_t MostPictures() const;
  bool CheckCount(size_t n, const std::string& name);
  bool ImportPictures();
  bool ImportPicture(size_t k);
  bool FindPalette(const std::string& needed_by, bool required);
  bool ReadNamedPalette(const std::string& path);
  bool CheckError();
  bool Encode();
  bool WritePreview();
  void Report();

  const ImportSettings& s_;
  std::vector<Entry> entries_;
  std::vector<std::string> input_files_;  // every file read, for the identity check
  std::vector<ImportFailure> failures_;
  std::vector<std::string> notes_;
  bool tiles_ = false;  // the inputs are DAT tiles (--tiles, or a sidecar of tiles)
  size_t added_ = 0;    // pictures of sidecar folders that export did not write
  // The palette that the first sidecar names, and that sidecar's directory; else the sidecar
  // beside the first picture given as a file, read only for its palette.
  std::string sidecar_palette_;
  std::string sidecar_directory_;
  std::string picture_sidecar_;
  // The target palette, looked for once, when the first picture needs it; also what a preview
  // shows the indices with.
  bool palette_searched_ = false;
  bool has_palette_ = false;
  uint8_t palette_[768] = {};
  std::string palette_source_;
  // What each picture gave: its size and indices (a PCK's sprites as their records, so that
  // memory stays near the size of the file), and what the sidecar of a folder import records.
  struct Indices {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Pixels;
  };
  std::vector<Indices> pictures_;
  std::vector<std::vector<uint8_t>> records_;
  uint64_t record_bytes_ = 0;
  std::vector<ImportedPicture> imported_;
  uint8_t grf_palette_[768] = {};
  IndexReport totals_;
  std::vector<uint8_t> file_;
  std::vector<uint8_t> tab_;
  std::string tab_path_;
  std::string backup_path_;
  bool existed_ = false;  // the output was there before (replaced rather than new)
};

}  // namespace toolkit
