// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's state and its operations: the Conversion record, the BMP reader (ReadBitmap),
// the output naming, the OBR/GRF writer (WriteImage) and the one error exit (FailConversion).
#pragma once
#include <cstdint>
#include <string>

#include "machine/files.h"

namespace converter {

constexpr uint16_t kMaxWidth = 320;
constexpr uint16_t kMaxHeight = 200;
constexpr uint32_t kMaxPixels = uint32_t{kMaxWidth} * kMaxHeight;  // 64,000
// Stored rows are padded to a multiple of 4 bytes; 320 is one, so no stored picture of an accepted
// size is larger than 64,000 bytes either.
constexpr uint32_t kMaxStoredPixels = kMaxPixels;
constexpr uint32_t kObrHeaderSize = 4;
constexpr uint32_t kGrfHeaderSize = 5;
constexpr uint32_t kGrfPaletteSize = 768;
constexpr uint32_t kMaxOutputSize = kGrfHeaderSize + kGrfPaletteSize + kMaxPixels;  // 64,773

// How the BMP stores its pixels.
enum PixelCoding : uint8_t {
  kRows = 0,  // uncompressed rows, each padded to a multiple of 4 bytes
  kRle8 = 1,  // 8-bit run-length coding
};

struct ConversionState {
  machine::ByteFile InputFile;
  machine::ByteFile OutputFile;  // the temporary file, renamed onto OutputName when complete
  std::string InputName;
  std::string OutputName;
  std::string TemporaryName;  // in OutputName's directory; empty while none exists
  std::string ModeArgument;
  uint32_t PixelDataOffset;
  uint16_t ImageWidth;
  uint16_t ImageHeight;
  uint16_t ColourCount;         // entries read from the BMP's colour table
  uint8_t ColourTable[256][4];  // red, green, blue, 0
  uint8_t RowFill;              // 0 to 3
  uint8_t Coding;               // PixelCoding
  bool TopDown;                 // rows stored top row first
  uint8_t Header[64];           // the file header and the part of the info header that is used
  uint8_t RowBuffer[1024];      // the colour table as stored
  uint8_t PixelData[kMaxStoredPixels];  // the stored rows; the RLE8 decoder's input buffer
  uint8_t Output[kMaxOutputSize];       // the whole output file, written in one write
};

extern ConversionState Conversion;

// Start state: no files, empty names, every number and the colour table 0 (PixelData and Output
// are scratch space, filled before use).
void StartConverter();

// Tests the BMP, reads its colour table, names the output and creates the temporary output file.
// Does not return on failure.
void ReadBitmap();

// Writes the header, the GRF palette and the pixels, closes both files and puts the output in
// place. Does not return on failure.
void WriteImage();

// Closes what the flags name (closing the output also removes the temporary file), writes the
// error message and ends the program with exit code 1.
[[noreturn]] void FailConversion(bool close_input, bool close_output);

// The output name for `input`: the file-name part (after the last '/' or '\') is cut at its first
// '.', the directory part is kept, and ".OBR" or ".GRF" is appended.
std::string OutputNameFor(const std::string& input, bool grf);

// Candidate `attempt` for the temporary file beside `output`: a hidden name in the same directory,
// at most 255 characters; empty when the directory part alone is too long.
std::string TemporaryNameFor(const std::string& output, uint32_t attempt);

// Decodes the RLE8 pixel data from the current position of InputFile into `picture`
// (ImageWidth x ImageHeight, top row first). False when the data is not a valid picture of that
// size.
bool DecodeRle8(uint8_t* picture);

}  // namespace converter
