// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary text through the sidecar reader: no crash, no exception, and an accepted sidecar keeps
// its promises (indices in order, files relative and inside, digests well formed, a plain source
// name) and is written back as text that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/sha256.h"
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
    // A picture export could not decode has no file either, and says why.
    if ((image.Empty || !image.Error.empty()) != image.File.empty()) std::abort();
    if (!image.File.empty() && image.File[0] == '/') std::abort();
    // No component is "..": the file stays inside the sidecar's directory.
    const std::string path = "/" + image.File + "/";
    if (path.find("/../") != std::string::npos) std::abort();
    if (!image.Sha256.empty() && !toolkit::IsSha256Hex(image.Sha256)) std::abort();
  }
  // The source is a name that folder import may write beside no other directory.
  if (sidecar.Source.find('/') != std::string::npos || sidecar.Source == "..") std::abort();
  // What is written reads back as the same sidecar.
  toolkit::Sidecar again;
  if (!toolkit::ParseSidecar(toolkit::SidecarText(sidecar), &again, &reason)) std::abort();
  if (toolkit::SidecarText(again) != toolkit::SidecarText(sidecar)) std::abort();
  return 0;
}
