// SPDX-License-Identifier: GPL-3.0-or-later
// Reading back the JSON sidecar that export writes beside its pictures: the kind, and per image
// its picture file, size, PCK top offset and whether it is empty. Every field is checked for its
// type and range; a sidecar that does not fit is refused with a reason.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

struct SidecarImage {
  uint32_t Index = 0;
  std::string File;  // relative to the sidecar's directory; empty for an empty sprite
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t TopOffset = 0;
  bool Empty = false;
};

struct Sidecar {
  std::string Source;
  std::string Kind;  // SPK PCK SCR GRF DAT OBR
  uint16_t TileWidth = 0;
  bool Tiles = false;
  std::vector<SidecarImage> Images;  // in index order
};

// Parses the sidecar text. False with a short reason when it is not a dosgfx-export sidecar of
// version 1, a field has the wrong type or range, the indices are not 0, 1, 2, ... in order, an
// image's file would leave the sidecar's directory, or an image is marked as one that export
// could not decode.
bool ParseSidecar(const std::string& text, Sidecar* out, std::string* reason);

}  // namespace toolkit
