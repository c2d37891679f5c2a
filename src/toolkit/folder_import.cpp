// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx import -o GAMEDIR EXPORTDIR...: every file that export wrote a sidecar for, back into
// GAMEDIR under its source name, through import's own steps. A file whose PNGs are all as the
// sidecar records them is left untouched; one whose game file changed since the export while its
// PNGs changed too is refused unless --force; after an import the sidecar records the PNGs and
// the game file as they now are, so that the next export or import sees them as matching.
#include "toolkit/folder_import.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "decoding/image_store.h"
#include "paths/paths.h"
#include "toolkit/decode.h"
#include "toolkit/import_steps.h"
#include "toolkit/json_names.h"
#include "toolkit/progress.h"
#include "toolkit/sha256.h"
#include "toolkit/sidecar.h"
#include "toolkit/whole_file.h"
#include "toolkit/workers.h"

namespace toolkit {

namespace {

using Json = nlohmann::ordered_json;

// What became of one sidecar's file.
constexpr const char* kNew = "new";              // written where there was none
constexpr const char* kReplace = "replace";      // the game file replaced
constexpr const char* kUnchanged = "unchanged";  // every PNG as recorded: nothing written
constexpr const char* kRefuse = "refuse";        // changed on both sides: nothing written
constexpr const char* kFailed = "failed";        // an input or output failed

struct Outcome {
  std::string Action = kFailed;
  int Code = kExitOk;
  std::vector<ImportFailure> Failures;
  size_t Pictures = 0;
  size_t Changed = 0;  // pictures not as the sidecar records them (the added ones among them)
  size_t Added = 0;
  std::string Output;  // GAMEDIR/SOURCE
  std::string Backup;  // the kept game file, when --backup kept one
  std::string Line;    // import's report line
  Json Report;         // import's --json report
};

bool ReadAll(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The digest of the file at `path`; empty when there is none.
std::string DigestOfFile(const std::string& path) {
  struct stat st;
  std::string bytes;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(path, &bytes)) return "";
  return Sha256Hex(bytes.data(), bytes.size());
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class FileImport {
 public:
  FileImport(const FolderImportSettings& settings, const std::string& sidecar_path)
      : s_(settings), sidecar_path_(sidecar_path) {}
  Outcome Run();

 private:
  void Fail(int code, const std::string& name, const std::string& reason) {
    out_.Code = WorseExit(out_.Code, code);
    out_.Failures.push_back({code, name, reason});
  }
  bool ReadSidecar();
  // Counts the pictures that are not as the sidecar records them.
  bool ComparePictures();
  // Whether the game file (and a PCK's TAB) is still the one the sidecar records.
  bool GameFileAsRecorded(std::string* why);
  // Whether the game file (and a PCK's TAB) holds the bytes that `importer` prepared.
  bool IsTheImport(const Importer& importer) const;
  void UpdateSidecar(const Importer& importer);

  const FolderImportSettings& s_;
  const std::string sidecar_path_;
  Sidecar sidecar_;
  std::vector<SidecarPicture> pictures_;
  Outcome out_;
};

bool FileImport::ReadSidecar() {
  std::string text, reason;
  if (!ReadAll(sidecar_path_, &text)) {
    Fail(kExitInput, sidecar_path_, "cannot be read");
    return false;
  }
  if (!ParseSidecar(text, &sidecar_, &reason)) {
    Fail(kExitInput, sidecar_path_, reason);
    return false;
  }
  if (sidecar_.Source.empty()) {
    Fail(kExitInput, sidecar_path_, "names no \"source\" file to import into");
    return false;
  }
  // Named for its source, as export names it, so that no two sidecars of one folder import (whose
  // names differ) write the same file.
  if (paths::NameKey(paths::NameOf(sidecar_path_)) !=
      paths::NameKey(SidecarName(sidecar_.Source))) {
    Fail(kExitInput, sidecar_path_,
         "is the sidecar of " + sidecar_.Source + ", whose sidecar is named " +
             SidecarName(sidecar_.Source));
    return false;
  }
  const NameFacts facts = FactsOfName(sidecar_.Source);
  if (facts.Kind == decoding::kKindNone || KindName(facts.Kind) != sidecar_.Kind) {
    Fail(kExitInput, sidecar_path_,
         "its \"kind\" " + sidecar_.Kind + " is not the kind of its source " + sidecar_.Source);
    return false;
  }
  out_.Output = paths::Join(s_.GameDir, sidecar_.Source);
  std::vector<SidecarProblem> problems;
  if (!ListSidecarPictures(sidecar_path_, sidecar_, &pictures_, &problems)) {
    for (const SidecarProblem& p : problems) Fail(kExitInput, p.Name, p.Reason);
    return false;
  }
  out_.Pictures = pictures_.size();
  return true;
}

bool FileImport::ComparePictures() {
  for (const SidecarPicture& picture : pictures_) {
    if (picture.Added) ++out_.Added;
    if (picture.Empty) continue;
    if (picture.Added || picture.Sha256.empty()) {
      ++out_.Changed;
      continue;
    }
    std::string bytes;
    if (!ReadAll(picture.Path, &bytes)) {
      Fail(kExitInput, picture.Path, "cannot be read");
      return false;
    }
    if (Sha256Hex(bytes.data(), bytes.size()) != picture.Sha256) ++out_.Changed;
  }
  return true;
}

bool FileImport::GameFileAsRecorded(std::string* why) {
  struct Part {
    std::string Path, Recorded;
  };
  std::vector<Part> parts = {{out_.Output, sidecar_.SourceSha256}};
  if (sidecar_.Kind == "PCK") parts.push_back({TabPathFor(out_.Output), sidecar_.TabSha256});
  for (const Part& part : parts) {
    const std::string digest = DigestOfFile(part.Path);
    if (digest.empty()) continue;  // not there (yet): nothing of it can be lost
    const std::string what = part.Path == out_.Output ? "" : "its TAB " + part.Path + " ";
    if (part.Recorded.empty()) {
      *why = what + "may have changed since the export: " + sidecar_path_ +
             " records no SHA-256 of it (an export of an older dosgfx)";
      return false;
    }
    if (digest != part.Recorded) {
      *why = what + "changed since the export (its SHA-256 is not the one " + sidecar_path_ +
             " recorded)";
      return false;
    }
  }
  return true;
}

bool FileImport::IsTheImport(const Importer& importer) const {
  const auto holds = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string on_disk;
    return ReadAll(path, &on_disk) && on_disk.size() == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), on_disk.begin(),
                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
  };
  return holds(out_.Output, importer.FileBytes()) &&
         (sidecar_.Kind != "PCK" || holds(TabPathFor(out_.Output), importer.TabBytes()));
}

void FileImport::UpdateSidecar(const Importer& importer) {
  Sidecar updated = sidecar_;
  updated.Version = kSidecarVersion;
  updated.SourceSha256 = Sha256Hex(importer.FileBytes().data(), importer.FileBytes().size());
  if (sidecar_.Kind == "PCK") {
    // A prepared import that was not written has no TAB path of its own yet.
    updated.Tab = paths::NameOf(importer.TabPath().empty() ? TabPathFor(out_.Output)
                                                           : importer.TabPath());
    updated.TabSha256 = Sha256Hex(importer.TabBytes().data(), importer.TabBytes().size());
  }
  const std::vector<ImportedPicture>& taken = importer.Pictures();
  updated.Images.clear();
  for (size_t k = 0; k < taken.size() && k < pictures_.size(); ++k) {
    SidecarImage image;
    image.Index = static_cast<uint32_t>(k);
    image.Width = taken[k].Width;
    image.Height = taken[k].Height;
    image.Empty = taken[k].Height == 0;
    if (!image.Empty) {
      image.File = pictures_[k].File;
      image.Sha256 = taken[k].Sha256;
    }
    if (sidecar_.Kind == "PCK") {
      image.HasTopOffset = true;
      image.TopOffset = taken[k].TopOffset;
      const std::vector<uint8_t>& tab = importer.TabBytes();
      if (2 * k + 1 < tab.size()) {
        image.HasTabOffset = true;
        image.TabOffset = static_cast<uint16_t>(tab[2 * k] | tab[2 * k + 1] << 8);
      }
    }
    updated.Images.push_back(image);
  }
  const std::string text = SidecarText(updated);
  std::string error;
  if (!WriteWholeFile(sidecar_path_, text.data(), text.size(), &error)) {
    Fail(kExitOutput, sidecar_path_,
         error + " (" + out_.Output + " was imported; the next import takes it again)");
  }
}

Outcome FileImport::Run() {
  if (!ReadSidecar() || !ComparePictures()) return out_;
  // F580: only what changed is written; the rest keeps its bytes, inode and time. A game file
  // (or a PCK's TAB) that is not there is written, whatever its pictures: nothing of it is kept.
  const bool complete = Exists(out_.Output) &&
                        (sidecar_.Kind != "PCK" || Exists(TabPathFor(out_.Output)));
  if (out_.Changed == 0 && complete) {
    out_.Action = kUnchanged;
    return out_;
  }
  std::string why;
  const bool as_recorded = s_.Force || GameFileAsRecorded(&why);
  ImportSettings settings;
  std::string usage;
  const bool settings_ok = SettingsForOutput(s_.Options, out_.Output, true, &settings, &usage);
  settings.DryRun = s_.DryRun;
  settings.Backup = s_.Backup;
  if (!as_recorded) {
    // F584: a game file that already is what this import writes (an import that ended before
    // its sidecar was written, or this file imported by itself) has nothing to lose: recorded.
    Importer probe(settings);
    if (settings_ok && probe.Prepare({sidecar_path_}) && IsTheImport(probe)) {
      out_.Action = kUnchanged;
      if (!s_.DryRun) UpdateSidecar(probe);
      return out_;
    }
    out_.Action = kRefuse;
    Fail(kExitOutput, out_.Output,
         why + ", and " + std::to_string(out_.Changed) + " of its pictures changed too: not " +
             "imported; --force imports them over it");
    return out_;
  }
  if (!settings_ok) {
    Fail(kExitInput, sidecar_path_, usage);
    return out_;
  }
  const bool existed = Exists(out_.Output);
  Importer importer(settings);
  const bool ok = importer.Prepare({sidecar_path_}) && importer.Write();
  for (const ImportFailure& f : importer.Failures()) Fail(f.Code, f.Name, f.Reason);
  if (!ok) return out_;
  out_.Action = existed ? kReplace : kNew;
  out_.Line = importer.ReportLine();
  out_.Report = importer.ReportJson();
  out_.Backup = importer.BackupPath();
  if (!s_.DryRun) UpdateSidecar(importer);
  return out_;
}

// The sidecars of the INPUTs: every *.json of a directory, in name order, or a .json named.
std::vector<std::string> SidecarsOf(const std::vector<std::string>& inputs,
                                    std::vector<ImportFailure>* failures) {
  std::vector<std::string> sidecars;
  for (const std::string& input : inputs) {
    const std::string path = paths::TrimSeparators(input);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      failures->push_back({kExitInput, input, "cannot be opened: no such file or directory"});
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0) {
        sidecars.push_back(path);
      } else {
        failures->push_back(
            {kExitInput, input, "is neither a folder that export wrote nor a sidecar .json"});
      }
      continue;
    }
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
      while (const struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name[0] != '.' && name.compare(name.size() - 5, 5, ".json") == 0) {
          names.push_back(name);
        }
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) failures->push_back({kExitInput, input, "holds no sidecar .json"});
    for (const std::string& name : names) sidecars.push_back(paths::Join(path, name));
  }
  return sidecars;
}

