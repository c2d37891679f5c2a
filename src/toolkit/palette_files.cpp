// SPDX-License-Identifier: GPL-3.0-or-later
// F560: the toolkit's palette formats, read from bytes and written to bytes; PNG through the png
// module.
#include "toolkit/palette_files.h"

#include <cstdio>
#include <cstring>

#include "png/png_read.h"
#include "png/png_write.h"
#include "toolkit/cli.h"
#include "toolkit/input_file.h"

namespace toolkit {

namespace {

// This bound applies only to palettes opened by path; ParsePalette itself takes a string of
// whatever length the caller holds.
constexpr uint64_t kMaxPaletteFileBytes = 16u << 20;
// The limit is 4,194,304 pixels and is itself allowed, so 2048 x 2048 passes and one more row is
// refused.
constexpr uint64_t kMaxPalettePixels = 1u << 22;  // a PNG read for its first 256 pixels
constexpr size_t kActBytes = 768;
// The 768 bytes of colours, then two bytes of count and two of transparent index.
constexpr size_t kActWithCountBytes = 772;

// Returns false in every case, so a parser can set its reason and leave in one statement.
bool Fail(std::string* reason, const std::string& text) {
  *reason = text;
  return false;
}

bool StartsWith(const std::string& bytes, const char* text) {
  // compare clamps the range to the string's length, so input shorter than the signature is simply
  // unequal. strlen stops at a zero byte, so a signature passed here must not contain one.
  return bytes.compare(0, std::strlen(text), text) == 0;
}

// The lines of a text, without their LF or CR LF, and trailing blanks and tabs removed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without LF still counts. A text that ends in LF gives no extra empty line after
    // it: "a\n" is one line.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    // Empty lines are kept, so an index into the result plus one is the line number shown in
    // messages.
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Trailing blanks leave end equal to i, and nothing is pushed. No word is ever empty, which
    // ParseGimp relies on when it looks at a word's first character.
    if (end > i) words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

// A decimal number from 0 to `max`, digits only.
bool Number(const std::string& word, long max, long* value) {
  // Five digits hold v to 99999, so the sum cannot overflow a long. Leading zeros count towards
  // the five: "00255" is 255, while "000255" is refused.
  if (word.empty() || word.size() > 5) return false;
  long v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

// Three components 0 to 255 from the first words of a line.
bool Colour(const std::vector<std::string>& words, uint8_t out[3]) {
  // Words after the third are left to the caller: ParseJasc checks them itself, ParseGimp takes
  // them as the colour's name.
  if (words.size() < 3) return false;
  for (int c = 0; c < 3; ++c) {
    long v = 0;
    if (!Number(words[c], 255, &v)) return false;
    // Components are stored as they are read, so a bad third word leaves the first two already
    // written to out.
    out[c] = static_cast<uint8_t>(v);
  }
  return true;
}

std::string LineNumber(size_t index) {
  return "line " + std::to_string(index + 1);
}

// JASC-PAL: the header lines JASC-PAL and 0100, the count (1 to 256), then one line of red,
// green and blue per colour (a fourth number, an alpha some editors write, is allowed and
// ignored). Empty lines are skipped, as the viewer skips them.
bool ParseJasc(const std::string& bytes, PaletteRead* out, std::string* reason) {
  const std::vector<std::string> lines = Lines(bytes);
  const char* expected =
      "a JASC-PAL file (JASC-PAL, 0100, the number of colours, then a line "
      "of red, green and blue 0 to 255 for each)";
  // The dispatcher matched only a prefix; here the whole trimmed line must match. The size test
  // comes first because the three header lines are indexed directly.
  if (lines.size() < 3 || lines[0] != "JASC-PAL" || lines[1] != "0100") {
    return Fail(reason, std::string("begins as ") + expected + " but its second line is not 0100");
  }
  long count = 0;
  // Blank lines are skipped only after the header, so an empty third line is refused here.
  if (!Number(lines[2], 256, &count) || count < 1) {
    return Fail(reason, "line 3 of a JASC-PAL file is not a number of colours from 1 to 256");
  }
  size_t entry = 0;
  for (size_t i = 3; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::vector<std::string> words = Words(lines[i]);
    // Tested before the colour is stored: with count at most 256, the write below stays inside the
    // 768 bytes of Rgb8.
    if (entry == static_cast<size_t>(count)) {
      return Fail(reason, "a JASC-PAL file of " + std::to_string(count) +
                              " colours that goes on after them (" + LineNumber(i) + ")");
    }
    long alpha = 0;
    // The fourth number must still be 0 to 255, though its value is then dropped; five or more
    // words are refused.
    if (words.size() > 4 || !Colour(words, &out->Rgb8[3 * entry]) ||
        (words.size() == 4 && !Number(words[3], 255, &alpha))) {
      return Fail(reason,
                  LineNumber(i) + " of a JASC-PAL file is not red, green and blue 0 to 255");
    }
    ++entry;
  }
  if (entry < static_cast<size_t>(count)) {
    return Fail(reason, "a JASC-PAL file cut short: " + std::to_string(count) + " colours named, " +
                            std::to_string(entry) + " given");
  }
  out->Format = PaletteFormat::kJasc;
  out->Colours = static_cast<uint16_t>(count);
  return true;
}

// GIMP palette: "GIMP Palette", optional Name: and Columns: lines and # comments, then one line
// per colour: red, green and blue 0 to 255 and an optional name.
bool ParseGimp(const std::string& bytes, PaletteRead* out, std::string* reason) {
  const std::vector<std::string> lines = Lines(bytes);
  size_t entry = 0;
  // Starts at the second line, since ParsePalette has already matched the start of the first.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::vector<std::string> words = Words(line);
    // The empty test must come first, as words[0] does not exist on a blank line.
    if (words.empty() || words[0][0] == '#') continue;
    // These headings are skipped only before the first colour. Later, such a line is parsed as a
    // colour and refused.
    if (entry == 0 && (StartsWith(line, "Name:") || StartsWith(line, "Columns:"))) continue;
    // A local copy, because entry may already be 256 at this point and a direct write would land
    // past the end of Rgb8.
    uint8_t rgb[3];
    if (!Colour(words, rgb)) {
      return Fail(reason, LineNumber(i) + " of a GIMP palette is not red, green and blue 0 to 255");
    }
    if (entry == 256) return Fail(reason, "a GIMP palette of more than 256 colours");
    std::memcpy(&out->Rgb8[3 * entry], rgb, 3);
    ++entry;
  }
  if (entry == 0) return Fail(reason, "a GIMP palette without colours");
  out->Format = PaletteFormat::kGimp;
  out->Colours = static_cast<uint16_t>(entry);
  return true;
}

// .act: 256 colours; 772 bytes add the number of colours in use (1 to 256) and the transparent
// index (0xFFFF for none), both big-endian.
bool ParseAct(const std::string& bytes, PaletteRead* out, std::string* reason) {
  // Unsigned bytes keep values above 127 from turning negative in the shifts below.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  uint32_t count = 256;
  if (bytes.size() == kActWithCountBytes) {
    // Bytes 01 00 give 1 << 8 | 0 = 256, the largest count accepted.
    count = uint32_t{b[768]} << 8 | b[769];
    const uint32_t transparent = uint32_t{b[770]} << 8 | b[771];
    if (count < 1 || count > 256) {
      return Fail(reason, "a 772-byte colour table (.act) whose count of colours is " +
                              std::to_string(count) + ", not 1 to 256");
    }
    if (transparent != 0xFFFF && transparent >= 256) {
      return Fail(reason, "a 772-byte colour table (.act) whose transparent index is " +
                              std::to_string(transparent) + ", not 0 to 255 or 65535 for none");
    }
    out->TransparentIndex = transparent == 0xFFFF ? -1 : static_cast<int>(transparent);
  }
  // Only the counted entries are copied. The rest stay black from the reset in ParsePalette,
  // whatever the file stores there. The range check above keeps this copy within both buffers.
  std::memcpy(out->Rgb8, b, 3 * count);
  out->Format = PaletteFormat::kAct;
  out->Colours = static_cast<uint16_t>(count);
  return true;
}

// PNG: an indexed picture's PLTE; else the first 256 pixels, row by row (alpha ignored), black
// after them when the picture has fewer.
bool ParsePng(const std::string& bytes, PaletteRead* out, std::string* reason) {
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  uint32_t width = 0, height = 0;
  // The product is taken in 64 bits, as 65536 x 65536 would wrap to 0 in 32. When no size can be
  // read, ReadPng is left to give the reason.
  if (png::ReadPngSize(data, bytes.size(), &width, &height) &&
      uint64_t{width} * height > kMaxPalettePixels) {
    return Fail(reason, "a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                            ", larger than a palette's picture can be (" +
                            GroupedNumber(kMaxPalettePixels) + " pixels)");
  }
  png::ReadPicture picture;
  if (!png::ReadPng(data, bytes.size(), &picture, reason)) return false;
  if (picture.Indexed) {
    if (picture.PaletteCount == 0) return Fail(reason, "an indexed PNG without a PLTE");
    for (int i = 0; i < picture.PaletteCount; ++i)
      std::memcpy(&out->Rgb8[3 * i], picture.Palette[i], 3);
    out->Colours = picture.PaletteCount;
  } else {
    // Pixels holds four bytes each here, so a 10 x 10 picture gives 100 colours and leaves entries
    // 100 to 255 black.
    const size_t n = std::min<size_t>(256, picture.Pixels.size() / 4);
    for (size_t i = 0; i < n; ++i) std::memcpy(&out->Rgb8[3 * i], &picture.Pixels[4 * i], 3);
    out->Colours = static_cast<uint16_t>(n);
  }
  out->Format = PaletteFormat::kPng;
  return true;
}

// Makes the start of an unknown file fit to quote in a message: at most 12 bytes, with quotes,
// backslashes and unprintable bytes as hex, so "P6" and LF show as P6\x0A.
std::string Printable(const std::string& bytes) {
  std::string shown;
  for (size_t i = 0; i < bytes.size() && i < 12; ++i) {
    // Without the unsigned cast, a byte such as 0x89 could be passed on as a negative int and
    // print as eight hex digits.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

void PutLine(std::string* out, const uint8_t* rgb, const char* end) {
  *out +=
      std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + end;
}

}  // namespace

const char* PaletteFormatName(PaletteFormat format) {
  switch (format) {
    case PaletteFormat::kJasc:
      return "JASC-PAL";
    case PaletteFormat::kGimp:
      return "GIMP palette";
    case PaletteFormat::kAct:
      return "colour table (.act)";
    case PaletteFormat::kPng:
      return "PNG";
  }
  // Reached only by a value outside the enumerators.
  return "palette";
}

bool ParsePalette(const std::string& bytes, PaletteRead* out, std::string* reason) {
  *out = PaletteRead();
  // Signatures are tried before lengths, so a text palette that happens to be 768 bytes long is
  // not taken for raw colours. The parsers rely on the reset above for black entries and a
  // transparent index of -1.
  if (StartsWith(bytes, "JASC-PAL")) return ParseJasc(bytes, out, reason);
  if (StartsWith(bytes, "GIMP Palette")) return ParseGimp(bytes, out, reason);
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) return ParsePng(bytes, out, reason);
  // This format has no signature, so any other content of exactly these lengths is accepted as
  // colours.
  if (bytes.size() == kActBytes || bytes.size() == kActWithCountBytes) {
    return ParseAct(bytes, out, reason);
  }
  return Fail(reason,
              "not a palette file: expected JASC-PAL or GIMP palette text, a PNG, or a "
              "colour table of 768 or 772 bytes (.act, raw); it is " +
                  GroupedNumber(bytes.size()) + " bytes" +
                  (bytes.empty() ? "" : " beginning \"" + Printable(bytes) + "\""));
}

bool ReadPaletteBytesOf(const std::string& path, PaletteRead* out, std::string* reason) {
  std::string bytes;
  if (!ReadBoundedFile(path, kMaxPaletteFileBytes, "a palette file", &bytes, reason)) return false;
  return ParsePalette(bytes, out, reason);
}

bool PaletteFormatOfWord(const std::string& word, PaletteFormat* out) {
  std::string w;
  // Only ASCII letters are lowered, independent of the locale.
  for (char c : word) w += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (w == "pal") {
    *out = PaletteFormat::kJasc;
  } else if (w == "gpl") {
    *out = PaletteFormat::kGimp;
  } else if (w == "act") {
    *out = PaletteFormat::kAct;
  } else if (w == "png") {
    *out = PaletteFormat::kPng;
  } else {
    // The caller's format is left unchanged for an unknown word.
    return false;
  }
  return true;
}

bool WritePalette(PaletteFormat format, const uint8_t rgb8[768], int transparent_index,
                  const std::string& name, std::string* out, std::string* reason) {
  // Cleared first, so a failure leaves an empty result and not an earlier one.
  out->clear();
  switch (format) {
    case PaletteFormat::kJasc:
      *out = "JASC-PAL\r\n0100\r\n256\r\n";
      for (int i = 0; i < 256; ++i) PutLine(out, rgb8 + 3 * i, "\r\n");
      return true;
    case PaletteFormat::kGimp: {
      std::string shown;
      // Line breaks become blanks, so a name cannot spill onto a line of its own and be read as a
      // colour.
      for (char c : name) shown += c == '\n' || c == '\r' ? ' ' : c;
      *out = "GIMP Palette\nName: " + shown + "\nColumns: 16\n#\n";
      for (int i = 0; i < 256; ++i) {
        // The longest line, "255 255 255", a tab, "Index 255" and LF, is 22 characters and fits
        // with its ending zero.
        char line[48];
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", rgb8[3 * i], rgb8[3 * i + 1],
                      rgb8[3 * i + 2], i);
        *out += line;
      }
      return true;
    }
    case PaletteFormat::kAct:
      // The length is given explicitly because colour bytes may be zero.
      out->assign(reinterpret_cast<const char*>(rgb8), kActBytes);
      // The four added bytes are the count 256 as 01 00, then the index as 00 and its own byte.
      // Any other index, such as the -1 for none, keeps the file at 768 bytes.
      if (transparent_index >= 0 && transparent_index <= 255) {
        *out += std::string{'\x01', '\x00', '\x00', static_cast<char>(transparent_index)};
      }
      return true;
    case PaletteFormat::kPng: {
      uint8_t pixels[256];
      // Each index appears once, in order, so the picture shows the whole palette.
      for (int i = 0; i < 256; ++i) pixels[i] = static_cast<uint8_t>(i);
      std::vector<uint8_t> bytes;
      png::Sink sink;
      sink.Bytes = &bytes;
      // The PNG is built in a separate buffer, and out receives it only when the writer succeeds.
      if (!png::WriteIndexed(sink, pixels, 16, 16, rgb8, png::kNoTransparency, reason)) {
        return false;
      }
      out->assign(bytes.begin(), bytes.end());
      return true;
    }
  }
  return Fail(reason, "an unknown palette format");
}

}  // namespace toolkit
