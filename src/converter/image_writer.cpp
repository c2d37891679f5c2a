// The converter's OBR and GRF writer: header, GRF palette and pixel rows into the temporary file,
// which takes the output's name only once it is complete and closed. Depends on the file services
// and the interrupt clean-up.
#include "converter/conversion.h"
#include "pc/interrupt_cleanup.h"

namespace converter {
namespace {

void WriteOutput(const void* source, uint32_t count) {
  if (machine::WriteBytes(Conversion.OutputFile, source, count) != count)
    FailConversion(true, true);
}

void WriteHeader() {
  const bool grf = !Conversion.ModeArgument.empty();
  // GRF holds each size less one, in 16-bit arithmetic (the reader adds the 1 back).
  const uint16_t width =
      grf ? static_cast<uint16_t>(Conversion.ImageWidth - 1) : Conversion.ImageWidth;
  const uint16_t height =
      grf ? static_cast<uint16_t>(Conversion.ImageHeight - 1) : Conversion.ImageHeight;
  const uint8_t header[5] = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                             static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), 0};
  WriteOutput(header, grf ? 5 : 4);
  if (!grf) return;
  for (int i = 0; i < 256; ++i) WriteOutput(Conversion.ColourTable[i], 3);  // red, green, blue
}

// Uncompressed rows: one positioning, one read and one write per row, top row of the picture first.
void WriteRows() {
  const uint32_t width = Conversion.ImageWidth;
  const uint32_t stride = width + Conversion.RowFill;
  for (uint32_t top = 0; top < Conversion.ImageHeight; ++top) {
    const uint32_t stored = Conversion.TopDown ? top : Conversion.ImageHeight - 1u - top;
    // Fits in 32 bits: ReadBitmap saw every row inside the file.
    machine::SetPosition(Conversion.InputFile, Conversion.PixelDataOffset + stored * stride);
    if (machine::ReadBytes(Conversion.InputFile, Conversion.RowBuffer, stride) != stride) {
      FailConversion(true, true);
    }
    WriteOutput(Conversion.RowBuffer, width);
  }
}

}  // namespace

void WriteImage() {
  WriteHeader();
  if (Conversion.Coding == kRle8) {
    if (!DecodeRle8()) FailConversion(true, true);
    WriteOutput(Conversion.Picture, uint32_t{Conversion.ImageWidth} * Conversion.ImageHeight);
  } else {
    WriteRows();
  }
  machine::Close(Conversion.InputFile);
  machine::Close(Conversion.OutputFile);

  // The complete file replaces the output in one step; a signal either finds the temporary file
  // registered or the output in place, never both half-done.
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
