// SPDX-License-Identifier: GPL-3.0-or-later
// File names in the toolkit's JSON. A name is bytes and need not be UTF-8 (old game folders hold
// Latin-1 and CP437 names), while JSON text must be: a name goes in as UTF-8 text with each
// ill-formed sequence shown as U+FFFD and, when that text is not the name's exact bytes, beside it
// under KEY_bytes the bytes in lower-case hex, so that nothing is lost. Documents are written so
// that no string can make the writer fail.
#pragma once
#include <nlohmann/json.hpp>
#include <string>


namespace toolkit {

// The bytes of `text` in lower-case hex, two digits each.
std::string HexBytes(const std::string& text);
// The bytes that HexBytes wrote; false when `hex` is not such a text.
bool FromHexBytes(const std::string& hex, std::string* bytes);

// object[key] = the name as text; object[key + "_bytes"] = its hex when the text differs.
void PutName(nlohmann::ordered_json& object, const std::string& key, const std::string& name);

// The name that PutName stored under `key` of `object`: the bytes of KEY_bytes when they are
// well-formed hex and show as the text, else the text; false when the key holds no string.
bool GetName(const nlohmann::json& object, const std::string& key, std::string* name);
bool GetName(const nlohmann::ordered_json& object, const std::string& key, std::string* name);

// The document as JSON text (indent as nlohmann's dump; -1 for one line). Any string that is still
// not UTF-8 (a message that quotes a name) is written with U+FFFD.
std::string JsonText(const nlohmann::ordered_json& document, int indent);

}  // namespace toolkit
