// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's desktop side: the start file, the report of what is shown, the reload.
#include "app/desktop.h"

#include <algorithm>
#include <cstring>

#include "app/app_state.h"
#include "app/catalogue.h"
#include "app/page_view.h"
#include "app/viewer.h"
#include "decoding/image_store.h"
#include "machine/desktop.h"
#include "machine/files.h"

namespace app {

namespace {

struct DesktopState {
  std::string StartName;  // the file to start at (empty: the first entry)
  std::string Directory;  // the viewed directory as typed (BaseDirectory may be a short name of it)
  // The palette file read last, and the Palette it gave, to tell a picture's own palette from it.
  machine::ShownPalette PaletteFile = machine::ShownPalette::VgaColours;
  uint8_t FilePalette[768] = {};
};

DesktopState Desktop;

bool HasCatalogueExtension(const std::string& name) {
  for (const char* extension : CatalogueExtensions) {
    const size_t length = std::strlen(extension);
    if (name.size() <= length + 1 || name[name.size() - length - 1] != '.') continue;
    bool same = true;
    for (size_t i = 0; i < length; ++i) {
      char c = name[name.size() - length + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      same = same && c == extension[i];
    }
    if (same) return true;
  }
  return false;
}

// True when BaseDirectory can be listed (an empty directory can; one that may be searched but not
// read cannot).
bool DirectoryListable() {
  machine::SearchRecord search;
  const uint16_t status =
      machine::FindFirst(decoding::State.BaseDirectory + "/*.*", machine::kAttrArchive, search);
  return status == 0 || status == machine::kNoMoreFiles;
}

// The slot of `name` in the catalogue; F315: when the directory cannot be listed, the file of that
// name joins the empty catalogue alone (the loads tell whether it is there).
uint16_t EntryOrJoined(const std::string& name) {
  if (name.empty()) return kNoEntry;
  const uint16_t entry = FindEntry(name);
  if (entry != kNoEntry) return entry;
  if (State.Catalogue.EntryCount != 0 || !HasCatalogueExtension(name) || DirectoryListable()) {
    return kNoEntry;
  }
  EntryName& slot = State.Catalogue.EntryNames[0];
  const size_t length = std::min<size_t>(name.size(), kMaxNameLength);
  slot.Length = static_cast<uint8_t>(length);
  std::memcpy(slot.Text, name.data(), length);
  State.Catalogue.EntryCount = 1;
  return 0;
}

machine::ShownPalette ShownColours() {
  if (decoding::State.PaletteFromPicture &&
      (Desktop.PaletteFile == machine::ShownPalette::VgaColours ||
       std::memcmp(decoding::Store.Palette, Desktop.FilePalette, sizeof Desktop.FilePalette) !=
           0)) {
    return machine::ShownPalette::Own;
  }
  return Desktop.PaletteFile;
}

}  // namespace

void StartDesktop() {
  Desktop = DesktopState{};
}

// F300, F314: a file (or FIFO, or device) is told from a directory by the host's file status.
// F316: a directory too long for the file services is reached by a short name of it.
void ViewPath(const std::string& path) {
  Desktop.StartName.clear();
  Desktop.Directory = path;
  if (machine::NamesNonDirectory(path)) {
    Desktop.StartName = NameOfFile(path);
    Desktop.Directory = DirectoryOfFile(path);
  }
  decoding::SetBaseDirectory(machine::ReachableDirectory(Desktop.Directory));
}

const std::string& ViewedDirectory() {
  return Desktop.Directory;
}

void SettleStartEntry() {
  const uint16_t entry = EntryOrJoined(Desktop.StartName);
  if (entry != kNoEntry) State.Catalogue.CurrentEntry = entry;
}

void NotePaletteFileRead(const char* name) {
  Desktop.PaletteFile = std::strcmp(name, kPaletteFile2) == 0 ? machine::ShownPalette::File2
                                                              : machine::ShownPalette::File1;
  std::memcpy(Desktop.FilePalette, decoding::Store.Palette, sizeof Desktop.FilePalette);
}

// F310: what the screen shows, for the window's title.
void ReportShown() {
  machine::ShownReport report;
  report.Directory = Desktop.Directory;
  if (State.Catalogue.EntryCount != 0) {
    report.Name = EntryText(State.Catalogue.CurrentEntry);
    report.Loads = State.Catalogue.LoadedEntry == State.Catalogue.CurrentEntry;
    const int count = decoding::Store.TabEntryCount;
    if (report.Loads && IsPageName(report.Name) && count != 0) {
      report.Page = static_cast<uint16_t>(State.View.CurrentPage + 1);
      report.PageCount = static_cast<uint16_t>((count + kCellsPerPage - 1) / kCellsPerPage);
    }
  }
  report.Palette = ShownColours();
  machine::TellShown(report);
}

// F311, F312, F313: the reload of F5, of a change on disk and of a drop.
void Reload(const std::string& dropped) {
  std::string name = EntryText(State.Catalogue.CurrentEntry);
  uint16_t position = State.Catalogue.CurrentEntry;
  ReloadPosition kept;
  kept.Page = State.View.CurrentPage;
  kept.FirstRow = decoding::Store.Sprites[0].FirstRow;
  if (!dropped.empty()) {
    ViewPath(dropped);
    name = Desktop.StartName;
    position = 0;
    kept = ReloadPosition{};
  }
  decoding::ForgetImageFile();  // the file shown is read afresh, not from the held descriptor
  BuildCatalogue();
  uint16_t entry = EntryOrJoined(name);
  if (entry == kNoEntry) {
    const uint16_t count = State.Catalogue.EntryCount;
    entry = count == 0 ? 0 : std::min<uint16_t>(position, static_cast<uint16_t>(count - 1));
  }
  State.Catalogue.CurrentEntry = entry;
  ShowReloadedPage(kept);
  ReportShown();
}

}  // namespace app
