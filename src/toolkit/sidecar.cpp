// SPDX-License-Identifier: GPL-3.0-or-later
// The sidecar reader, with nlohmann/json's non-throwing parse and typed checks of every field.
#include "toolkit/sidecar.h"

#include <nlohmann/json.hpp>

namespace toolkit {

namespace {

using Json = nlohmann::json;

bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// An unsigned whole number of at most `max`.
bool Whole(const Json& object, const char* key, uint64_t max, uint64_t* value) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return false;
  const uint64_t v = it->get<uint64_t>();
  if (v > max) return false;
  *value = v;
  return true;
}

// A relative path that stays inside the sidecar's directory.
bool SafeRelative(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool ParseSidecar(const std::string& text, Sidecar* out, std::string* reason) {
  *out = Sidecar();
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail(reason, "not a JSON object");
  const auto format = doc.find("format");
  if (format == doc.end() || !format->is_string() || *format != "dosgfx-export") {
    return Fail(reason, "not a dosgfx export sidecar (\"format\" is not \"dosgfx-export\")");
  }
  uint64_t version = 0;
  if (!Whole(doc, "version", 1000, &version) || version != 1) {
    return Fail(reason, "a sidecar version other than 1");
  }
  const auto kind = doc.find("kind");
  static const char* const kKinds[] = {"SPK", "PCK", "SCR", "GRF", "DAT", "OBR"};
  bool known = false;
  if (kind != doc.end() && kind->is_string()) {
    for (const char* k : kKinds) known = known || *kind == k;
  }
  if (!known) return Fail(reason, "\"kind\" is not one of SPK PCK SCR GRF DAT OBR");
  out->Kind = kind->get<std::string>();
  const auto source = doc.find("source");
  if (source != doc.end() && source->is_string()) out->Source = source->get<std::string>();
  const auto tile = doc.find("tile_width");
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
    const Json& entry = (*images)[k];
    const std::string where = "image " + std::to_string(k);
    if (!entry.is_object()) return Fail(reason, where + " is not an object");
    SidecarImage image;
    uint64_t v = 0;
    if (!Whole(entry, "index", 1u << 20, &v) || v != k) {
      return Fail(reason, where + ": \"index\" is not " + std::to_string(k));
    }
    image.Index = static_cast<uint32_t>(v);
    if (!Whole(entry, "width", 65535, &v)) return Fail(reason, where + ": bad \"width\"");
    image.Width = static_cast<uint32_t>(v);
    if (!Whole(entry, "height", 65535, &v)) return Fail(reason, where + ": bad \"height\"");
    image.Height = static_cast<uint32_t>(v);
    if (entry.contains("top_offset")) {
      if (!Whole(entry, "top_offset", 255, &v)) return Fail(reason, where + ": bad \"top_offset\"");
      image.TopOffset = static_cast<uint8_t>(v);
    }
    const auto empty = entry.find("empty");
    if (empty == entry.end() || !empty->is_boolean()) {
      return Fail(reason, where + ": \"empty\" is not true or false");
    }
    image.Empty = empty->get<bool>();
    const auto file = entry.find("file");
    if (file == entry.end()) return Fail(reason, where + ": no \"file\"");
    if (file->is_null()) {
      if (!image.Empty) {
        const auto error = entry.find("error");
        return Fail(reason, where + " was not exported" +
                                (error != entry.end() && error->is_string()
                                     ? " (" + error->get<std::string>() + ")"
                                     : std::string()));
      }
    } else {
      if (!file->is_string() || image.Empty) return Fail(reason, where + ": bad \"file\"");
      image.File = file->get<std::string>();
      if (!SafeRelative(image.File)) {
        return Fail(reason, where + ": \"file\" must be a path inside the sidecar's directory");
      }
    }
    out->Images.push_back(image);
  }
  return true;
}

}  // namespace toolkit