std::string Serialise(const Outcome& o) {
  Json j;
  j["action"] = o.Action;
  j["code"] = o.Code;
  Json failures = Json::array();
  for (const ImportFailure& f : o.Failures) failures.push_back({f.Code, f.Name, f.Reason});
  j["failures"] = failures;
  j["pictures"] = o.Pictures;
  j["changed"] = o.Changed;
  j["added"] = o.Added;
  j["output"] = o.Output;
  j["backup"] = o.Backup;
  j["line"] = o.Line;
  j["report"] = o.Report;
  const std::vector<uint8_t> bytes = Json::to_cbor(j);
  return std::string(bytes.begin(), bytes.end());
}

Outcome Deserialise(const std::string& text, const std::string& sidecar) {
  Outcome o;
  const Json j = Json::from_cbor(text, true, false);
  if (j.is_discarded() || !j.is_object()) {
    o.Code = kExitInput;
    o.Failures.push_back({kExitInput, sidecar, "its import ended without a result"});
    return o;
  }
  o.Action = j.value("action", kFailed);
  o.Code = j.value("code", kExitInput);
  for (const Json& f : j.value("failures", Json::array())) {
    if (f.is_array() && f.size() == 3) {
      o.Failures.push_back({f[0].get<int>(), f[1].get<std::string>(), f[2].get<std::string>()});
    }
  }
  o.Pictures = j.value("pictures", 0u);
  o.Changed = j.value("changed", 0u);
  o.Added = j.value("added", 0u);
  o.Output = j.value("output", "");
  o.Backup = j.value("backup", "");
  o.Line = j.value("line", "");
  o.Report = j.value("report", Json());
  return o;
}

}  // namespace

