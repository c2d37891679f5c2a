// SPDX-License-Identifier: GPL-3.0-or-later
// A directory of hostile files for the viewer's soak run: malformed files of every kind the
// catalogue lists, PCK files with TAB companions of every size and kind of wrongness, huge DAT
// files at and past the pixel pool's size, a PCK of 40 MB without end markers, a DAT that grows
// while it loads, files the system cannot read, awkward names, and more
// graphics files than the catalogue holds.
#pragma once
#include <cstdint>
#include <random>
#include <string>

namespace soak {

struct HostileSummary {
  int Files = 0;       // regular graphics files written (the catalogue's candidates)
  int Companions = 0;  // TAB companions, of every kind
  int Unlistable = 0;  // directories, FIFOs, symlink loops and dangling links with graphics names
  int Filler = 0;      // well-formed files beyond the catalogue's 512 slots
  bool RealUnreadable = false;  // a listed file whose reads fail even for root was made
};

// A listed DAT file that the soak run makes grow while the viewer loads it (as a file still being
// copied in), and cuts back to its first size between loads.
constexpr const char* kGrowingFile = "GROW.DAT";
constexpr uint32_t kGrowingFileSize = 1040000;  // 32,500 rows of 32, 8,576 bytes short of the pool

// Fills `dir` (an empty directory) with the hostile set; `rng` chooses the random contents.
HostileSummary BuildHostileDirectory(const std::string& dir, std::mt19937& rng);

}  // namespace soak
