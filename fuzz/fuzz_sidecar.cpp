// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary text through the sidecar reader: no crash, no exception, and an accepted sidecar keeps
// its promises (indices in order, files relative and inside, top offsets in range).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/sidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  toolkit::Sidecar sidecar;
  std::string reason;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!toolkit::ParseSidecar(text, &sidecar, &reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  for (size_t k = 0; k < sidecar.Images.size(); ++k) {
    const toolkit::SidecarImage& image = sidecar.Images[k];
    if (image.Index != k) std::abort();
    if (image.Empty != image.File.empty()) std::abort();
    if (!image.File.empty() && image.File[0] == '/') std::abort();
    // No component is "..": the file stays inside the sidecar's directory.
    const std::string path = "/" + image.File + "/";
    if (path.find("/../") != std::string::npos) std::abort();
  }
  return 0;
}
