// SPDX-License-Identifier: GPL-3.0-or-later
// Input expansion and the catalogue walk, through the directory search of the file services with
// the viewer's own extension table and search pattern.
#include "toolkit/inputs.h"

#include <sys/stat.h>

#include "app/catalogue.h"
#include "machine/files.h"
#include "pc/dos_files.h"

namespace toolkit {

// F501: no bound of 512 names, and every name whole.
std::vector<std::string> WalkCatalogue(const std::string& directory) {
  std::vector<std::string> names;
  for (const char* extension : app::CatalogueExtensions) {
    // The pattern as the viewer forms it: no separator added or removed.
    std::string pattern = directory;
    pattern.append("/*.").append(extension);
    if (pattern.size() > pc::kMaxPath) pattern.resize(pc::kMaxPath);
    machine::SearchRecord search;
    uint16_t status = machine::FindFirst(pattern, pc::kAttrArchive, search);
    while (status == 0) {
      names.push_back(search.Name);
      status = machine::FindNext(search);
    }
  }
  machine::DiscardIoResult();
  return names;
}

std::vector<Input> ExpandPaths(const std::vector<std::string>& paths) {
  std::vector<Input> inputs;
  for (const std::string& path : paths) {
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::vector<std::string> names = WalkCatalogue(path);
      std::string prefix = path;
      if (prefix.back() != '/') prefix.push_back('/');
      for (uint32_t i = 0; i < names.size(); ++i) {
        Input input;
        input.Given = prefix;
        input.Given.append(names[i]);
        input.Directory = path;
        input.Name = names[i];
        input.CatalogueIndex = i;
        inputs.push_back(input);
      }
      continue;
    }
    const size_t slash = path.rfind('/');
    Input input;
    input.Given = path;
    input.Directory = slash == std::string::npos ? std::string(1, '.')
                      : slash == 0               ? std::string(1, '/')
                                                 : path.substr(0, slash);
    input.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    inputs.push_back(input);
  }
  return inputs;
}

}  // namespace toolkit
