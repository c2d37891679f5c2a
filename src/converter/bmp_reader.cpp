// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's BMP reader: tests the file and info headers, reads the colour table into
// Conversion, names the output and creates the temporary output file beside it.
#include <algorithm>
#include <cstring>

#include "converter/conversion.h"
#include "pc/dos_files.h"
#include "pc/interrupt_cleanup.h"

namespace converter {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kSmallestInfoHeader = 16;
constexpr uint32_t kCoreTableOffset = kFileHeaderSize + kCoreHeaderSize;  // 26
constexpr uint32_t kMaxTableEntries = 256;
constexpr uint32_t kTemporaryAttempts = 1000;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly `count` bytes of the input; anything less is the error exit.
void ReadInput(void* destination, uint32_t count) {
  if (machine::ReadBytes(Conversion.InputFile, destination, count) != count) {
    FailConversion(true, false);
  }
}

// A field of the 40-byte info-header layout at file offset `offset`: 0 when the file's shorter
// header does not hold the whole field.
uint32_t InfoField(uint32_t offset, uint32_t width, uint32_t header_size) {
  if (uint64_t{offset} + width > uint64_t{kFileHeaderSize} + header_size) return 0;
  return width == 2 ? Le16(Conversion.Header + offset) : Le32(Conversion.Header + offset);
}

// F32: the core header by its size of 12; F33: its table fills the space up to the pixels.
// The 12-byte core header: 16-bit sizes, 3-byte colour entries filling the space up to the pixels.
void ReadCoreHeader() {
  uint8_t* header = Conversion.Header;
  ReadInput(header + 18, 8);
  const uint16_t width = Le16(header + 18);
  const uint16_t height = Le16(header + 20);
  const uint16_t bits = Le16(header + 24);
  if (width == 0 || width > kMaxWidth || height == 0 || height > kMaxHeight) {
    FailConversion(true, false);
  }
  if (bits != 8) FailConversion(true, false);
  Conversion.ImageWidth = width;
  Conversion.ImageHeight = height;
  Conversion.TopDown = false;
  Conversion.Coding = kRows;

  if (Conversion.PixelDataOffset < kCoreTableOffset) FailConversion(true, false);
  const uint32_t entries =
      std::min(kMaxTableEntries, (Conversion.PixelDataOffset - kCoreTableOffset) / 3);
  ReadInput(Conversion.RowBuffer, entries * 3);  // the input is at offset 26 now
  for (uint32_t i = 0; i < entries; ++i) {
    Conversion.ColourTable[i][0] = Conversion.RowBuffer[3 * i + 2];
    Conversion.ColourTable[i][1] = Conversion.RowBuffer[3 * i + 1];
    Conversion.ColourTable[i][2] = Conversion.RowBuffer[3 * i];
  }
  Conversion.ColourCount = static_cast<uint16_t>(entries);
}

// F32: every info-header size from 16 on; F33, F34: the table read and the pixel offset checked;
// F35, F36: RLE8 and negative heights accepted.
// The info-header family (16 bytes and more): the fields of the 40-byte layout that lie within the
// header, 4-byte colour entries right after the header.
void ReadInfoHeader(uint32_t header_size) {
  const uint32_t used = std::min(header_size, kInfoHeaderSize) - 4;
  ReadInput(Conversion.Header + 18, used);
  const int32_t width = static_cast<int32_t>(InfoField(18, 4, header_size));
  const int32_t height = static_cast<int32_t>(InfoField(22, 4, header_size));
  const uint32_t bits = InfoField(28, 2, header_size);
  const uint32_t compression = InfoField(30, 4, header_size);
  const uint32_t colours_used = InfoField(46, 4, header_size);

  if (width < 1 || width > kMaxWidth) FailConversion(true, false);
  if (height == 0 || height > kMaxHeight || height < -int32_t{kMaxHeight}) {
    FailConversion(true, false);
  }
  if (bits != 8) FailConversion(true, false);
  Conversion.ImageWidth = static_cast<uint16_t>(width);
  Conversion.TopDown = height < 0;
  Conversion.ImageHeight = static_cast<uint16_t>(height < 0 ? -height : height);
  if (compression == 0) {
    Conversion.Coding = kRows;
  } else if (compression == 1 && !Conversion.TopDown) {
    Conversion.Coding = kRle8;
  } else {
    FailConversion(true, false);
  }

  // The pixels must lie behind the whole colour table; of a table longer than 256 entries only
  // the first 256 are read.
  const uint64_t table_entries = colours_used == 0 ? kMaxTableEntries : colours_used;
  const uint64_t table_start = uint64_t{kFileHeaderSize} + header_size;
  if (Conversion.PixelDataOffset < table_start + table_entries * 4) FailConversion(true, false);
  const uint32_t entries =
      static_cast<uint32_t>(std::min<uint64_t>(kMaxTableEntries, table_entries));
  machine::SetPosition(Conversion.InputFile, static_cast<uint32_t>(table_start));
  ReadInput(Conversion.RowBuffer, entries * 4);
  for (uint32_t i = 0; i < entries; ++i) {
    Conversion.ColourTable[i][0] = Conversion.RowBuffer[4 * i + 2];
    Conversion.ColourTable[i][1] = Conversion.RowBuffer[4 * i + 1];
    Conversion.ColourTable[i][2] = Conversion.RowBuffer[4 * i];
  }
  Conversion.ColourCount = static_cast<uint16_t>(entries);
}

// F37: uncompressed rows must all be in the file; tested here so that a cut file is refused before
// any output exists.
void CheckRowsPresent() {
  const uint64_t stride = uint64_t{Conversion.ImageWidth} + Conversion.RowFill;
  const uint64_t end = uint64_t{Conversion.PixelDataOffset} + stride * Conversion.ImageHeight;
  const uint32_t length = machine::Length(Conversion.InputFile);
  if (machine::TakeIoResult() != 0 || end > length) FailConversion(true, false);
}

// F39: the output must not be the input, and an existing output must be a file this run may replace
// (a file that cannot be opened for writing, or a directory, is not replaced).
void CheckOutputReplaceable() {
  if (Conversion.OutputName.size() > pc::kMaxPath) FailConversion(true, false);
  if (machine::SameFile(Conversion.InputName, Conversion.OutputName)) FailConversion(true, false);
  pc::DosHandle probe = pc::kNoHandle;
  const uint16_t code = pc::DosOpen(Conversion.OutputName, true, &probe);
  if (code == pc::kDosOk) {
    pc::DosClose(probe);  // opened only to test the access; nothing was written
  } else if (code != pc::kDosFileNotFound) {
    FailConversion(true, false);
  }
}

// F40: creates the temporary output exclusively, under the first free hidden name beside the
// output, and registers it for removal should a signal end the run.
void CreateTemporaryOutput() {
  for (uint32_t attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryNameFor(Conversion.OutputName, attempt);
    if (name.empty()) FailConversion(true, false);
    pc::HoldInterrupts();
    machine::CreateNewForWriting(Conversion.OutputFile, name);
    const uint16_t code = machine::TakeIoResult();
    bool registered = false;
    if (code == 0) {
      Conversion.TemporaryName = name;
      registered = pc::RemoveOnInterrupt(pc::ResolvePath(name));
    }
    pc::ReleaseInterrupts();
    if (code == 0) {
      if (!registered) FailConversion(true, true);
      return;
    }
    if (code != pc::kDosFileExists) FailConversion(true, false);
  }
  FailConversion(true, false);
}

}  // namespace

