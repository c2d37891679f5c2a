// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx palette: the palette a file is shown with (a GRF's own; else --palette FILE, or the
// palette file found as export finds it), or the palette in a palette file of any format, written
// as a palette file that an editor loads: JASC-PAL, GIMP .gpl, .act, or a 16 x 16 PNG swatch.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "decoding/image_store.h"
#include "machine/files.h"
#include "paths/paths.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/json_names.h"
#include "toolkit/palette_choice.h"
#include "toolkit/palette_files.h"
#include "toolkit/whole_file.h"

namespace toolkit {

namespace {

using Json = nlohmann::ordered_json;

// Resolves one PATH to 256 colours, encodes them in the chosen format, writes the output file and
// reports it. RunPalette checks the arguments first, so a usage error returns before a palette is
// read. PaletteOf then fills a Shown according to the kind that the name of PATH tells; it prints
// its own failures and sets the exit code, which RunPalette returns as it is. The palette is
// encoded in memory before the output is written.
constexpr uint32_t kGrfPaletteOffset = 5;

// The text after the last dot of the name alone, so a dot in a directory does not count: "a.b/out"
// gives "", "x.old.gpl" gives "gpl".
std::string Extension(const std::string& path) {
  const std::string name = paths::NameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

struct Shown {
  uint8_t Rgb8[768] = {};
  // -1 means none; the JSON report then gives null.
  int TransparentIndex = -1;
  std::string Source;  // "own", "file:PATH", "vga-default"
};

// The palette PATH is shown with. False after reporting why it cannot be had.
bool PaletteOf(const std::string& path, const Arguments& a, Shown* out, int* code) {
  const std::string directory = paths::DirectoryOf(path);
  const std::string name = paths::NameOf(path);
  const NameFacts facts = FactsOfName(name);
  std::string error;
  // The name alone decides this, and --palette is not consulted on this path.
  if (facts.Kind == decoding::kKindNone) {
    // Not a graphics file: a palette file, in any format.
    PaletteChoice choice;
    if (!ReadPaletteFile(path, &choice, &error)) {
      PrintFailure(path, error);
      *code = kExitInput;
      return false;
    }
    std::copy(choice.Rgb8, choice.Rgb8 + 768, out->Rgb8);
    // Carried over so that the index of a 772-byte .act reaches the encoder when one format is
    // turned into another.
    out->TransparentIndex = choice.TransparentIndex;
    out->Source = choice.Source;
    return true;
  }
  // Set from the kind and kept: the end of the function copies only colours and Source, so an
  // index in the chosen palette file does not replace it.
  if (facts.Kind == decoding::kKindSpk || facts.Kind == decoding::kKindPck) {
    out->TransparentIndex = decoding::kTransparentColour;
  }
  if (facts.Kind == decoding::kKindGrf) {
    // Filled by position, so the order must follow the fields of Input: Given, Directory, Name,
    // CatalogueIndex, Error.
    const Input input{path, directory, name, kNotInCatalogue, {}};
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
    // The palette ends at byte 5 + 768 = 773, so fewer bytes are refused. The copy below runs to
    // the end of the bytes and relies on getting no more than the 773 asked for, as Rgb8 holds
    // 768.
    if (!ReadFileBytes(input, facts.LoaderName, kGrfPaletteOffset + 768, &bytes, &length) ||
        bytes.size() < kGrfPaletteOffset + 768) {
      PrintFailure(path,
                   bytes.empty() && length == 0 ? "cannot be read" : "its palette is cut short");
      *code = kExitInput;
      return false;
    }
    std::copy(bytes.begin() + kGrfPaletteOffset, bytes.end(), out->Rgb8);
    out->Source = "own";
    return true;
  }
  PaletteChoice choice;
  // A --palette file that cannot be used ends the command; there is no fall back to paleta1.pal.
  // The failure names the palette file, not PATH.
  if (a.Has("palette")) {
    if (!ReadPaletteFile(a.Value("palette"), &choice, &error)) {
      PrintFailure(a.Value("palette"), error);
      *code = kExitInput;
      return false;
    }
  } else {
    choice = DefaultPalette(directory);
    // DefaultPalette returns no status, so Error is the only sign that a paleta1.pal was found but
    // could not be used. That stops the command too, instead of going on to the VGA colours.
    if (!choice.Error.empty()) {
      PrintFailure(choice.Path, choice.Error);
      *code = kExitInput;
      return false;
    }
  }
  std::copy(choice.Rgb8, choice.Rgb8 + 768, out->Rgb8);
  out->Source = choice.Source;
  return true;
}

int RunPalette(const Arguments& a) {
  if (!a.Has("output") || a.Value("output").empty()) {
    return UsageError(&kPaletteCommand, "no output FILE given (-o FILE)");
  }
  if (a.Operands.size() != 1) {
    return UsageError(&kPaletteCommand,
                      a.Operands.empty() ? "no PATH given" : "one PATH at a time");
  }
  const std::string output = a.Value("output");
  // --format wins over the extension: "--format gpl -o x.act" writes a GIMP palette into x.act.
  const std::string word = a.Has("format") ? a.Value("format") : Extension(output);
  PaletteFormat format;
  if (!PaletteFormatOfWord(word, &format)) {
    return UsageError(&kPaletteCommand,
                      a.Has("format")
                          ? "--format takes pal, gpl, act or png, not '" + word + "'"
                          : output +
                                ": no --format given, and the name does not end in .pal, "
                                ".gpl, .act or .png");
  }
  // Placed after the argument checks and ahead of PaletteOf, whose lookups go through the file
  // services.
  machine::StartFiles();
  const std::string& path = a.Operands[0];
  Shown shown;
  int code = kExitOk;
  if (!PaletteOf(path, a, &shown, &code)) return code;
  std::string bytes, error;
  // The || runs the write only when the encoding succeeded, so a failed encoding leaves the output
  // alone. Either step leaves its reason in error, and both exit as output failures.
  if (!WritePalette(format, shown.Rgb8, shown.TransparentIndex, paths::NameOf(path), &bytes,
                    &error) ||
      !WriteWholeFile(output, bytes.data(), bytes.size(), &error)) {
    PrintFailure(output, error);
    return kExitOutput;
  }
  // The JSON report is printed even under -q, which silences only the text line.
  if (a.Has("json")) {
    Json report;
    PutName(report, "output", output);
    report["format"] = PaletteFormatName(format);
    report["bytes"] = bytes.size();
    PutName(report, "path", path);
    PutName(report, "palette", shown.Source);
    report["transparent_index"] =
        shown.TransparentIndex >= 0 ? Json(shown.TransparentIndex) : Json();
    PrintJsonDocument(JsonText(report, 2));
  } else if (!Quiet()) {
    // The temporary string from GroupedNumber lives until the end of this full expression, so its
    // c_str() holds for the call.
    PrintReport("%s: %s of 256 colours, %s bytes, the palette of %s (%s)\n", output.c_str(),
                PaletteFormatName(format), GroupedNumber(bytes.size()).c_str(), path.c_str(),
                shown.Source.c_str());
  }
  return kExitOk;
}

}  // namespace

// RunPalette passes this entry to UsageError above its definition, so it needs an earlier
// declaration. Each option gives its long name, its short letter (0 for none) and whether it takes
// a value.
const Command kPaletteCommand = {
    "palette",
    "palette [--format pal|gpl|act|png] [--palette FILE] [--json] -o FILE PATH",
    "the palette a file is shown with, as a palette file an editor loads",
    "Writes FILE with the 256 colours that PATH is shown with: a GRF's own palette; for the\n"
    "other kinds --palette FILE, else paleta1.pal of the current directory, else of PATH's\n"
    "directory, else the VGA default palette (as export chooses). A PATH that is none of the six\n"
    "kinds is read as a palette file in any format, so that one format becomes another.\n"
    "\n"
    "Palette files read: JASC-PAL, GIMP palette (.gpl), colour tables of 768 bytes (.act, raw)\n"
    "or 772 (.act with its count and transparent index), and PNG (its PLTE, or the first 256\n"
    "pixels of a true-colour picture, row by row); anything else is refused with the reason.\n"
    "\n"
    "  -o, --output FILE   the palette file to write (replaced whole)\n"
    "  --format FORMAT     pal: JASC-PAL, 256 lines as the viewer reads them; gpl: a GIMP\n"
    "                      palette; act: 768 bytes, or 772 with transparent index 255 for SPK\n"
    "                      and PCK; png: a 16 x 16 indexed swatch, the palette in order (index\n"
    "                      16 y + x at x, y). Default: FILE's extension\n"
    "  --palette FILE      the palette of a file that is not a GRF\n"
    "  --json              the report as one JSON object\n"
    "  -h, --help          show this text\n"
    "\n"
    "Exit codes: 0 written; 1 usage error; 2 PATH or the palette could not be read; 3 FILE\n"
    "could not be written.\n",
    {{"output", 'o', true}, {"format", 0, true}, {"palette", 0, true}, {"json", 0, false}},
    RunPalette,
};

}  // namespace toolkit
