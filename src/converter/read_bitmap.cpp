// SPDX-License-Identifier: GPL-3.0-or-later
// The first half of a conversion: the input named on the command line through the BMP reader, then
// the output's name, the checks that it may be replaced, and the temporary output file beside it.
#include <random>

#include "converter/conversion.h"
#include "converter/interrupt_cleanup.h"
#include "paths/paths.h"

namespace converter {
namespace {

// Tries of random temporary names; with 62^8 names per directory a clash is already rare.
constexpr int kTemporaryAttempts = 100;
constexpr int kUniqueLength = 8;

// The random part of a temporary name: letters and digits.
std::string UniquePart() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::random_device source;
  std::string part;
  for (int i = 0; i < kUniqueLength; ++i) part += kAlphabet[source() % (sizeof(kAlphabet) - 1)];
  return part;
}

// The directory the output goes into, as the user would name it.
std::string OutputDirectory() {
  return paths::DirectoryOf(Conversion.OutputName);
}

// F39: the output must not be the input, and an existing output must be a file this run may replace
// (a file that cannot be opened for writing, or a directory, is not replaced).
void CheckOutputReplaceable() {
  const std::string& output = Conversion.OutputName;
  if (output.size() > machine::kMaxPath) {  // F38
    FailConversion(true, false, "the output name " + output + " is longer than 255 characters");
  }
  if (machine::SameFile(Conversion.InputName, output)) {
    FailConversion(true, false, "output " + output + " would be the input itself");
  }
  const uint16_t code = machine::TestWriteAccess(output);
  if (code != 0 && code != machine::kFileNotFound) {
    FailConversion(
        true, false,
        "the output " + output + " exists and cannot be replaced: " + machine::IoErrorText(code));
  }
}

// F40: creates the temporary output exclusively, under a random hidden name beside the output (a
// name that is taken is skipped, never touched), and registers it for removal should a signal end
// the run.
void CreateTemporaryOutput() {
  const std::string& output = Conversion.OutputName;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryNameFor(output, UniquePart());
    if (name.empty()) {
      FailConversion(true, false,
                     "the directory of the output " + output +
                         " leaves no room for a temporary file name within 255 characters");
    }
    HoldInterrupts();
    const bool created = machine::CreateNewForWriting(Conversion.OutputFile, name);
    const uint16_t code = created ? 0 : machine::TakeIoResult();
    bool registered = false;
    if (code == 0) {
      Conversion.TemporaryName = name;
      registered = RemoveOnInterrupt(machine::HostPath(name));
    }
    ReleaseInterrupts();
    if (code == 0) {
      if (!registered) {
        FailConversion(
            true, true,
            "cannot arrange the removal of the temporary file " + name + " (its path is too long)");
      }
      return;
    }
    if (code == machine::kAccessDenied) {
      FailConversion(true, false,
                     "cannot create the output " + output + ": the directory " + OutputDirectory() +
                         " must be writable");
    }
    if (code != machine::kFileExists) {
      FailConversion(
          true, false,
          "cannot create a file beside the output " + output + ": " + machine::IoErrorText(code));
    }
  }
  FailConversion(true, false, "found no free temporary name beside the output " + output);
}

}  // namespace

void ReadBitmap() {
  Conversion.InputName = machine::ParamStr(1);
  const std::string& input = Conversion.InputName;
  if (input.empty()) FailConversion(false, false, "");
  // F201: cut to 255 characters as DOS would, a longer name could open another file.
  if (input.size() > machine::kMaxPath) {
    FailConversion(false, false, "the name is longer than 255 characters");
  }
  if (!machine::OpenForReading(Conversion.InputFile, input)) {
    const uint16_t code = machine::TakeIoResult();
    FailConversion(false, false, "cannot be read: " + machine::IoErrorText(code));
  }
  if (!ReadBmpHeader(Conversion.InputFile, Conversion.Bitmap)) {
    FailConversion(true, false, Conversion.Bitmap.Reason);
  }

  Conversion.ModeArgument = machine::ParamStr(2);
  Conversion.OutputName = OutputNameFor(input, !Conversion.ModeArgument.empty());
  CheckOutputReplaceable();
  CreateTemporaryOutput();
}

}  // namespace converter
