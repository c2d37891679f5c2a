// SPDX-License-Identifier: GPL-3.0-or-later
// The sidecar reader and writer, with nlohmann/json's non-throwing parse and typed checks of every
// field, and the listing of a sidecar's pictures with the numbered PNGs of its folder.
#include "toolkit/sidecar.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "paths/paths.h"
#include "toolkit/json_names.h"
#include "toolkit/sha256.h"

namespace toolkit {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Returns false itself, so that a caller can set the reason and give up in one return statement. A
// null `reason` is allowed and the text is then dropped.
bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// An unsigned whole number of at most `max`.
bool Whole(const Json& object, const char* key, uint64_t max, uint64_t* value) {
  const auto it = object.find(key);
  // The parser stores only non-negative integers as unsigned, so -1, 3.0 and "3" all fail here,
  // and so does an absent key. Callers with an optional field therefore test for the key first. On
  // failure *value keeps what it had.
  if (it == object.end() || !it->is_number_unsigned()) return false;
  const uint64_t v = it->get<uint64_t>();
  if (v > max) return false;
  *value = v;
  return true;
}

// A file name without any directory: what folder import may write in the game's directory.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         paths::StaysInside(name);  // on Windows also no drive or stream
}

// An optional digest: absent or null leaves *out empty.
bool Digest(const Json& object, const char* key, std::string* out) {
  const auto it = object.find(key);
  // Success without touching *out, so "empty" holds only because ParseSidecar fills freshly
  // constructed structures.
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string() || !IsSha256Hex(it->get<std::string>())) return false;
  *out = it->get<std::string>();
  return true;
}

// An optional name (absent or null leaves *out empty); one that is not UTF-8 comes back from
// its bytes.
bool Name(const Json& object, const char* key, std::string* out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  return GetName(object, key, out);
}

// `k` is the entry's position in the array. Fields that the entry lacks are left alone, so `image`
// must come in with its default values; on failure it may be half filled.
bool ParseImage(const Json& entry, size_t k, SidecarImage* image, std::string* reason) {
  const std::string where = "image " + std::to_string(k);
  if (!entry.is_object()) return Fail(reason, where + " is not an object");
  uint64_t v = 0;
  // The index must equal the position. ListSidecarPictures relies on this when it uses a picture's
  // number to index both its own list and `Images`.
  if (!Whole(entry, "index", 1u << 20, &v) || v != k) {
    return Fail(reason, where + ": \"index\" is not " + std::to_string(k));
  }
  image->Index = static_cast<uint32_t>(v);
  // A key that is present must hold a number: "width": null is refused, unlike a null digest or
  // name, which counts as absent. The same goes for "height" and the two offsets.
  if (entry.contains("width")) {
    if (!Whole(entry, "width", 65535, &v)) return Fail(reason, where + ": bad \"width\"");
    image->Width = static_cast<uint32_t>(v);
  }
  if (entry.contains("height")) {
    if (!Whole(entry, "height", 65535, &v)) return Fail(reason, where + ": bad \"height\"");
    image->Height = static_cast<uint32_t>(v);
  }
  if (entry.contains("top_offset")) {
    if (!Whole(entry, "top_offset", 255, &v)) return Fail(reason, where + ": bad \"top_offset\"");
    // The flag tells an offset of 0 from none at all, so SidecarText can leave the key out again.
    image->HasTopOffset = true;
    image->TopOffset = static_cast<uint8_t>(v);
  }
  if (entry.contains("tab_offset")) {
    if (!Whole(entry, "tab_offset", 65535, &v)) return Fail(reason, where + ": bad \"tab_offset\"");
    image->HasTabOffset = true;
    image->TabOffset = static_cast<uint16_t>(v);
  }
  const auto empty = entry.find("empty");
  if (empty != entry.end()) {
    if (!empty->is_boolean()) return Fail(reason, where + ": \"empty\" is not true or false");
    image->Empty = empty->get<bool>();
  }
  if (!Digest(entry, "sha256", &image->Sha256)) {
    return Fail(reason, where + ": \"sha256\" is not 64 lower-case hex digits");
  }
  const auto file = entry.find("file");
  if (file == entry.end()) return Fail(reason, where + ": no \"file\"");
  // A null file is accepted in two cases: the image is marked empty, or "error" holds a text that
  // is not empty. In the second case `Empty` stays false here, and ListSidecarPictures turns the
  // image into an empty picture.
  if (file->is_null()) {
    if (!image->Empty) {
      // A picture that export could not decode: import gives it back as an empty one.
      const auto error = entry.find("error");
      if (error == entry.end() || !error->is_string() || error->get<std::string>().empty()) {
        return Fail(reason, where + " has no \"file\" and no \"error\"");
      }
      image->Error = error->get<std::string>();
    }
    return true;
  }
  // An image is either empty or has a picture, so a file name together with "empty": true is
  // refused.
  if (!file->is_string() || image->Empty) return Fail(reason, where + ": bad \"file\"");
  GetName(entry, "file", &image->File);
  // F415: a name that would leave the sidecar's folder, by either separator on Windows.
  if (!paths::StaysInside(image->File)) {
    return Fail(reason, where + ": \"file\" must be a path inside the sidecar's directory");
  }
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as one. A path that cannot be
  // examined counts as not being one.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "NNN.png" (any case of the extension, at most 9 digits): true with its number.
bool PictureNumber(const std::string& name, size_t* number) {
  // The extension takes the last 4 characters, and at least one digit must come before it:
  // "007.png" has 7 characters, which puts the dot at 3, while ".png" gives 0 and is refused. With
  // at most 9 digits the number stays below 1,000,000,000, so the sum below cannot overflow even a
  // 32-bit size_t.
  const size_t dot = name.size() >= 5 ? name.size() - 4 : 0;
  if (dot == 0 || dot > 9) return false;
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension != ".png") return false;
  size_t n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    // Leading zeros do not count: "7.png" and "007.png" both give 7, which ListSidecarPictures
    // reports as one number under two names.
    n = n * 10 + static_cast<size_t>(name[i] - '0');
  }
  *number = n;
  return true;
}

}  // namespace

