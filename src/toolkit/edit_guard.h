// SPDX-License-Identifier: GPL-3.0-or-later
// What export may do to the PNGs already in OUTDIR: a PNG is replaced freely when its bytes are
// what the previous sidecar recorded for it (export wrote it and nobody changed it since), left
// as it is when the new bytes are the same, and refused when it was edited or no sidecar records
// it, unless --force. PNGs that the previous export wrote, unchanged since, and that this export
// no longer writes (a file with fewer sprites now) are removed, so that the next import does not
// take them for added pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

enum class Fate : uint8_t {
  kNew,        // no such file: written
  kReplace,    // replaced
  kUnchanged,  // already these bytes: left as it is
  kRefuse,     // edited since, or recorded by no sidecar: left as it is, and the file not exported
};

// "new", "replace", "unchanged", "refuse".
const char* FateName(Fate fate);

struct PictureOut {
  std::string File;  // relative to OUTDIR, as the sidecar records it
  std::vector<uint8_t> Bytes;
};

struct ExportDecision {
  std::vector<Fate> Fates;         // per picture
  std::vector<std::string> Stale;  // files relative to OUTDIR that the previous export wrote
  // Per refused picture: its path and why, for "dosgfx: PATH: reason".
  std::vector<std::pair<std::string, std::string>> Refusals;
};

// Decides the fate of each picture of the export of `source` into `outdir`, against the sidecar
// `outdir`/SOURCE.json that is there now (if any). `force` turns every refusal into a replacement.
ExportDecision DecideExport(const std::string& outdir, const std::string& source,
                            const std::vector<PictureOut>& pictures, bool force);

}  // namespace toolkit
