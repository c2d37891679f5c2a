// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP reader: tests the file and info headers in order, reads the colour table, and reads the
// pixels (uncompressed rows in one read, or RLE8 through the decoder), each refusal with its
// reason.
#include "converter/bmp_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "converter/rle8_decoder.h"

namespace converter {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kSmallestInfoHeader = 16;
constexpr uint32_t kCoreTableOffset = kFileHeaderSize + kCoreHeaderSize;  // 26
constexpr uint32_t kMaxTableEntries = 256;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Sets the reason and gives false, so that a refusal is one statement.
__attribute__((format(printf, 2, 3))) bool Refuse(BmpImage& image, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(image.Reason, sizeof(image.Reason), format, args);
  va_end(args);
  return false;
}

// A read that came up short: an error the file services hold, or the end of the file.
bool RefuseShortRead(BmpImage& image, const char* reason) {
  const uint16_t code = machine::TakeIoResult();
  if (code != 0) return Refuse(image, "cannot be read: %s", machine::IoErrorText(code).c_str());
  return Refuse(image, "%s", reason);
}

// Reads exactly `count` bytes; anything less is a refusal.
bool ReadExactly(machine::ByteFile& file, BmpImage& image, void* destination, uint32_t count,
                 const char* reason) {
  if (machine::ReadBytes(file, destination, count) == count) return true;
  return RefuseShortRead(image, reason);
}

// A field of the 40-byte info-header layout at file offset `offset`: 0 when the file's shorter
// header does not hold the whole field.
uint32_t InfoField(const BmpImage& image, uint32_t offset, uint32_t width, uint32_t header_size) {
  if (uint64_t{offset} + width > uint64_t{kFileHeaderSize} + header_size) return 0;
  return width == 2 ? Le16(image.Header + offset) : Le32(image.Header + offset);
}

bool RefuseBits(BmpImage& image, uint32_t bits) {
  return Refuse(image, "%u bits per pixel; only 8-bit BMPs convert", bits);
}

bool RefuseOffset(BmpImage& image) {
  return Refuse(image, "its pixel data offset %u lies within its headers or colour table",
                image.PixelDataOffset);
}

const char* CompressionName(uint32_t compression) {
  switch (compression) {
    case 2:
      return "RLE4";
    case 3:
      return "bit fields";
    case 4:
      return "JPEG";
    case 5:
      return "PNG";
    case 6:
      return "alpha bit fields";
    default:
      return "unknown";
  }
}

// F32: the core header by its size of 12; F33: its table fills the space up to the pixels.
// The 12-byte core header: 16-bit sizes, 3-byte colour entries filling the space up to the pixels.
bool ReadCoreHeader(machine::ByteFile& file, BmpImage& image) {
  uint8_t* header = image.Header;
  if (!ReadExactly(file, image, header + 18, 8, "is cut short in its header")) return false;
  const uint16_t width = Le16(header + 18);
  const uint16_t height = Le16(header + 20);
  const uint16_t bits = Le16(header + 24);
  if (width == 0) return Refuse(image, "has width 0; a picture is 1 to 320 pixels wide");
  if (width > kMaxWidth) return Refuse(image, "is wider than 320 pixels (%u)", width);
  if (height == 0) return Refuse(image, "has height 0; a picture is 1 to 200 pixels tall");
  if (height > kMaxHeight) return Refuse(image, "is taller than 200 pixels (%u)", height);
  if (bits != 8) return RefuseBits(image, bits);
  image.ImageWidth = width;
  image.ImageHeight = height;
  image.TopDown = false;
  image.Coding = kRows;

  if (image.PixelDataOffset < kCoreTableOffset) return RefuseOffset(image);
  const uint32_t entries =
      std::min(kMaxTableEntries, (image.PixelDataOffset - kCoreTableOffset) / 3);
  // The file is at offset 26 now.
  if (!ReadExactly(file, image, image.RowBuffer, entries * 3, "is cut short in its colour table"))
    return false;
  for (uint32_t i = 0; i < entries; ++i) {
    image.ColourTable[i][0] = image.RowBuffer[3 * i + 2];
    image.ColourTable[i][1] = image.RowBuffer[3 * i + 1];
    image.ColourTable[i][2] = image.RowBuffer[3 * i];
  }
  image.ColourCount = static_cast<uint16_t>(entries);
  return true;
}

// F32: every info-header size from 16 on; F33, F34: the table read and the pixel offset checked;
// F35, F36: RLE8 and negative heights accepted.
// The info-header family (16 bytes and more): the fields of the 40-byte layout that lie within the
// header, 4-byte colour entries right after the header.
bool ReadInfoHeader(machine::ByteFile& file, BmpImage& image, uint32_t header_size) {
  const uint32_t used = std::min(header_size, kInfoHeaderSize) - 4;
  if (!ReadExactly(file, image, image.Header + 18, used, "is cut short in its header"))
    return false;
  const int32_t width = static_cast<int32_t>(InfoField(image, 18, 4, header_size));
  const int32_t height = static_cast<int32_t>(InfoField(image, 22, 4, header_size));
  const uint32_t bits = InfoField(image, 28, 2, header_size);
  const uint32_t compression = InfoField(image, 30, 4, header_size);
  const uint32_t colours_used = InfoField(image, 46, 4, header_size);

  // Each size check refuses with a reason of its own.
  if (width == 0) return Refuse(image, "has width 0; a picture is 1 to 320 pixels wide");
  if (width < 0) return Refuse(image, "has a negative width (%d)", width);
  if (width > kMaxWidth) return Refuse(image, "is wider than 320 pixels (%d)", width);
  if (height == 0) return Refuse(image, "has height 0; a picture is 1 to 200 pixels tall");
  if (height > kMaxHeight) return Refuse(image, "is taller than 200 pixels (%d)", height);
  if (height < -int32_t{kMaxHeight}) {
    return Refuse(image, "is taller than 200 pixels (%lld rows stored top row first)",
                  -static_cast<long long>(height));
  }
  if (bits != 8) return RefuseBits(image, bits);
  image.ImageWidth = static_cast<uint16_t>(width);
  image.TopDown = height < 0;
  image.ImageHeight = static_cast<uint16_t>(height < 0 ? -height : height);
  if (compression == 0) {
    image.Coding = kRows;
  } else if (compression == 1 && !image.TopDown) {
    image.Coding = kRle8;
  } else if (compression == 1) {
    return Refuse(image, "is RLE8-coded with its rows stored top row first, which BMP forbids");
  } else {
    return Refuse(image, "uses compression %u (%s); only uncompressed and RLE8 BMPs convert",
                  compression, CompressionName(compression));
  }

  // The pixels must lie behind the whole colour table; of a table longer than 256 entries only
  // the first 256 are read.
  const uint64_t table_entries = colours_used == 0 ? kMaxTableEntries : colours_used;
  const uint64_t table_start = uint64_t{kFileHeaderSize} + header_size;
  if (image.PixelDataOffset < table_start + table_entries * 4) return RefuseOffset(image);
  const uint32_t entries =
      static_cast<uint32_t>(std::min<uint64_t>(kMaxTableEntries, table_entries));
  machine::SetPosition(file, static_cast<uint32_t>(table_start));
  if (!ReadExactly(file, image, image.RowBuffer, entries * 4, "is cut short in its colour table"))
    return false;
  for (uint32_t i = 0; i < entries; ++i) {
    image.ColourTable[i][0] = image.RowBuffer[4 * i + 2];
    image.ColourTable[i][1] = image.RowBuffer[4 * i + 1];
    image.ColourTable[i][2] = image.RowBuffer[4 * i];
  }
  image.ColourCount = static_cast<uint16_t>(entries);
  return true;
}

// F37: uncompressed rows must all be in the file; tested with the headers, so that the converter
// refuses a cut file before any output exists.
bool CheckRowsPresent(machine::ByteFile& file, BmpImage& image) {
  const uint64_t stride = uint64_t{image.ImageWidth} + image.RowFill;
  const uint64_t end = uint64_t{image.PixelDataOffset} + stride * image.ImageHeight;
  const uint32_t length = machine::Length(file);
  const uint16_t code = machine::TakeIoResult();
  if (code != 0) return Refuse(image, "cannot be read: %s", machine::IoErrorText(code).c_str());
  if (end > length) {
    return Refuse(image, "is cut short: its pixel rows end at byte %llu, the file has %u bytes",
                  static_cast<unsigned long long>(end), length);
  }
  return true;
}

}  // namespace