// Checks the fields one after another and stops at the first fault. *out is reset at the start and
// filled on the way, so after a failure it holds whatever was read up to then and is of use only
// when the result is true.
bool ParseSidecar(const std::string& text, Sidecar* out, std::string* reason) {
  *out = Sidecar();
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail(reason, "not a JSON object");
  const auto format = doc.find("format");
  if (format == doc.end() || !format->is_string() || *format != "dosgfx-export") {
    return Fail(reason, "not a dosgfx export sidecar (\"format\" is not \"dosgfx-export\")");
  }
  uint64_t version = 0;
  // The version is kept because ListSidecarPictures needs it to choose the default folder and to
  // tell which pictures were added.
  if (!Whole(doc, "version", 1000, &version) || version < 1 || version > kSidecarVersion) {
    return Fail(reason, "a sidecar version other than 1 or 2");
  }
  out->Version = static_cast<uint32_t>(version);
  const auto kind = doc.find("kind");
  static const char* const kKinds[] = {"SPK", "PCK", "SCR", "GRF", "DAT", "OBR"};
  bool known = false;
  if (kind != doc.end() && kind->is_string()) {
    for (const char* k : kKinds) known = known || *kind == k;
  }
  if (!known) return Fail(reason, "\"kind\" is not one of SPK PCK SCR GRF DAT OBR");
  out->Kind = kind->get<std::string>();
  // An absent, null or empty source passes. ListSidecarPictures can then learn the folder only
  // from the paths of the listed pictures.
  if (!Name(doc, "source", &out->Source) || (!out->Source.empty() && !PlainName(out->Source))) {
    return Fail(reason, "\"source\" is not a file name without a directory");
  }
  if (!Digest(doc, "source_sha256", &out->SourceSha256)) {
    return Fail(reason, "\"source_sha256\" is not 64 lower-case hex digits");
  }
  if (!Name(doc, "tab", &out->Tab) || (!out->Tab.empty() && !PlainName(out->Tab))) {
    return Fail(reason, "\"tab\" is not a file name without a directory");
  }
  if (!Digest(doc, "tab_sha256", &out->TabSha256)) {
    return Fail(reason, "\"tab_sha256\" is not 64 lower-case hex digits");
  }
  if (!Name(doc, "palette", &out->Palette)) return Fail(reason, "\"palette\" is not text");
  const auto transparent = doc.find("transparent_index");
  if (transparent != doc.end() && !transparent->is_null()) {
    uint64_t index = 0;
    // `Transparent` is only a flag and SidecarText always writes 255 for it, so another index
    // could not be kept and is refused.
    if (!Whole(doc, "transparent_index", 255, &index) || index != 255) {
      return Fail(reason, "\"transparent_index\" is not 255");
    }
    out->Transparent = true;
  }
  const auto tile = doc.find("tile_width");
  // Null, absent and 0 all end as `TileWidth` 0, which SidecarText writes as null.
  if (tile != doc.end() && !tile->is_null()) {
    uint64_t w = 0;
    if (!Whole(doc, "tile_width", 65535, &w)) return Fail(reason, "\"tile_width\" is not a number");
    out->TileWidth = static_cast<uint16_t>(w);
  }
  const auto tiles = doc.find("tiles");
  if (tiles != doc.end()) {
    if (!tiles->is_boolean()) return Fail(reason, "\"tiles\" is not true or false");
    out->Tiles = tiles->get<bool>();
  }
  const auto images = doc.find("images");
  if (images == doc.end() || !images->is_array()) return Fail(reason, "no \"images\" array");
  for (size_t k = 0; k < images->size(); ++k) {
    // A new image for each entry: one shared by the loop would carry fields over from the entry
    // before it.
    SidecarImage image;
    if (!ParseImage((*images)[k], k, &image, reason)) return false;
    out->Images.push_back(image);
  }
  return true;
}

