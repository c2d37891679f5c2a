// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a JASC-PAL text palette through LoadTextPalette: it must end, return true for
// a file that opens, leave nothing pending, and leave the Palette exactly as a plain reading of the
// same lines gives it (lines split at LF, each cut to 255 characters, the file to 1 MiB; header
// lines at the top; up to 256 entry lines of three tokens), scaled to 6 bits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/image_store.h"
#include "fuzz_files.h"
#include "machine/files.h"
#include "presentation/palette_files.h"

namespace {

const std::string& FixturePath() {
  static const std::string path = fuzz::ScratchDirectory() + "/PALETTE.PAL";
  return path;
}

uint8_t Before(int i) {
  return static_cast<uint8_t>(i * 7);
}

// A number token: tabs, an optional "+", then decimal digits or "$" hex, "%" binary, "&" octal.
bool Number(const std::string& token, uint32_t* value) {
  size_t i = token.find_first_not_of('\t');
  if (i == std::string::npos) return false;
  if (token[i] == '+') ++i;
  unsigned base = 10;
  if (i < token.size() && (token[i] == '$' || token[i] == '%' || token[i] == '&')) {
    base = token[i] == '$' ? 16 : token[i] == '%' ? 2 : 8;
    ++i;
  }
  if (i == token.size()) return false;
  uint64_t v = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    unsigned d = 99;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') d = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') d = static_cast<unsigned>(c - 'A' + 10);
    if (d >= base) return false;
    v = v * base + d;
    if (v > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size < (1u << 20) ? size : 1u << 20);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.size() <= 256 && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The Palette as the plain reading of the lines gives it.
void Reference(const uint8_t* data, size_t size, uint8_t* palette) {
  for (int i = 0; i < 768; ++i) palette[i] = Before(i);
  const std::vector<std::string> lines = Lines(data, size);
  size_t l = 0;
  while (l < lines.size() && (lines[l] == "JASC-PAL" || lines[l] == "0100" || lines[l] == "256")) {
    ++l;
  }
  int entry = 0;
  for (; l < lines.size() && entry < 256; ++l) {
    const std::string& line = lines[l];
    if (line.empty()) continue;
    size_t at = 0;  // 0-based position of the cursor
    for (int c = 0; c < 3; ++c) {
      if (at >= line.size()) break;  // past the end: this and the rest keep their values
      if (line[at] == ' ') ++at;
      std::string token;
      while (at < line.size() && line[at] != ' ' && token.size() < 3) token += line[at++];
      uint32_t v = 0;
      palette[3 * entry + c] = Number(token, &v) ? static_cast<uint8_t>(v) : 0;
    }
    ++entry;
  }
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(palette[i] >> 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteWholeFile(FixturePath(), data, size);
  for (int i = 0; i < 768; ++i) decoding::Store.Palette[i] = Before(i);
  if (!presentation::LoadTextPalette(FixturePath())) std::abort();
  if (machine::TakeIoResult() != 0) std::abort();
  uint8_t expected[768];
  Reference(data, size, expected);
  if (std::memcmp(expected, decoding::Store.Palette, sizeof expected) != 0) std::abort();
  return 0;
}
