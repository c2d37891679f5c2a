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
  // Why the PATH gives nothing to load, when the file services would cut the path it needs to 255
  // characters (a directory's search pattern, or the path a file is opened by) and so look
  // elsewhere; empty otherwise. A command reports it as the input's failure.
  std::string Error;
};

// For its life, the file services keep each directory's listing (pc::KeepDirectoryListings): the
// searches and lookups of one command share one listing per directory, so a command over
// thousands of files without a palette file or TABs takes time in proportion to the files. For
// the commands that write nothing that they look up again: list, check, export, sheet.
class SharedListings {
 public:
  SharedListings();
  ~SharedListings();
  SharedListings(const SharedListings&) = delete;
  SharedListings& operator=(const SharedListings&) = delete;
};

// The inputs of the PATHs, in order. A PATH that is not a directory is taken as a file (whether
// it exists is for the load to find out). A directory whose search pattern would be cut is one
// input with its Error, as is every file whose path would be.
std::vector<Input> ExpandPaths(const std::vector<std::string>& paths);

// The catalogue of `directory` as the viewer builds it, without its 512-name bound; false with
// the reason in *error when a search pattern of the directory would be cut.
bool WalkCatalogue(const std::string& directory, std::vector<std::string>* names,
                   std::string* error);

}  // namespace toolkit
