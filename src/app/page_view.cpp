// SPDX-License-Identifier: GPL-3.0-or-later
// The page view: ShowPage and CyclePaletteFile.
#include "app/page_view.h"

#include <string>

#include "app/app_state.h"
#include "app/catalogue.h"
#include "app/desktop.h"
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "machine/files.h"
#include "machine/ports_timing.h"
#include "presentation/frame.h"
#include "presentation/palette_dac.h"
#include "presentation/palette_files.h"

namespace app {

namespace {

enum class Fade { None, Black, White };

Fade ChooseFade(bool fade) {
  if (!fade) return Fade::None;
  uint8_t v = machine::TimerLowByte();
  if (v == 0) v = 1;  // a requested fade always happens
  return v < 128 ? Fade::Black : Fade::White;
}

void DrawSpritePage() {
  int count = decoding::Store.TabEntryCount;
  if (count == 0) return;
  int pages = count / kCellsPerPage + (count % kCellsPerPage != 0 ? 1 : 0);
  State.View.PageCount = static_cast<uint8_t>(pages);
  int base = State.View.CurrentPage * kCellsPerPage;
  for (int r = 0; r < kPageRows; ++r) {
    for (int c = 0; c < kPageColumns; ++c) {
      int i = base + kPageColumns * r + c;
      if (i > count - 1) return;
      presentation::DrawSprite(static_cast<uint16_t>(i), kCellWidth * c, kCellHeight * r, 0, 0,
                               false);
    }
  }
}

// Loads the current entry into the emptied store; false when the load failed.
bool LoadCurrentEntry() {
  presentation::ResetSprites();
  if (decoding::TakePaletteFromPicture()) {
    // Put back the palette file read last: invert first, so the toggle ends where it was.
    State.PaletteToggle = !State.PaletteToggle;
    CyclePaletteFile();
  }
  State.View.LoadResult =
      decoding::LoadImage(EntryText(State.Catalogue.CurrentEntry), decoding::kAllSprites);
  if (State.View.LoadResult == decoding::kLoadFailed) {
    State.Catalogue.LoadedEntry = kNoEntry;
    return false;
  }
  State.View.CurrentPage = 0;
  State.Catalogue.LoadedEntry = State.Catalogue.CurrentEntry;
  return true;
}

// The pages of the loaded PCK file's TAB, as the sprite page layout counts them.
int PagesOfTab() {
  const int count = decoding::Store.TabEntryCount;
  return count / kCellsPerPage + (count % kCellsPerPage != 0 ? 1 : 0);
}

// F312: after a reload's fresh load, the page (and a tall DAT picture's first row) shown before,
// where the file still has it.
void RestorePosition(const ReloadPosition& position) {
  if (position.Page < PagesOfTab()) State.View.CurrentPage = position.Page;
  const decoding::SpriteEntry& first = decoding::Store.Sprites[0];
  if (decoding::Store.FileKind == decoding::kKindDat && first.Height > machine::kScreenHeight &&
      position.FirstRow <= first.Height - machine::kScreenHeight) {
    decoding::SetFirstRow(position.FirstRow);
  }
}

// ShowPage, and with `reload` the reload's page change: the palette file read last is read again
// (into the Palette; the fade in brings it to the DAC), the entry is loaded afresh (the caller has
// forgotten what was loaded) and shown at `reload`'s position, and an emptied catalogue shows the
// page background.
void ShowPageOrReload(bool fade, const ReloadPosition* reload) {
  if (State.Catalogue.EntryCount == 0 && reload == nullptr) return;
  Fade kind = ChooseFade(fade);
  if (kind == Fade::Black) presentation::FadeOutToBlack(kFadeSteps);
  if (kind == Fade::White) presentation::FadeOutToWhite(kFadeSteps);

  presentation::ClearFrame(kPageBackground);
  if (reload != nullptr) {
    static_cast<void>(decoding::TakePaletteFromPicture());
    static_cast<void>(ReadPaletteFile(State.PaletteToggle ? kPaletteFile1 : kPaletteFile2));
  }
  bool loaded = false;
  if (State.Catalogue.EntryCount != 0) {
    loaded = State.Catalogue.LoadedEntry == State.Catalogue.CurrentEntry || LoadCurrentEntry();
    if (loaded && reload != nullptr) RestorePosition(*reload);
  }
  if (loaded) {
    if (IsPageName(EntryText(State.Catalogue.CurrentEntry))) {
      DrawSpritePage();
    } else {
      presentation::DrawSprite(State.View.LoadResult, 0, 0, 0, 0, false);
    }
  }
  presentation::PresentFrame();

  if (kind == Fade::Black) presentation::FadeInFromBlack(kFadeSteps);
  if (kind == Fade::White) presentation::FadeInFromWhite(kFadeSteps);
}

}  // namespace

bool IsPageName(const std::string& name) {
  return name.find(".PCK") != std::string::npos || name.find(".pck") != std::string::npos;
}

bool ReadPaletteFile(const char* name) {
  // The name carries no directory: the file comes from the current directory. A failed read
  // leaves the Palette as it was.
  bool read = presentation::LoadTextPalette(name);
  // F301: a palette file that the current directory lacks is read from the viewed directory.
  if (!read && !machine::FileExists(name)) {
    read = presentation::LoadTextPalette(decoding::State.BaseDirectory + "/" + name);
  }
  if (read) NotePaletteFileRead(name);
  return read;
}

bool CyclePaletteFile() {
  // A failed read leaves the Palette as it was, and the DAC is written all the same.
  const bool read = ReadPaletteFile(State.PaletteToggle ? kPaletteFile2 : kPaletteFile1);
  State.PaletteToggle = !State.PaletteToggle;
  presentation::WritePaletteToDac();
  return read;
}

void ShowPage(bool fade) {
  ShowPageOrReload(fade, nullptr);
}

void ShowReloadedPage(const ReloadPosition& position) {
  ShowPageOrReload(true, &position);
}

}  // namespace app
