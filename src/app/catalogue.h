// SPDX-License-Identifier: GPL-3.0-or-later
// The file catalogue of the viewer: the names of the graphics files of BaseDirectory, found once at
// start-up by directory search, in the order of the extension table and, within an extension, in
// the order the search returns them.
#pragma once
#include <cstdint>
#include <string>

namespace app {

constexpr uint16_t kMaxEntries = 512;
constexpr uint8_t kMaxNameLength = 12;
constexpr uint16_t kNoEntry = 0xFFFF;  // LoadedEntry when nothing is loaded

// A length-prefixed name of at most 12 characters.
struct EntryName {
  uint8_t Length;
  char Text[kMaxNameLength];
};

struct FileCatalogue {
  EntryName EntryNames[kMaxEntries] = {};
  uint16_t EntryCount = 0;
  uint16_t CurrentEntry = 0;
  uint16_t LoadedEntry = kNoEntry;
};

constexpr int kExtensionCount = 6;
extern const char* const CatalogueExtensions[kExtensionCount];

// Empties the catalogue and lists BaseDirectory for each extension of the table, in table order.
void BuildCatalogue();
// Appends every ordinary file of BaseDirectory with this extension (up to the 512 slots).
void ScanExtension(const char* extension);

// The slot holding `name` (the exact name first, else the first that differs only in ASCII case),
// or kNoEntry.
uint16_t FindEntry(const std::string& name);

// The name in slot `index` as text (empty outside 0 .. EntryCount - 1).
std::string EntryText(uint16_t index);

}  // namespace app