int RunFolderImport(const FolderImportSettings& settings, const std::vector<std::string>& inputs) {
  std::vector<ImportFailure> failures;
  std::vector<std::string> sidecars = SidecarsOf(inputs, &failures);
  // Two sidecars of one name (from two folders) would import into the same file: the first one
  // does.
  std::map<std::string, std::string> first_of_name;
  std::vector<std::string> kept;
  for (const std::string& sidecar : sidecars) {
    const auto [it, fresh] = first_of_name.emplace(paths::NameKey(paths::NameOf(sidecar)), sidecar);
    if (fresh) {
      kept.push_back(sidecar);
    } else {
      failures.push_back({kExitInput, sidecar,
                          "its file would replace the one of " + it->second + ": not imported"});
    }
  }
  sidecars.swap(kept);

  std::vector<bool> lost;
  Progress progress("import", "files", sidecars.size());
  const std::vector<std::string> texts = RunJobs(
      sidecars.size(), settings.Jobs,
      [&](size_t i) {
        try {
          return Serialise(FileImport(settings, sidecars[i]).Run());
        } catch (const std::exception& e) {
          Outcome o;
          std::string reason;
          o.Code = UnexpectedFailure(e, &reason);
          o.Failures.push_back({o.Code, sidecars[i], reason});
          return Serialise(o);
        }
      },
      &lost, [&](size_t done) { progress.Done(done); });

  int code = kExitOk;
  for (const ImportFailure& f : failures) {
    PrintFailure(f.Name, f.Reason);
    code = WorseExit(code, f.Code);
  }
  std::map<std::string, size_t> count;
  Json report = Json::array();
  for (size_t i = 0; i < sidecars.size(); ++i) {
    Outcome o = lost[i] ? Outcome() : Deserialise(texts[i], sidecars[i]);
    if (lost[i]) {
      o.Code = kExitInput;
      o.Failures.push_back(
          {kExitInput, sidecars[i], "its worker process ended before the import was done"});
    }
    for (const ImportFailure& f : o.Failures) {
      if (f.Code == kExitUsage) return UsageError(&kImportCommand, f.Name + ": " + f.Reason);
    }
    for (const ImportFailure& f : o.Failures) PrintFailure(f.Name, f.Reason);
    code = WorseExit(code, o.Code);
    ++count[o.Action];
    if (settings.Json) {
      Json entry;
      PutName(entry, "sidecar", sidecars[i]);
      if (o.Output.empty()) {
        entry["output"] = Json();
      } else {
        PutName(entry, "output", o.Output);
      }
      entry["action"] = o.Action;
      entry["pictures"] = o.Pictures;
      entry["changed"] = o.Changed;
      entry["added"] = o.Added;
      if (o.Backup.empty()) {
        entry["backup"] = Json();
      } else {
        PutName(entry, "backup", o.Backup);
      }
      entry["import"] = o.Report;
      entry["ok"] = o.Code == kExitOk;
      Json errors = Json::array();
      for (const ImportFailure& f : o.Failures) errors.push_back(f.Name + ": " + f.Reason);
      entry["errors"] = errors;
      report.push_back(entry);
    } else if (!o.Line.empty() && !Quiet()) {
      PrintReport("%s\n", o.Line.c_str());
    }
  }
  if (settings.Json) {
    PrintJsonDocument(JsonText(report, 2));
    return code;
  }
  if (Quiet()) return code;
  const size_t imported = count[kNew] + count[kReplace];
  std::string summary = settings.GameDir + ": " + std::to_string(sidecars.size()) +
                        (sidecars.size() == 1 ? " file" : " files") + ", " +
                        std::to_string(imported) + (settings.DryRun ? " to import" : " imported");
  if (count[kNew] > 0) summary += " (" + std::to_string(count[kNew]) + " new)";
  summary += ", " + std::to_string(count[kUnchanged]) + " unchanged, " +
             std::to_string(count[kRefuse]) + " refused, " + std::to_string(count[kFailed]) +
             " failed";
  if (settings.DryRun) summary += "; dry run, nothing written";
  PrintReport("%s\n", summary.c_str());
  return code;
}

}  // namespace toolkit
