// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's state and its operations: the Conversion record, the first half of a run
// (ReadBitmap: the BMP reader, the output naming, the temporary output), the OBR/GRF writer
// (WriteImage) and the one error exit (FailConversion).
#pragma once
#include <cstdint>
#include <string>

#include "converter/bmp_reader.h"
#include "machine/files.h"

namespace converter {

constexpr uint32_t kObrHeaderSize = 4;
constexpr uint32_t kGrfHeaderSize = 5;
constexpr uint32_t kGrfPaletteSize = 768;
constexpr uint32_t kMaxOutputSize = kGrfHeaderSize + kGrfPaletteSize + kMaxPixels;  // 64,773

struct ConversionState {
  machine::ByteFile InputFile;
  machine::ByteFile OutputFile;  // the temporary file, renamed onto OutputName when complete
  std::string InputName;
  std::string OutputName;
  std::string TemporaryName;  // in OutputName's directory; empty while none exists
  std::string ModeArgument;
  BmpImage Bitmap;                 // what the reader found: sizes, colour table, pixel layout
  uint8_t Output[kMaxOutputSize];  // the whole output file, written in one write
};

extern ConversionState Conversion;

// Start state: no files, empty names, every number and the colour table 0 (the pixel buffers are
// scratch space, filled before use).
void StartConverter();

// Tests the BMP, reads its colour table, names the output and creates the temporary output file.
// Does not return on failure.
void ReadBitmap();

// Writes the header, the GRF palette and the pixels, closes both files and puts the output in
// place. Does not return on failure.
void WriteImage();

// Closes what the flags name (closing the output also removes the temporary file), writes the
// error message on standard output and the line "converter: INPUT: reason" on standard error, and
// ends the program with exit code 1.
[[noreturn]] void FailConversion(bool close_input, bool close_output, const std::string& reason);

// The output name for `input`: the file-name part (after the last '/' or '\') is cut at its first
// '.', the directory part is kept, and ".OBR" or ".GRF" is appended.
std::string OutputNameFor(const std::string& input, bool grf);

// The temporary file beside `output` whose name holds `unique` (a random part): a hidden name in
// the same directory, at most 255 characters; empty when the directory part alone is too long.
std::string TemporaryNameFor(const std::string& output, const std::string& unique);

}  // namespace converter