bool ReadBmpHeader(machine::ByteFile& file, BmpImage& image) {
  image.Reason[0] = '\0';
  image.PixelDataOffset = 0;
  image.ImageWidth = 0;
  image.ImageHeight = 0;
  image.ColourCount = 0;
  image.RowFill = 0;
  image.Coding = kRows;
  image.TopDown = false;
  std::memset(image.Header, 0, sizeof(image.Header));

  uint8_t* header = image.Header;
  if (!ReadExactly(file, image, header, 18, "is too short to be a BMP")) return false;
  if (header[0] != 'B' || header[1] != 'M') {
    return Refuse(image, "is not a BMP (it does not start with \"BM\")");
  }
  image.PixelDataOffset = Le32(header + 10);
  const uint32_t header_size = Le32(header + 14);
  std::memset(image.ColourTable, 0, sizeof(image.ColourTable));
  bool read = false;
  if (header_size == kCoreHeaderSize) {
    read = ReadCoreHeader(file, image);
  } else if (header_size >= kSmallestInfoHeader) {
    read = ReadInfoHeader(file, image, header_size);
  } else {
    return Refuse(image, "has an info header of %u bytes, which no BMP has", header_size);
  }
  if (!read) return false;
  image.RowFill = static_cast<uint8_t>((4 - image.ImageWidth % 4) % 4);
  return image.Coding != kRows || CheckRowsPresent(file, image);
}

