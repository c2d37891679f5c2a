// SPDX-License-Identifier: GPL-3.0-or-later
// The half of the DOS directory search that every host shares: what a host's directory scan
// found, put in the DOS search order and handed out one match at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos_files.h"

namespace pc {

// One directory entry that a host's scan kept: its name, DOS attributes and size.
struct DosFound {
  std::string Name;
  uint8_t Attributes;
  uint32_t Size;
};

// Puts `found` into `search` in case-insensitive ASCII name order and makes the first one current;
// kDosNoMoreFiles when the scan kept nothing.
uint16_t StartSearchResults(std::vector<DosFound>& found, DosSearch* search);

}  // namespace pc
