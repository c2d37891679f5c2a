// SPDX-License-Identifier: GPL-3.0-or-later
// The file catalogue: BuildCatalogue and ScanExtension over the directory search of the machine
// services.
#include "app/catalogue.h"

#include <algorithm>
#include <cstring>

#include "app/app_state.h"
#include "decoding/image_store.h"
#include "machine/files.h"

namespace app {

const char* const CatalogueExtensions[kExtensionCount] = {"DAT", "SPK", "PCK", "OBR", "GRF", "SCR"};

namespace {

void StoreName(uint16_t slot, const std::string& name) {
  EntryName& entry = State.Catalogue.EntryNames[slot];
  size_t length = std::min<size_t>(name.size(), kMaxNameLength);
  entry.Length = static_cast<uint8_t>(length);
  std::memcpy(entry.Text, name.data(), length);
}

}  // namespace

void ScanExtension(const char* extension) {
  // The pattern is joined as it stands: no separator added or removed, whatever BaseDirectory ends
  // with.
  std::string pattern = decoding::State.BaseDirectory + "/*." + extension;
  if (pattern.size() > machine::kMaxPath) pattern.resize(machine::kMaxPath);

  // F23: the catalogue has 512 slots; a full catalogue ends the scan.
  if (State.Catalogue.EntryCount >= kMaxEntries) return;
  machine::SearchRecord search;
  uint16_t status = machine::FindFirst(pattern, machine::kAttrArchive, search);
  while (status == 0) {
    StoreName(State.Catalogue.EntryCount, search.Name);
    ++State.Catalogue.EntryCount;
    if (State.Catalogue.EntryCount >= kMaxEntries) return;
    status = machine::FindNext(search);
  }
}

void BuildCatalogue() {
  State.Catalogue.EntryCount = 0;
  State.Catalogue.CurrentEntry = 0;
  State.Catalogue.LoadedEntry = kNoEntry;
  for (const char* extension : CatalogueExtensions) ScanExtension(extension);
}

uint16_t FindEntry(const std::string& name) {
  for (uint16_t i = 0; i < State.Catalogue.EntryCount; ++i) {
    if (EntryText(i) == name) return i;
  }
  for (uint16_t i = 0; i < State.Catalogue.EntryCount; ++i) {
    const std::string entry = EntryText(i);
    if (entry.size() == name.size() &&
        std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
          const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
          return upper(a) == upper(b);
        })) {
      return i;
    }
  }
  return kNoEntry;
}

std::string EntryText(uint16_t index) {
  if (index >= State.Catalogue.EntryCount) return std::string();
  const EntryName& entry = State.Catalogue.EntryNames[index];
  return std::string(entry.Text, entry.Length);
}

}  // namespace app
