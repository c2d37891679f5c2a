// SPDX-License-Identifier: GPL-3.0-or-later
// The inputs of a command: each PATH a graphics file, or a directory that stands for its catalogue
// as the viewer builds it (the six extensions in the viewer's order, each in the directory
// search's name order), here without the viewer's bound of 512 names and with whole names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

constexpr uint32_t kNotInCatalogue = 0xFFFFFFFF;
constexpr uint32_t kViewerCatalogueSize = 512;

struct Input {
  std::string Given;      // the PATH as typed, or DIRECTORY/NAME for a file of a directory
  std::string Directory;  // the directory the loader opens the file in
  std::string Name;       // the file's name without directory, as given or as found
  uint32_t CatalogueIndex = kNotInCatalogue;  // its slot in its directory's catalogue
};

// The inputs of the PATHs, in order. A PATH that is not a directory is taken as a file (whether
// it exists is for the load to find out).
std::vector<Input> ExpandPaths(const std::vector<std::string>& paths);

// The catalogue of `directory` as the viewer builds it, without its 512-name bound.
std::vector<std::string> WalkCatalogue(const std::string& directory);

}  // namespace toolkit
