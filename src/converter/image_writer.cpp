// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's OBR and GRF writer: header, GRF palette and pixels, put together in
// Conversion.Output and written to the temporary file in one write; the file takes the output's
// name only once it is complete and closed.
#include <cstring>

#include "converter/conversion.h"
#include "converter/interrupt_cleanup.h"

namespace converter {
namespace {

// Header and palette into Output; returns the offset of the pixels.
uint32_t PutHeader() {
  const BmpImage& bitmap = Conversion.Bitmap;
  const bool grf = !Conversion.ModeArgument.empty();
  // GRF holds each size less one, in 16-bit arithmetic (the reader adds the 1 back).
  const uint16_t width = grf ? static_cast<uint16_t>(bitmap.ImageWidth - 1) : bitmap.ImageWidth;
  const uint16_t height = grf ? static_cast<uint16_t>(bitmap.ImageHeight - 1) : bitmap.ImageHeight;
  uint8_t* out = Conversion.Output;
  out[0] = static_cast<uint8_t>(width >> 8);
  out[1] = static_cast<uint8_t>(width);
  out[2] = static_cast<uint8_t>(height >> 8);
  out[3] = static_cast<uint8_t>(height);
  if (!grf) return kObrHeaderSize;
  out[4] = 0;
  for (int i = 0; i < 256; ++i) {
    std::memcpy(out + kGrfHeaderSize + 3 * i, bitmap.ColourTable[i], 3);  // red, green, blue
  }
  return kGrfHeaderSize + kGrfPaletteSize;
}

}  // namespace

void WriteImage() {
  BmpImage& bitmap = Conversion.Bitmap;
  const uint32_t pixels_at = PutHeader();
  if (!ReadBmpPixels(Conversion.InputFile, bitmap, Conversion.Output + pixels_at)) {
    FailConversion(true, true, bitmap.Reason);
  }
  const uint32_t size = pixels_at + uint32_t{bitmap.ImageWidth} * bitmap.ImageHeight;
  if (machine::WriteBytes(Conversion.OutputFile, Conversion.Output, size) != size) {
    FailConversion(true, true,
                   "cannot write the output " + Conversion.OutputName + ": the disk is full");
  }
  machine::Close(Conversion.InputFile);
  machine::Close(Conversion.OutputFile);

  // F40: the complete file replaces the output in one step; a signal either finds the temporary
  // file registered or the output in place, never both half-done.
  HoldInterrupts();
  machine::Rename(Conversion.TemporaryName, Conversion.OutputName);
  const uint16_t code = machine::TakeIoResult();
  if (code == 0) {
    Conversion.TemporaryName.clear();
    ForgetOnInterrupt();
  }
  ReleaseInterrupts();
  if (code != 0) {
    FailConversion(false, true,
                   "cannot put the output " + Conversion.OutputName +
                       " in place: " + machine::IoErrorText(code));
  }
}

}  // namespace converter
