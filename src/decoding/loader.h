// SPDX-License-Identifier: GPL-3.0-or-later
// Load dispatch and file-name rules: LoadImage applies the special names of the game, LoadImageFile
// chooses the kind, manages the held ImageFile and the TAB companion, and calls DecodeSprite.
#pragma once
#include <cstdint>
#include <string>

namespace decoding {

// What LoadImage makes of a name before it loads: the name cut to 12 characters and upper-cased,
// the kind a special name sets (0: chosen by the extension when the file is opened) and the
// selector passed on (the tile width for a DAT name).
struct NameRule {
  std::string Name;
  uint8_t Kind;
  uint16_t Width;
};
NameRule ApplyNameRules(const std::string& name, uint16_t selector);
// The kind a load of `name` decodes it as: the special name's, else the first of .SPK, .PCK, .SCR,
// .GRF, .DAT and .OBR, tried in that order, that occurs anywhere in the rule's name; 0 when it has
// none of the six.
uint8_t KindOfName(const std::string& name);

// Result: a sprite index, or 0xFFFF (-1) for failure.
uint16_t LoadImage(const std::string& name, uint16_t selector);
uint16_t LoadImageFile(const std::string& name, uint8_t kind, uint16_t selector);

// Decodes one sprite of kind `kind` from ImageFile into a new directory entry. `index_or_width` is
// the sprite's TAB index for a PCK file and the tile width for a DAT file (the other kinds ignore
// it). `position_by_tab`: a PCK sprite starts at its TAB offset (the calling load read the TAB);
// otherwise every kind starts where ImageFile stands.
uint16_t DecodeSprite(uint16_t index_or_width, uint8_t kind, bool position_by_tab);

}  // namespace decoding