// The order of the assignments is the order of the keys in the text, since ordered_json keeps
// insertion order where plain json would sort them by name.
std::string SidecarText(const Sidecar& s) {
  const auto digest = [](const std::string& hex) {
    // An empty digest becomes null, which Digest reads back as empty.
    return hex.empty() ? OrderedJson() : OrderedJson(hex);
  };
  OrderedJson doc;
  doc["format"] = "dosgfx-export";
  // Not `s.Version`: a version 1 sidecar that is read and written again becomes version 2. Its
  // pictures without a digest then count as added in ListSidecarPictures.
  doc["version"] = kSidecarVersion;
  PutName(doc, "source", s.Source);
  doc["source_sha256"] = digest(s.SourceSha256);
  doc["kind"] = s.Kind;
  doc["tile_width"] = s.TileWidth ? OrderedJson(s.TileWidth) : OrderedJson();
  PutName(doc, "palette", s.Palette);
  doc["transparent_index"] = s.Transparent ? OrderedJson(255) : OrderedJson();
  if (s.Kind == "PCK") {
    PutName(doc, "tab", s.Tab);
    doc["tab_sha256"] = digest(s.TabSha256);
  }
  doc["tiles"] = s.Tiles;
  OrderedJson images = OrderedJson::array();
  for (const SidecarImage& image : s.Images) {
    OrderedJson entry;
    entry["index"] = image.Index;
    if (image.File.empty()) {
      entry["file"] = OrderedJson();
    } else {
      PutName(entry, "file", image.File);
    }
    if (!image.File.empty()) entry["sha256"] = digest(image.Sha256);
    entry["width"] = image.Width;
    entry["height"] = image.Height;
    if (image.HasTopOffset) entry["top_offset"] = image.TopOffset;
    if (image.HasTabOffset) entry["tab_offset"] = image.TabOffset;
    entry["empty"] = image.Empty;
    if (!image.Error.empty()) entry["error"] = image.Error;
    images.push_back(entry);
  }
  doc["images"] = images;
  return JsonText(doc, 2) + "\n";
}

std::string SidecarName(const std::string& source) {
  return source + ".json";
}

std::string PictureFileName(const std::string& source) {
  return source + ".png";
}

// F583: never the name of a game file, so that OUTDIR may be the game's directory.
std::string PictureFolderName(const std::string& source) {
  return source + ".d";
}

std::string NumberedPictureName(size_t number, size_t count) {
  // The digits follow the largest number, not the count: 1,000 pictures end at 999 and keep three
  // digits, while 1,001 end at 1000 and need four, so 7 becomes "0007.png". The test for 0 keeps
  // the subtraction from wrapping around.
  const size_t largest = count > 0 ? count - 1 : 0;
  const int digits = std::max<int>(3, static_cast<int>(std::to_string(largest).size()));
  // Room for the longest name: 20 digits of a 64-bit number, ".png" and the NUL make 25.
  char name[32];
  std::snprintf(name, sizeof name, "%0*zu.png", digits, number);
  return name;
}

std::string SidecarOfFolder(const std::string& folder) {
  const std::string trimmed = paths::TrimSeparators(folder);
  // "out/F.d" leads to "out/F.json" if that file is there. If not, the ".d" may belong to the
  // source's own name, as in a version 1 folder, and the result is "out/F.d.json". That last path
  // is returned without a look at whether it exists.
  if (trimmed.size() > 2 && trimmed.compare(trimmed.size() - 2, 2, ".d") == 0) {
    const std::string beside = trimmed.substr(0, trimmed.size() - 2) + ".json";
    if (IsRegularFile(beside)) return beside;
  }
  return trimmed + ".json";
}

