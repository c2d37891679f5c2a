// SPDX-License-Identifier: GPL-3.0-or-later
// Input expansion and the catalogue walk, through the directory search of the file services with
// the viewer's own extension table and search pattern.
#include "toolkit/inputs.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/catalogue.h"
#include "machine/files.h"
#include "paths/paths.h"
#include "pc/dos_files.h"

namespace toolkit {

namespace {

// Why the loader's path of the file would be cut (its name as the loader opens it: at most 12
// characters); empty when it is not.
std::string PathCutReason(const Input& input) {
  const size_t length = input.Directory.size() + 1 + std::min<size_t>(input.Name.size(), 12);
  if (length <= pc::kMaxPath) return std::string();
  return "its path as the viewer opens it has " + std::to_string(length) +
         " characters, more than the 255 the file services take (a cut path names another "
         "file)";
}

}  // namespace

SharedListings::SharedListings() {
  pc::KeepDirectoryListings(true);
}

SharedListings::~SharedListings() {
  pc::KeepDirectoryListings(false);
}

// F501: no bound of 512 names, and every name whole.
bool WalkCatalogue(const std::string& directory, std::vector<std::string>* names,
                   std::string* error) {
  names->clear();
  for (const char* extension : app::CatalogueExtensions) {
    // The pattern as the viewer forms it: no separator added or removed. The file services would
    // cut a longer one and search for something else.
    std::string pattern = directory;
    pattern.append("/*.").append(extension);
    if (pattern.size() > pc::kMaxPath) {
      *error = "the directory's path has " + std::to_string(directory.size()) +
               " characters: its search pattern (" + std::to_string(pattern.size()) +
               ") would pass the 255 characters the file services take, so it cannot be listed";
      names->clear();
      return false;
    }
    machine::SearchRecord search;
    uint16_t status = machine::FindFirst(pattern, pc::kAttrArchive, search);
    while (status == 0) {
      names->push_back(search.Name);
      status = machine::FindNext(search);
    }
  }
  machine::DiscardIoResult();
  return true;
}

std::vector<Input> ExpandPaths(const std::vector<std::string>& paths) {
  std::vector<Input> inputs;
  for (const std::string& path : paths) {
    const std::string directory = paths::AsDirectory(path);
    struct stat st;
    if (!path.empty() && stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::vector<std::string> names;
      std::string error;
      if (!WalkCatalogue(directory, &names, &error)) {
        Input input;
        input.Given = path;
        input.Directory = directory;
        input.Error = error;
        inputs.push_back(input);
        continue;
      }
      // F417: the directory as typed and the name ("C:" and a name give "C:NAME"); the loader
      // opens the file in the directory's form that takes a separator ("C:.").
      for (uint32_t i = 0; i < names.size(); ++i) {
        Input input;
        input.Given = paths::Join(path, names[i]);
        input.Directory = directory;
        input.Name = names[i];
        input.CatalogueIndex = i;
        input.Error = PathCutReason(input);
        inputs.push_back(input);
      }
      continue;
    }
    Input input;
    input.Given = path;
    input.Directory = paths::DirectoryOf(path);
    input.Name = paths::NameOf(path);
    input.Error = PathCutReason(input);
    inputs.push_back(input);
  }
  return inputs;
}

}  // namespace toolkit
