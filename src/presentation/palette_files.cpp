// SPDX-License-Identifier: GPL-3.0-or-later
// Palette files: the JASC-PAL text reader (line in LineBuffer, one 8-bit cursor, tokens of at most
// 3 characters) and the raw 768-byte reader, both into the image store's Palette, scaled to 6 bits.
// Nothing is written to the DAC.
#include "presentation/palette_files.h"

#include "decoding/image_store.h"
#include "machine/files.h"
#include "machine/startup_clock.h"

namespace presentation {

namespace {

constexpr uint32_t kPaletteEntries = 256;
constexpr uint32_t kMaxTokenLength = 3;
// F104: a text palette is read as if it ended after this many bytes: room for the header lines
// and 256 entry lines of the longest kind, with blank lines between them, many times over.
constexpr uint32_t kMaxTextPaletteBytes = 1 << 20;

machine::TextFile text_palette;
machine::ByteFile raw_palette;

bool IsHeaderLine(const std::string& line) {
  return line == "JASC-PAL" || line == "0100" || line == "256";
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;  // never a digit
}

// F7: reads the next line into LineBuffer. A read error ends the file for this reader: the result
// is ignored, as every read error after the open is, but the loop must not spin on it.
bool ReadNextLine() {
  machine::ReadLine(text_palette, machine::State.LineBuffer);
  return machine::TakeIoResult() == 0;
}

bool AtEndOfText() {
  const bool end = machine::TextAtEnd(text_palette);
  return machine::TakeIoResult() != 0 || end;
}

// One component of an entry: steps over one space, takes up to 3 characters up to the next space
// or the end of the line, and stores the converted value's low 8 bits (0 when the conversion
// fails) as Palette byte `byte`. With the cursor past the end of the line the component keeps its
// value.
void ReadComponent(const std::string& line, uint8_t& cursor, uint32_t byte) {
  const size_t length = line.size();
  if (cursor > length) return;
  if (line[cursor - 1] == ' ') ++cursor;
  char token[kMaxTokenLength];
  uint32_t token_length = 0;
  while (cursor <= length && line[cursor - 1] != ' ' && token_length < kMaxTokenLength) {
    token[token_length++] = line[cursor - 1];
    ++cursor;
  }
  uint32_t value = 0;
  const uint8_t component =
      ConvertUnsigned(token, token_length, &value) ? static_cast<uint8_t>(value) : 0;
  decoding::StorePaletteBytes(byte, &component, 1);
}

}  // namespace

bool ConvertUnsigned(const char* text, size_t length, uint32_t* value) {
  *value = 0;
  size_t i = 0;
  while (i < length && text[i] == '\t') ++i;
  if (i < length && text[i] == '+') ++i;
  uint32_t base = 10;
  if (i < length) {
    switch (text[i]) {
      case '$':
        base = 16;
        ++i;
        break;
      case '%':
        base = 2;
        ++i;
        break;
      case '&':
        base = 8;
        ++i;
        break;
      default:
        break;
    }
  }
  if (i >= length) return false;  // empty, or a sign or prefix with no digits after it
  uint64_t result = 0;
  for (; i < length; ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= static_cast<int>(base)) return false;
    result = result * base + static_cast<uint32_t>(digit);
    if (result > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(result);
  return true;
}

bool LoadTextPalette(const std::string& name) {
  if (!ReadTextPalette(name)) return false;
  decoding::ScalePaletteTo6Bit();
  return true;
}

bool LoadRawPalette(const std::string& name) {
  if (!ReadRawPalette(name)) return false;
  decoding::ScalePaletteTo6Bit();
  return true;
}

bool ReadTextPalette(const std::string& name) {
  if (name.empty()) return false;
  if (!machine::OpenText(text_palette, name)) {
    machine::DiscardIoResult();  // the reader's result is its boolean
    return false;
  }
  machine::LimitText(text_palette, kMaxTextPaletteBytes);

  std::string& line = machine::State.LineBuffer;
  bool readable = ReadNextLine();
  while (readable && IsHeaderLine(line)) readable = ReadNextLine();

  // F6, F104: the read stops after the 256th entry line; the lines after it could change nothing.
  uint32_t entry = 0;
  while (readable) {
    if (!line.empty()) {
      uint8_t cursor = 1;  // 1-based; never passes 13 (three components of at most 4)
      for (uint32_t c = 0; c < 3; ++c) {
        ReadComponent(line, cursor, 3 * entry + c);
      }
      ++entry;
    }
    if (entry == kPaletteEntries || AtEndOfText()) break;
    readable = ReadNextLine();
  }

  machine::CloseTextQuietly(text_palette);
  return true;
}

bool ReadRawPalette(const std::string& name) {
  if (name.empty()) return false;
  if (!machine::OpenForReading(raw_palette, name)) {
    machine::DiscardIoResult();  // the reader's result is its boolean
    return false;
  }

  const uint32_t length = machine::Length(raw_palette);
  bool whole = machine::TakeIoResult() == 0 && length == kRawPaletteSize;
  if (whole) {
    // A short read leaves what arrived over the old contents.
    uint8_t bytes[kRawPaletteSize];
    const uint32_t delivered = machine::ReadBytes(raw_palette, bytes, kRawPaletteSize);
    decoding::StorePaletteBytes(0, bytes, delivered);
    whole = machine::TakeIoResult() == 0 && delivered == kRawPaletteSize;
  }
  machine::CloseQuietly(raw_palette);
  return whole;
}

}  // namespace presentation
