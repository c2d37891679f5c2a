// SPDX-License-Identifier: GPL-3.0-or-later
// What the web page calls in dosgfx besides its command line: the zip of an export's output
// folder, which the page hands over as one download.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "toolkit/whole_file.h"
#include "toolkit/zip_archive.h"

// Writes the zip of every file under `directory` to `archive`; 0 when done, else 3 (an output
// failure) with the line "dosgfx: NAME: reason" on standard error.
extern "C" EMSCRIPTEN_KEEPALIVE int dosgfx_zip_tree(const char* directory, const char* archive) {
  std::vector<toolkit::ZipFile> files;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!toolkit::ReadFileTree(directory, &files, &error) ||
      !toolkit::MakeZipArchive(files, &bytes, &error) ||
      !toolkit::WriteWholeFile(archive, bytes.data(), bytes.size(), &error)) {
    std::fprintf(stderr, "dosgfx: %s: %s\n", archive, error.c_str());
    return 3;
  }
  return 0;
}
