// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS directory search's order and its next-match step, shared by the Linux and Windows file
// services.
#include "pc/dos_search.h"

#include <algorithm>

#include "pc/dos_names.h"

namespace pc {

namespace {

// The listings kept while KeepDirectoryListings is on, by host directory.
struct KeptListings {
  bool On = false;
  std::unordered_map<std::string, DosListing> ByDirectory;
};
KeptListings Kept;

// Copies the match at Next into the current fields and steps Next past it; Next must be below the
// size of Matches.
void Fill(DosSearch* search) {
  const size_t i = search->Next;
  search->Name = search->Matches[i];
  search->Attributes = search->AttributeList[i];
  search->Size = search->Sizes[i];
  search->Next = i + 1;
}

}  // namespace

void KeepDirectoryListings(bool on) {
  Kept.On = on;
  // Cleared on either change, so stale listings are not reused; pointers that KeptListing returned
  // end here.
  Kept.ByDirectory.clear();
}

const DosListing* KeptListing(const std::string& host_dir,
                              void (*read)(const std::string& host_dir, DosListing* listing)) {
  if (!Kept.On) return nullptr;
  const auto found = Kept.ByDirectory.find(host_dir);
  if (found != Kept.ByDirectory.end()) return &found->second;
  // The entry exists before the read, so a listing with an Error is kept too and not read again.
  // Later insertions leave pointers to it valid.
  DosListing& listing = Kept.ByDirectory[host_dir];
  read(host_dir, &listing);
  for (const std::string& name : listing.Names) {
    // Names that differ only in case, such as "A.TXT" and "a.txt", share one list.
    listing.ByFoldedName[FoldedName(name)].push_back(name);
  }
  return &listing;
}

uint16_t StartSearchResults(std::vector<DosFound>& found, DosSearch* search) {
  std::sort(found.begin(), found.end(),
            [](const DosFound& a, const DosFound& b) { return NameBefore(a.Name, b.Name); });
  // The three lists share one index. They are appended to, so the search must arrive empty.
  for (const DosFound& f : found) {
    search->Matches.push_back(f.Name);
    search->AttributeList.push_back(f.Attributes);
    search->Sizes.push_back(f.Size);
  }
  if (search->Matches.empty()) return kDosNoMoreFiles;
  Fill(search);
  return kDosOk;
}

uint16_t DosFindNext(DosSearch* search) {
  if (search->Next >= search->Matches.size()) {
    // Only Name is emptied; Attributes and Size keep the last match's values.
    search->Name.clear();
    return kDosNoMoreFiles;
  }
  Fill(search);
  return kDosOk;
}

}  // namespace pc
