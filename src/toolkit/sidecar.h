// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON sidecar that export writes beside its pictures and that import reads back: the kind,
// the source file and its SHA-256, and per image its picture file, size, PCK top offset, whether
// it is empty and the SHA-256 of the PNG as written. Also the layout of an export (the folder of a
// PCK's or tiled DAT's pictures and their numbered names) and the listing of a sidecar's pictures
// in number order, with the ones added to its folder since.
//
// Versions: 1 has no digests and puts a folder's pictures in OUTDIR/F/; 2 records the digests and
// puts them in OUTDIR/F.d/, so that exporting into the game's own directory works. Both are read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

constexpr uint32_t kSidecarVersion = 2;

struct SidecarImage {
  uint32_t Index = 0;
  std::string File;  // relative to the sidecar's directory; empty for an empty sprite
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool HasTopOffset = false;  // PCK
  uint8_t TopOffset = 0;
  bool HasTabOffset = false;  // PCK: the TAB entry it was read from
  uint16_t TabOffset = 0;
  bool Empty = false;
  std::string Error;   // why export could not decode it (then File is empty and Empty false)
  std::string Sha256;  // of the PNG as written; empty when the sidecar records none
};

struct Sidecar {
  uint32_t Version = kSidecarVersion;
  std::string Source;        // the game file's name, without directory
  std::string SourceSha256;  // of the game file as read or written; empty when not recorded
  std::string Kind;          // SPK PCK SCR GRF DAT OBR
  uint16_t TileWidth = 0;    // DAT; 0 otherwise
  std::string Palette;       // where the PNGs' palette came from ("file:PATH", "own", ...)
  bool Transparent = false;  // index 255 is transparent (SPK, PCK)
  std::string Tab;           // PCK: its TAB's name, and that file's SHA-256
  std::string TabSha256;
  bool Tiles = false;
  std::vector<SidecarImage> Images;  // in index order
};

// Parses the sidecar text of version 1 or 2. False with a short reason when it is not a
// dosgfx-export sidecar, a field has the wrong type or range (a digest that is not 64 lower-case
// hex digits, a source name with a directory in it), the indices are not 0, 1, 2, ... in order,
// or an image's file would leave the sidecar's directory. An image entry needs only "index" and
// "file": what export wrote has every field, an entry that a user adds for a new picture may give
// just its "top_offset".
bool ParseSidecar(const std::string& text, Sidecar* out, std::string* reason);

// The sidecar as text, always of the current version, keys in a fixed order.
std::string SidecarText(const Sidecar& sidecar);

// The layout of an export of the file `source` (a name without directory): its sidecar
// "F.json", its single picture "F.png", the folder "F.d" of a PCK's or tiled DAT's pictures.
std::string SidecarName(const std::string& source);
std::string PictureFileName(const std::string& source);
std::string PictureFolderName(const std::string& source);
// A folder picture's name: the number with as many digits as the largest number of `count`
// needs, at least three ("007.png"; "0007.png" among 1,200).
std::string NumberedPictureName(size_t number, size_t count);

// The sidecar that belongs to the directory `folder` that export wrote: "F.json" beside "F.d",
// or beside "F" (version 1).
std::string SidecarOfFolder(const std::string& folder);

// One picture of a sidecar, as an import takes it.
struct SidecarPicture {
  uint32_t Index = 0;
  std::string File;  // the PNG relative to the sidecar's directory; empty for an empty sprite
  std::string Path;  // the PNG, as the sidecar's directory and its file
  bool Empty = false;
  uint32_t Width = 0;  // of an empty sprite, as recorded
  uint32_t Height = 0;
  uint8_t TopOffset = 0;
  // Why export could not decode it: it is then an empty picture (unless the folder has a picture
  // of its number).
  std::string Error;
  std::string Sha256;  // as recorded; empty when the sidecar has none for it
  bool Added = false;  // not among what export wrote: a new entry or a new NNN.png in the folder
};

// The pictures of the sidecar read from `sidecar_path`, in number order: its images, then every
// NNN.png of its folder (a PCK's, a tiled DAT's) numbered past the last image, added with top
// offset 0. A folder picture for an image that the sidecar lists as empty is that image's new
// picture. False with a problem per fault, each naming the number: an image whose PNG is gone, a
// number missing before an added picture, one number under two names.
struct SidecarProblem {
  std::string Name;  // the file or folder, for "dosgfx: NAME: reason"
  std::string Reason;
};
bool ListSidecarPictures(const std::string& sidecar_path, const Sidecar& sidecar,
                         std::vector<SidecarPicture>* pictures,
                         std::vector<SidecarProblem>* problems);

}  // namespace toolkit