bool ListSidecarPictures(const std::string& sidecar_path, const Sidecar& sidecar,
                         std::vector<SidecarPicture>* pictures,
                         std::vector<SidecarProblem>* problems) {
  pictures->clear();
  // `problems` is added to, not cleared, so the caller may collect those of several calls. The
  // result depends only on the ones added from here on.
  const size_t before = problems->size();
  const std::string directory = paths::DirectoryOf(sidecar_path);
  // The folder of a PCK's or tiled DAT's pictures: where its listed pictures lie, else where
  // export would have put them.
  std::string folder;
  for (const SidecarImage& image : sidecar.Images) {
    const size_t name_start = paths::NameStart(image.File);
    if (name_start > 0) {
      // Drops the separator too: in "F.d/000.png" the name starts at 4 and the folder is "F.d".
      // The first image with a directory decides for all.
      folder = image.File.substr(0, name_start - 1);
      break;
    }
  }
  if (folder.empty() && !sidecar.Source.empty()) {
    folder = sidecar.Version >= 2 ? PictureFolderName(sidecar.Source) : sidecar.Source;
  }
  for (const SidecarImage& image : sidecar.Images) {
    SidecarPicture picture;
    picture.Index = image.Index;
    picture.Empty = image.Empty;
    picture.Width = image.Width;
    picture.Height = image.Height;
    picture.TopOffset = image.TopOffset;
    picture.Sha256 = image.Sha256;
    picture.Error = image.Error;
    // A picture that could not be decoded is handled as an empty one. Its `File` and `Path` stay
    // blank, and the test for a missing file is skipped.
    if (!image.Error.empty()) picture.Empty = true;
    // Version 1 records no digests, so a missing one says something only from version 2 on: the
    // entry is not one that export wrote.
    picture.Added = sidecar.Version >= 2 && !picture.Empty && image.Sha256.empty();
    if (!picture.Empty) {
      picture.File = image.File;
      picture.Path = paths::Join(directory, image.File);
      if (!IsRegularFile(picture.Path)) {
        problems->push_back({picture.Path, "picture " + std::to_string(image.Index) +
                                               " is missing (listed in " + sidecar_path + ")"});
      }
    }
    // Added even when its file is missing, so that position and number stay equal for the lookup
    // by number below.
    pictures->push_back(picture);
  }

  // F581: the numbered pictures past the last image are added, in number order.
  const bool numbered = sidecar.Kind == "PCK" || sidecar.Tiles;
  // A folder that cannot be opened is no problem in itself: the list then holds just the sidecar's
  // images.
  DIR* dir =
      numbered && !folder.empty() ? opendir(paths::Join(directory, folder).c_str()) : nullptr;
  if (dir != nullptr) {
    // readdir gives names in no particular order. The map sorts them by number, which the search
    // for gaps and the order of the added pictures depend on.
    std::map<size_t, std::string> found;  // by number: the name
    while (const struct dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      size_t number = 0;
      if (!PictureNumber(name, &number)) continue;
      const auto [it, fresh] = found.emplace(number, name);
      if (!fresh) {
        // Sorting the two names makes the message the same whichever was read first: for "7.png"
        // and "007.png" the problem is always put on "7.png".
        const std::string first = std::min(it->second, name), second = std::max(it->second, name);
        problems->push_back({paths::Join(paths::Join(directory, folder), second),
                             "number " + std::to_string(number) + " is also " + first});
      }
    }
    closedir(dir);
    const size_t listed = sidecar.Images.size();
    // One more than the largest number in use, so that the names in the messages are padded for
    // the whole set. With 3 images listed and 011.png in the folder it is 12.
    const size_t count = found.empty() ? listed : std::max(listed, found.rbegin()->first + 1);
    size_t next = listed;
    for (const auto& [number, name] : found) {
      const std::string relative = folder + "/" + name;
      const std::string path = paths::Join(directory, relative);
      if (number < listed) {
        SidecarPicture& picture = (*pictures)[number];
        // The folder has a picture for an image listed as empty or undecodable, and it takes that
        // place. Size, top offset and digest stay as recorded.
        if (picture.Empty) {
          picture.Empty = false;
          picture.Error.clear();
          picture.File = relative;
          picture.Path = path;
          picture.Added = true;
        } else if (paths::PathKey(sidecar.Images[number].File) != paths::PathKey(relative)) {
          // F417: the names compared as the file system compares them.
          problems->push_back({path, "number " + std::to_string(number) + " is picture " +
                                         sidecar.Images[number].File + " of " + sidecar_path});
        }
        continue;
      }
      // Each gap is reported once, by its first missing number. With 3 images listed and only
      // 005.png added, `next` is 3, so 003.png is named as missing; `next` then moves on to 6.
      if (number != next) {
        const std::string missing =
            paths::Join(paths::Join(directory, folder), NumberedPictureName(next, count));
        problems->push_back(
            {missing,
             "is missing, yet " + name + " follows: pictures added after " +
                 (listed == 0 ? std::string("the sidecar's")
                              : "its last picture " + NumberedPictureName(listed - 1, count)) +
                 " are numbered on without a gap"});
      }
      next = number + 1;
      SidecarPicture picture;
      // The position in the list, which equals the number in the file's name as long as there is
      // no gap. After a gap the two differ, but the call then returns false.
      picture.Index = static_cast<uint32_t>(pictures->size());
      picture.File = relative;
      picture.Path = path;
      picture.Added = true;
      pictures->push_back(picture);
    }
  }
  return problems->size() == before;
}

}  // namespace toolkit
