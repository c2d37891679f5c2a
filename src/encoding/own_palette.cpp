// SPDX-License-Identifier: GPL-3.0-or-later
// A picture's own palette, made with libimagequant (used for a GRF from true colour without a
// palette file).
#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "encoding/colour_map.h"

namespace encoding {

bool MakeOwnPalette(const uint8_t* rgba, uint32_t width, uint32_t height, const bool locked[256],
                    uint8_t palette_rgb8[768], std::string* reason) {
  std::memset(palette_rgb8, 0, 768);
  int usable = 0;
  for (int i = 0; i < 256; ++i) usable += locked[i] ? 0 : 1;
  if (usable < 2) {
    if (reason) *reason = "fewer than two palette indices are unlocked";
    return false;
  }
  // Opaque copy: transparency takes no part in the palette.
  std::vector<uint8_t> opaque(rgba, rgba + size_t{width} * height * 4);
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  liq_attr* attr = liq_attr_create();
  if (!attr) {
    if (reason) *reason = "libimagequant could not start";
    return false;
  }
  liq_set_max_colors(attr, usable);
  liq_image* image = liq_image_create_rgba(attr, opaque.data(), static_cast<int>(width),
                                           static_cast<int>(height), 0);
  liq_result* result = nullptr;
  bool ok = image && liq_image_quantize(image, attr, &result) == LIQ_OK;
  if (ok) {
    const liq_palette* palette = liq_get_palette(result);
    unsigned k = 0;
    for (int i = 0; i < 256 && k < palette->count; ++i) {
      if (locked[i]) continue;
      palette_rgb8[3 * i] = palette->entries[k].r;
      palette_rgb8[3 * i + 1] = palette->entries[k].g;
      palette_rgb8[3 * i + 2] = palette->entries[k].b;
      ++k;
    }
  } else if (reason) {
    *reason = "libimagequant could not make a palette for the picture";
  }
  if (result) liq_result_destroy(result);
  if (image) liq_image_destroy(image);
  liq_attr_destroy(attr);
  return ok;
}

}  // namespace encoding
