// SPDX-License-Identifier: GPL-3.0-or-later
// The converter program: the Conversion record, its start and exit actions, the error exit and the
// main program, run inside the stand-in PC's runtime.
#include "converter/converter.h"

#include <cstdio>
#include <cstring>

#include "converter/conversion.h"
#include "converter/interrupt_cleanup.h"
#include "machine/program.h"

namespace converter {

ConversionState Conversion;

namespace {

machine::Action saved_exit_proc = nullptr;

// F40, F41: runs on every end of the program, also after a fatal run-time error: an unfinished
// temporary file is removed (the output, if one existed, was never touched), files are released,
// and the file services go back to reporting errors instead of ending the program.
void ConverterExit() {
  machine::ExitProc() = saved_exit_proc;
  machine::SetFatalIoErrors(false);
  // Closed without letting an error end the program (the exit action runs on every end).
  machine::CloseQuietly(Conversion.InputFile);
  machine::CloseQuietly(Conversion.OutputFile);
  if (!Conversion.TemporaryName.empty()) {
    machine::Delete(Conversion.TemporaryName);
    machine::DiscardIoResult();
    Conversion.TemporaryName.clear();
  }
  ForgetOnInterrupt();
  ReleaseInterrupts();  // in case the end came between a hold and its release
}

// F510: the name the program was started by ("dosgfx-converter" when installed).
std::string ProgramName() {
  return machine::ProgramName("converter");
}

void WriteUsage() {
  machine::WriteLine("Usage: " + ProgramName() + " INPUT [MODE]");
  machine::WriteLine("Converts an 8-bit BMP picture of at most 320 x 200 pixels into OBR, or into");
  machine::WriteLine(
      "GRF (with its palette) when MODE is given. The output lies beside the input:");
  machine::WriteLine("PIC.BMP gives PIC.OBR, or PIC.GRF with a MODE.");
  machine::WriteLine("On failure it prints \"Chyba vstupu / vystupu\" and exits with code 1.");
}

void MainProgram() {
  Conversion.OutputName.clear();
  Conversion.ModeArgument.clear();
  // F42: --help, -h and --version as the only parameter.
  if (machine::ParamCount() == 1) {
    const std::string only = machine::ParamStr(1);
    if (only == "--help" || only == "-h") {
      WriteUsage();
      if (std::fflush(stdout) != 0) machine::Halt(1);  // the text could not be written
      return;
    }
    if (only == "--version") {
      machine::WriteLine(ProgramName() + " " DOSGFX_VERSION);
      if (std::fflush(stdout) != 0) machine::Halt(1);
      return;
    }
  }
  ReadBitmap();
  WriteImage();
  Conversion.OutputName.clear();
  Conversion.ModeArgument.clear();
}

constexpr machine::ModuleActions kModules[] = {
    {"files", machine::StartFiles, nullptr},
    {"converter", StartConverter, nullptr},
};

}  // namespace

void StartConverter() {
  Conversion.InputFile = machine::ByteFile();
  Conversion.OutputFile = machine::ByteFile();
  Conversion.InputName.clear();
  Conversion.OutputName.clear();
  Conversion.TemporaryName.clear();
  Conversion.ModeArgument.clear();
  BmpImage& bitmap = Conversion.Bitmap;
  bitmap.PixelDataOffset = 0;
  bitmap.ImageWidth = 0;
  bitmap.ImageHeight = 0;
  bitmap.ColourCount = 0;
  std::memset(bitmap.ColourTable, 0, sizeof(bitmap.ColourTable));
  bitmap.RowFill = 0;
  bitmap.Coding = kRows;
  bitmap.TopDown = false;
  std::memset(bitmap.Header, 0, sizeof(bitmap.Header));
  std::memset(bitmap.RowBuffer, 0, sizeof(bitmap.RowBuffer));
  bitmap.Reason[0] = '\0';
  // PixelData and Output are scratch space that every run fills before it reads it; clearing
  // 128 KiB here would only cost page faults at every start.

  machine::SetFatalIoErrors(true);
  saved_exit_proc = machine::ExitProc();
  machine::ExitProc() = ConverterExit;
}

void FailConversion(bool close_input, bool close_output, const std::string& reason) {
  machine::DiscardIoResult();  // a pending result would make the closes do nothing
  if (close_input && machine::IsOpen(Conversion.InputFile)) machine::Close(Conversion.InputFile);
  if (close_output) {
    if (machine::IsOpen(Conversion.OutputFile)) machine::Close(Conversion.OutputFile);
    if (!Conversion.TemporaryName.empty()) {
      HoldInterrupts();
      machine::Delete(Conversion.TemporaryName);
      Conversion.TemporaryName.clear();
      ForgetOnInterrupt();
      ReleaseInterrupts();
    }
  }
  machine::WriteLine("");
  machine::WriteLine("Chyba vstupu / vystupu");
  // F200: the message above is the program's own; the line on standard error says why, for people.
  const std::string name = ProgramName();
  if (Conversion.InputName.empty()) {
    machine::WriteErrorLine(name + ": no input file named; usage: " + name + " INPUT [MODE]");
  } else {
    machine::WriteErrorLine(name + ": " + Conversion.InputName + ": " + reason);
  }
  machine::Halt(1);
}

int RunConverter(int argc, const char* const* argv) {
  return machine::RunProgram(argc, argv, kModules, sizeof(kModules) / sizeof(kModules[0]),
                             MainProgram);
}

}  // namespace converter
