// SPDX-License-Identifier: GPL-3.0-or-later
// The half of the DOS directory search that every host shares: what a host's directory scan
// found, put in the DOS search order and handed out one match at a time.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/dos_files.h"

namespace pc {

// One directory entry that a host's scan kept: its name, DOS attributes and size.
struct DosFound {
  std::string Name;
  uint8_t Attributes;
  uint32_t Size;
};

// A directory's names as a host's scan read them, for the listings that are kept (see
// KeepDirectoryListings).
struct DosListing {
  uint16_t Error = kDosOk;         // the DOS error of reading the directory; then no names
  std::vector<std::string> Names;  // every entry but "." and "..", as read
  // The names by their folded form (FoldedName), each list in the order read.
  std::unordered_map<std::string, std::vector<std::string>> ByFoldedName;
};

// The kept listing of the host directory `host_dir` ("" for the current one), read with `read`
// (which fills Error or Names) the first time it is asked for; null when listings are not kept.
const DosListing* KeptListing(const std::string& host_dir,
                              void (*read)(const std::string& host_dir, DosListing* listing));

// Puts `found` into `search` in case-insensitive ASCII name order and makes the first one current;
// kDosNoMoreFiles when the scan kept nothing.
uint16_t StartSearchResults(std::vector<DosFound>& found, DosSearch* search);

}  // namespace pc
