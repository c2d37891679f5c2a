// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's OBR and GRF writer: header, GRF palette and pixels, put together in
// Conversion.Output and written to the temporary file in one write; the file takes the output's
// name only once it is complete and closed.
#include <cstring>

#include "converter/conversion.h"
#include "pc/interrupt_cleanup.h"

namespace converter {
namespace {

// Header and palette into Output; returns the offset of the pixels.
uint32_t PutHeader() {
  const bool grf = !Conversion.ModeArgument.empty();
  // GRF holds each size less one, in 16-bit arithmetic (the reader adds the 1 back).
  const uint16_t width =
      grf ? static_cast<uint16_t>(Conversion.ImageWidth - 1) : Conversion.ImageWidth;
  const uint16_t height =
      grf ? static_cast<uint16_t>(Conversion.ImageHeight - 1) : Conversion.ImageHeight;
  uint8_t* out = Conversion.Output;
  out[0] = static_cast<uint8_t>(width >> 8);
  out[1] = static_cast<uint8_t>(width);
  out[2] = static_cast<uint8_t>(height >> 8);
  out[3] = static_cast<uint8_t>(height);
  if (!grf) return kObrHeaderSize;
  out[4] = 0;
  for (int i = 0; i < 256; ++i) {
    std::memcpy(out + kGrfHeaderSize + 3 * i, Conversion.ColourTable[i], 3);  // red, green, blue
  }
  return kGrfHeaderSize + kGrfPaletteSize;
}

// F43: uncompressed rows: all stored rows in one read from PixelDataOffset, where ReadBitmap left
// the input; then each row to its place, top row first, without its fill bytes.
void PutRows(uint8_t* picture) {
  const uint32_t width = Conversion.ImageWidth;
  const uint32_t height = Conversion.ImageHeight;
  const uint32_t stride = width + Conversion.RowFill;
  const uint32_t size = stride * height;  // at most 64,000: see kMaxStoredPixels
  if (machine::ReadBytes(Conversion.InputFile, Conversion.PixelData, size) != size) {
    FailConversion(true, true);
  }
  for (uint32_t top = 0; top < height; ++top) {
    const uint32_t stored = Conversion.TopDown ? top : height - 1 - top;
    std::memcpy(picture + top * width, Conversion.PixelData + stored * stride, width);
  }
}

}  // namespace

void WriteImage() {
  const uint32_t pixels_at = PutHeader();
  uint8_t* picture = Conversion.Output + pixels_at;
  if (Conversion.Coding == kRle8) {
    if (!DecodeRle8(picture)) FailConversion(true, true);
  } else {
    PutRows(picture);
  }
  const uint32_t size = pixels_at + uint32_t{Conversion.ImageWidth} * Conversion.ImageHeight;
  if (machine::WriteBytes(Conversion.OutputFile, Conversion.Output, size) != size) {
    FailConversion(true, true);  // a full disk
  }
  machine::Close(Conversion.InputFile);
  machine::Close(Conversion.OutputFile);

  // F40: the complete file replaces the output in one step; a signal either finds the temporary
  // file registered or the output in place, never both half-done.
  pc::HoldInterrupts();
  machine::Rename(Conversion.TemporaryName, Conversion.OutputName);
  const uint16_t code = machine::TakeIoResult();
  if (code == 0) {
    Conversion.TemporaryName.clear();
    pc::ForgetOnInterrupt();
  }
  pc::ReleaseInterrupts();
  if (code != 0) FailConversion(false, true);
}

}  // namespace converter
