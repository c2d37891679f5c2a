// SPDX-License-Identifier: GPL-3.0-or-later
// Names in JSON: the hex form of a name's bytes beside its text (the text repaired as every place
// that shows a name repairs it).
#include "toolkit/json_names.h"

#include <cstdint>

#include "paths/utf8_text.h"

namespace toolkit {

using paths::IsUtf8;
using paths::ValidUtf8;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string HexBytes(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * text.size());
  for (const char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

bool FromHexBytes(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  *bytes = std::move(out);
  return true;
}

void PutName(nlohmann::ordered_json& object, const std::string& key, const std::string& name) {
  if (IsUtf8(name)) {
    object[key] = name;
    return;
  }
  object[key] = ValidUtf8(name);
  object[key + "_bytes"] = HexBytes(name);
}

namespace {

template <typename JsonType>
bool GetNameOf(const JsonType& object, const std::string& key, std::string* name) {
  if (!object.is_object()) return false;
  const auto text = object.find(key);
  if (text == object.end() || !text->is_string()) return false;
  // The bytes stand for the text only while the text is still what they show: a text edited since
  // names what the editor meant.
  const auto hex = object.find(key + "_bytes");
  std::string bytes;
  if (hex != object.end() && hex->is_string() &&
      FromHexBytes(hex->template get<std::string>(), &bytes) &&
      ValidUtf8(bytes) == text->template get<std::string>()) {
    *name = std::move(bytes);
    return true;
  }
  *name = text->template get<std::string>();
  return true;
}

}  // namespace

bool GetName(const nlohmann::json& object, const std::string& key, std::string* name) {
  return GetNameOf(object, key, name);
}

bool GetName(const nlohmann::ordered_json& object, const std::string& key, std::string* name) {
  return GetNameOf(object, key, name);
}

std::string JsonText(const nlohmann::ordered_json& document, int indent) {
  return document.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace toolkit