void ReadBitmap() {
  Conversion.InputName = machine::ParamStr(1);
  if (Conversion.InputName.empty()) FailConversion(false, false);
  machine::OpenForReading(Conversion.InputFile, Conversion.InputName);
  if (machine::TakeIoResult() != 0) FailConversion(false, false);

  uint8_t* header = Conversion.Header;
  ReadInput(header, 18);
  if (header[0] != 'B' || header[1] != 'M') FailConversion(true, false);
  Conversion.PixelDataOffset = Le32(header + 10);
  const uint32_t header_size = Le32(header + 14);
  std::memset(Conversion.ColourTable, 0, sizeof(Conversion.ColourTable));
  if (header_size == kCoreHeaderSize) {
    ReadCoreHeader();
  } else if (header_size >= kSmallestInfoHeader) {
    ReadInfoHeader(header_size);
  } else {
    FailConversion(true, false);
  }
  Conversion.RowFill = static_cast<uint8_t>((4 - Conversion.ImageWidth % 4) % 4);
  if (Conversion.Coding == kRows) CheckRowsPresent();

  Conversion.ModeArgument = machine::ParamStr(2);
  Conversion.OutputName = OutputNameFor(Conversion.InputName, !Conversion.ModeArgument.empty());
  CheckOutputReplaceable();
  CreateTemporaryOutput();
  machine::SetPosition(Conversion.InputFile, Conversion.PixelDataOffset);
}

}  // namespace converter
