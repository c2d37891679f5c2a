// SPDX-License-Identifier: GPL-3.0-or-later
// The preview: the bytes in a scratch folder, loaded as the viewer's first load of the file,
// drawn screen by screen into the frame buffer, the screens stacked into one PNG.
#include "toolkit/preview.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "app/page_view.h"
#include "decoding/image_store.h"
#include "paths/paths.h"
#include "png/png_write.h"
#include "presentation/frame.h"
#include "toolkit/decode.h"
#include "toolkit/whole_file.h"

namespace toolkit {

namespace {

using presentation::FrameBuffer;
using presentation::kScreenHeight;
using presentation::kScreenWidth;

// Appends the frame buffer's rows `first` .. `first + count - 1` to the picture.
void TakeRows(uint32_t first, uint32_t count, std::vector<uint8_t>* pixels) {
  pixels->insert(pixels->end(), FrameBuffer + first * kScreenWidth,
                 FrameBuffer + (first + count) * kScreenWidth);
}

// F582: the screens of the loaded file, all of them, as the viewer draws each: the pixels of a
// picture kScreenWidth wide.
std::vector<uint8_t> DrawScreens(uint8_t kind, uint16_t result) {
  std::vector<uint8_t> pixels;
  if (kind == decoding::kKindPck) {
    // As the page view draws a page: every cell from the page's first sprite, opaque.
    const int count = decoding::Store.TabEntryCount;
    const int pages = std::max(1, (count + app::kCellsPerPage - 1) / app::kCellsPerPage);
    for (int page = 0; page < pages; ++page) {
      presentation::ClearFrame(app::kPageBackground);
      for (int cell = 0; cell < app::kCellsPerPage; ++cell) {
        const int i = page * app::kCellsPerPage + cell;
        if (i >= count) break;
        presentation::DrawSprite(static_cast<uint16_t>(i),
                                 app::kCellWidth * (cell % app::kPageColumns),
                                 app::kCellHeight * (cell / app::kPageColumns), 0, 0, false);
      }
      TakeRows(0, kScreenHeight, &pixels);
    }
    return pixels;
  }
  // One picture from the top-left corner; a taller one scrolled a screen at a time, the last
  // screen ending at its last row, as far as the viewer's scroll goes.
  const uint32_t height = decoding::Store.Sprites[result].Height;
  const uint32_t total = std::max<uint32_t>(height, kScreenHeight);
  for (uint32_t row = 0; row < total; row += kScreenHeight) {
    const uint32_t first = std::min<uint32_t>(row, total - kScreenHeight);
    if (height > kScreenHeight) decoding::SetFirstRow(static_cast<uint16_t>(first));
    presentation::ClearFrame(app::kPageBackground);
    presentation::DrawSprite(result, 0, 0, 0, 0, false);
    const uint32_t from = row - first;  // rows of this screen already taken from the one before
    TakeRows(from, kScreenHeight - from, &pixels);
  }
  return pixels;
}

}  // namespace

bool PreviewPng(const std::string& name, const std::vector<uint8_t>& file,
                const std::vector<uint8_t>& tab, const uint8_t palette[768],
                const std::string& scratch, std::vector<uint8_t>* png, std::string* reason) {
  std::random_device random;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
  const std::string folder = paths::Join(scratch, std::string(".dosgfx-preview-") + suffix);
  if (!MakeDirectories(folder, reason)) return false;
  const NameFacts facts = FactsOfName(name);
  bool ok = WriteWholeFile(paths::Join(folder, name), file.data(), file.size(), reason);
  if (ok && facts.Kind == decoding::kKindPck) {
    ok = WriteWholeFile(paths::Join(folder, TabNameOf(facts.LoaderName)), tab.data(), tab.size(),
                        reason);
  }
  std::vector<uint8_t> pixels;
  if (ok) {
    const Input input{paths::Join(folder, name), folder, name, kNotInCatalogue, {}};
    const uint16_t result = LoadFresh(input, decoding::kAllSprites);
    if (result == decoding::kLoadFailed) {
      ok = false;
      *reason = "the viewer cannot load the result: " + WhyLoadFails(input);
    } else {
      pixels = DrawScreens(facts.Kind, result);
    }
    decoding::CloseImageFile();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!ok) return false;
  png::Sink sink;
  sink.Bytes = png;
  return png::WriteIndexed(sink, pixels.data(), kScreenWidth,
                           static_cast<uint32_t>(pixels.size() / kScreenWidth), palette,
                           png::kNoTransparency, reason);
}

}  // namespace toolkit
