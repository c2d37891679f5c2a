// SPDX-License-Identifier: GPL-3.0-or-later
// The TAB's readers, found by the directory search and the name rules of the loader.
#include "toolkit/tab_owners.h"

#include <sys/stat.h>

#include "decoding/image_store.h"
#include "machine/files.h"
#include "paths/paths.h"
#include "pc/dos_files.h"
#include "pc/dos_names.h"
#include "toolkit/decode.h"

namespace toolkit {

namespace {

std::string DirectoryPart(const std::string& path) {
  return paths::DirectoryOf(path);
}

std::string NamePart(const std::string& path) {
  return paths::NameOf(path);
}

}  // namespace

std::string OtherPckOfTab(const std::string& output, const std::string& tab_path) {
  const std::string directory = DirectoryPart(output);
  const std::string output_name = NamePart(output);
  struct stat st;
  const bool output_exists = stat(output.c_str(), &st) == 0;  // by its exact name, as it is written
  const std::string pattern = directory + "/*.*";
  if (pattern.size() > pc::kMaxPath) return std::string();
  machine::SearchRecord search;
  for (uint16_t status = machine::FindFirst(pattern, machine::kAttrArchive, search); status == 0;
       status = machine::FindNext(search)) {
    const std::string& name = search.Name;
    const NameFacts facts = FactsOfName(name);
    if (facts.Kind != decoding::kKindPck || facts.TooLong) continue;
    // Named as OUTPUT is: with no directory when OUTPUT has none.
    const std::string path =
        paths::Join(paths::NameStart(output) == 0 ? std::string() : directory, name);
    // The output's own entry by its name (while other runs may be replacing it), or by identity
    // under another name (a hard link).
    if (name == output_name || (output_exists && machine::SameFile(path, output))) continue;
    const Input input{path, directory, name, kNotInCatalogue, {}};
    const std::string tab = TabNameAsFound(input, TabNameOf(facts.LoaderName));
    if (machine::SameFile(paths::Join(directory, tab), tab_path)) return path;
  }
  machine::DiscardIoResult();
  return std::string();
}

bool NamesTheTab(const std::string& named, const std::string& tab_path) {
  if (machine::SameFile(named, tab_path)) return true;
  const std::string a = DirectoryPart(named), b = DirectoryPart(tab_path);
  return (a == b || machine::SameFile(a, b)) &&
         pc::EqualNoCase(NamePart(named), NamePart(tab_path));
}

}  // namespace toolkit
