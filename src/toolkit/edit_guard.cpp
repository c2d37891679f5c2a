// SPDX-License-Identifier: GPL-3.0-or-later
// The previous sidecar and the PNGs on disk compared with what an export is about to write.
#include "toolkit/edit_guard.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "paths/paths.h"
#include "toolkit/sha256.h"
#include "toolkit/sidecar.h"

namespace toolkit {

namespace {

// False means the file could not be opened or the stream went bad; an empty file succeeds with no
// bytes.
bool ReadAll(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// DryRunLine counts its actions by these exact words, so a change here must be made there too.
const char* FateName(Fate fate) {
  switch (fate) {
    case Fate::kNew:
      return "new";
    case Fate::kReplace:
      return "replace";
    case Fate::kUnchanged:
      return "unchanged";
    case Fate::kRefuse:
      break;
  }
  return "refuse";
}

// Only reads the disk; Commit acts on the result. Each picture gets exactly one entry in Fates, in
// order, because Commit pairs Fates[k] with pictures_[k].
ExportDecision DecideExport(const std::string& outdir, const std::string& source,
                            const std::vector<PictureOut>& pictures, bool force) {
  // What the previous export recorded: each file's digest.
  const std::string sidecar_path = paths::Join(outdir, SidecarName(source));
  std::map<std::string, std::string> recorded;
  std::string text;
  Sidecar previous;
  // A sidecar that does not parse counts as none: nothing is then recorded, so no PNG is stale and
  // one that differs needs `force`.
  const bool has_sidecar = ReadAll(sidecar_path, &text) && ParseSidecar(text, &previous, nullptr);
  if (has_sidecar) {
    for (const SidecarImage& image : previous.Images) {
      // Empty sprites and sprites that failed to load have an entry without a file name.
      if (!image.File.empty() && !image.Sha256.empty()) recorded[image.File] = image.Sha256;
    }
  }

  ExportDecision decision;
  std::set<std::string> written;
  for (const PictureOut& picture : pictures) {
    // Noted before the fate is known, so that even a refused picture is never listed as stale
    // below.
    written.insert(picture.File);
    const std::string path = paths::Join(outdir, picture.File);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      decision.Fates.push_back(Fate::kNew);
      continue;
    }
    std::string bytes;
    // Something that is not a file (a directory) is for the write to report.
    if (!S_ISREG(st.st_mode) || !ReadAll(path, &bytes)) {
      decision.Fates.push_back(Fate::kReplace);
      continue;
    }
    // Comes before the sidecar check, so identical bytes need neither a record nor `force`. Equal
    // sizes keep memcmp within both buffers.
    if (bytes.size() == picture.Bytes.size() &&
        std::memcmp(bytes.data(), picture.Bytes.data(), bytes.size()) == 0) {
      decision.Fates.push_back(Fate::kUnchanged);
      continue;
    }
    const auto it = recorded.find(picture.File);
    // The digest is of the bytes on disk, not the new ones: with A recorded, a file hashing to A
    // is replaced, one hashing to C is refused.
    if (force || (it != recorded.end() && it->second == Sha256Hex(bytes.data(), bytes.size()))) {
      decision.Fates.push_back(Fate::kReplace);
      continue;
    }
    decision.Fates.push_back(Fate::kRefuse);
    const std::string why = it != recorded.end() ? "its bytes are not the ones " + sidecar_path +
                                                       " recorded (edited since the export)"
                            : has_sidecar ? sidecar_path + " does not record it"
                                          : "no sidecar " + sidecar_path + " records it";
    decision.Refusals.emplace_back(path, why + ": not replaced; --force replaces it");
  }
  // The previous export's pictures that this one does not write, unchanged since: stale.
  for (const auto& [file, digest] : recorded) {
    // If 000.png to 063.png were recorded and this export ends at 061.png, the last two go on to
    // the digest check; a missing or edited one is not listed.
    if (written.count(file)) continue;
    std::string bytes;
    if (ReadAll(paths::Join(outdir, file), &bytes) &&
        Sha256Hex(bytes.data(), bytes.size()) == digest) {
      decision.Stale.push_back(file);
    }
  }
  return decision;
}

}  // namespace toolkit
