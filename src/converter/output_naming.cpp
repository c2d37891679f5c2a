// SPDX-License-Identifier: GPL-3.0-or-later
// Output naming of the converter: the OBR or GRF name derived from the input name, and the hidden
// temporary name beside it. Pure text rules.
#include <string>

#include "converter/conversion.h"
#include "paths/paths.h"

namespace converter {

// F38: the extension is cut at the first "." of the file-name part; the directory stays.
std::string OutputNameFor(const std::string& input, bool grf) {
  const size_t separator = input.find_last_of("/\\");
  const size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  const size_t dot = input.find('.', name_start);
  return input.substr(0, dot) + (grf ? ".GRF" : ".OBR");
}

// F40: the temporary output is a hidden name beside the output.
std::string TemporaryNameFor(const std::string& output, const std::string& unique) {
  // The host's separators: on Linux a '\' is part of the name.
  const size_t name_start = paths::NameStart(output);
  const std::string directory = output.substr(0, name_start);
  std::string name = directory + "." + output.substr(name_start) + "." + unique + ".tmp";
  if (name.size() > machine::kMaxPath) name = directory + ".converter." + unique + ".tmp";
  if (name.size() > machine::kMaxPath) return std::string();
  return name;
}

}  // namespace converter