bool ReadBmpPixels(machine::ByteFile& file, BmpImage& image, uint8_t* picture) {
  machine::SetPosition(file, image.PixelDataOffset);
  if (image.Coding == kRle8) {
    const char* fault = DecodeRle8(file, image, picture);
    return fault == nullptr || Refuse(image, "%s", fault);
  }
  // F43: all stored rows in one read, then each row to its place, top row first, without its fill
  // bytes.
  const uint32_t width = image.ImageWidth;
  const uint32_t height = image.ImageHeight;
  const uint32_t stride = width + image.RowFill;
  const uint32_t size = stride * height;  // at most 64,000: see kMaxStoredPixels
  if (machine::ReadBytes(file, image.PixelData, size) != size) {
    return RefuseShortRead(image, "is cut short in its pixel rows");
  }
  for (uint32_t top = 0; top < height; ++top) {
    const uint32_t stored = image.TopDown ? top : height - 1 - top;
    std::memcpy(picture + top * width, image.PixelData + stored * stride, width);
  }
  return true;
}

bool ReadBmpFile(const std::string& name, BmpImage& image, uint8_t* picture) {
  machine::DiscardIoResult();  // a result left pending would make the open do nothing
  if (name.size() > machine::kMaxPath) {
    return Refuse(image, "the name is longer than %u characters",
                  static_cast<unsigned>(machine::kMaxPath));
  }
  machine::ByteFile file;
  if (!machine::OpenForReading(file, name)) {
    const uint16_t code = machine::TakeIoResult();
    return Refuse(image, "cannot be read: %s", machine::IoErrorText(code).c_str());
  }
  const bool read = ReadBmpHeader(file, image) && ReadBmpPixels(file, image, picture);
  machine::CloseQuietly(file);
  return read;
}

}  // namespace converter
