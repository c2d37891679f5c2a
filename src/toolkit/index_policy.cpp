// SPDX-License-Identifier: GPL-3.0-or-later
// The index policy of import, over the colour mapping of the encoding module: the decisions per
// palette entry are made here, the nearest colours and dithers there.
#include "toolkit/index_policy.h"

#include <algorithm>
#include <cstring>

#include "encoding/colour_map.h"
#include "encoding/encoders.h"
#include "toolkit/cli.h"

namespace toolkit {

std::string FirstPixels(uint32_t width, size_t first, size_t count) {
  return "pixel (" + std::to_string(first % width) + ", " + std::to_string(first / width) +
         ") and " + GroupedNumber(count - 1) + " more";
}

int IndexReport::UsedCount() const {
  return static_cast<int>(std::count(Used, Used + 256, true));
}

int IndexReport::DifferingCount() const {
  return static_cast<int>(std::count(Differing, Differing + 256, true));
}

namespace {

constexpr uint8_t kOpaque = 128;

encoding::MapOptions MapOptionsOf(const IndexPolicy& policy) {
  encoding::MapOptions options;
  options.Metric = policy.Match == Metric::kRgb ? encoding::Match::kRgb : encoding::Match::kOklab;
  options.Diffusion = policy.Diffusion == Dither::kFloydSteinberg ? encoding::Dither::kFloydSteinberg
                      : policy.Diffusion == Dither::kOrdered       ? encoding::Dither::kOrdered
                      : policy.Diffusion == Dither::kBayer         ? encoding::Dither::kBayer
                                                                   : encoding::Dither::kNone;
  std::copy(policy.Locked, policy.Locked + 256, options.Locked);
  options.TransparentIndex = policy.TransparentIndex;
  options.Threads = policy.Threads;
  return options;
}

bool SameColour(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

std::string TransparentRefusal(uint32_t width, size_t first, size_t count) {
  return FirstPixels(width, first, count) +
         " are transparent (alpha below 128); this kind has no transparency: name an index for "
         "them with --background INDEX";
}

// --exact with an indexed picture: the indices as stored (a PCK cannot store 254); the entries
// that differ from the palette are only counted.
bool StoredIndices(const Picture& picture, const uint8_t* palette, const IndexPolicy& policy,
                   std::vector<uint8_t>* indices, IndexReport* report, std::string* reason) {
  *indices = picture.Pixels;
  size_t count = 0, first = 0;
  bool used[256] = {};
  for (size_t i = 0; i < indices->size(); ++i) {
    const uint8_t v = (*indices)[i];
    used[v] = true;
    if (policy.Pck && v == encoding::kPckUnstorable && count++ == 0) first = i;
  }
  if (count) {
    *reason = FirstPixels(picture.Width, first, count) +
              " have index 254, which a PCK cannot store (255 is its transparency)";
    return false;
  }
  for (int v = 0; v < 256; ++v) {
    if (!used[v]) continue;
    report->Used[v] = true;
    if (palette && !SameColour(picture.Palette + 3 * v, palette + 3 * v))
      report->Differing[v] = true;
  }
  return true;
}

// True colour taken exactly: every colour must be one of the palette's (the lowest index of equal
// entries); transparent pixels as in mapping.
bool ExactColours(const Picture& picture, const uint8_t palette[768], const IndexPolicy& policy,
                  std::vector<uint8_t>* indices, std::string* reason) {
  const size_t n = size_t{picture.Width} * picture.Height;
  const int transparent = policy.TransparentIndex;
  size_t count = 0, first = 0;
  indices->assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &picture.Pixels[4 * i];
    if (p[3] < kOpaque && transparent >= 0) {
      (*indices)[i] = static_cast<uint8_t>(transparent);
      continue;
    }
    int found = -1;
    for (int k = 0; k < 256 && found < 0; ++k) {
      if (!policy.Locked[k] && SameColour(palette + 3 * k, p) && p[3] >= kOpaque) found = k;
    }
    if (found < 0) {
      if (count++ == 0) first = i;
      continue;
    }
    (*indices)[i] = static_cast<uint8_t>(found);
  }
  if (count == 0) return true;
  *reason = FirstPixels(picture.Width, first, count) +
            " have no colour of the palette (or one that is locked), and --exact maps nothing";
  return false;
}

// True colour mapped by the colour module.
bool MappedColours(const Picture& picture, const uint8_t palette[768], const IndexPolicy& policy,
                   std::vector<uint8_t>* indices, IndexReport* report, std::string* reason) {
  encoding::MapReport mapped;
  if (!encoding::MapToPalette(picture.Pixels.data(), picture.Width, picture.Height, palette,
                              MapOptionsOf(policy), indices, &mapped, reason)) {
    return false;
  }
  report->Mapped = true;
  report->Pixels += mapped.Pixels;
  report->Changed += mapped.Changed;
  report->Recoloured += mapped.Changed;
  report->Transparent += mapped.Transparent;
  report->ErrorSum += mapped.MeanError * double(mapped.Pixels);
  report->LargestError = std::max(report->LargestError, mapped.LargestError);
  return true;
}

// What becomes of the pixels of one palette entry of an indexed picture.
enum class Action : uint8_t { kKeep, kTransparent, kColour, kNearest };

// F561: an indexed picture judged by the colours it shows.
bool IndexedByColour(const Picture& picture, const uint8_t palette[768], const IndexPolicy& policy,
                     std::vector<uint8_t>* indices, IndexReport* report, std::string* reason) {
  const size_t n = size_t{picture.Width} * picture.Height;
  const uint8_t* stored = picture.Pixels.data();
  uint64_t pixels_of[256] = {};
  size_t first_of[256] = {};
  for (size_t i = 0; i < n; ++i) {
    if (pixels_of[stored[i]]++ == 0) first_of[stored[i]] = i;
  }
  // The colour and alpha each entry shows; an index past the palette shows opaque black.
  auto shown = [&](int v) { return picture.Palette + 3 * v; };
  auto alpha = [&](int v) { return v < picture.AlphaCount ? picture.Alpha[v] : uint8_t{255}; };

  Action action[256] = {};
  uint8_t target[256] = {};
  bool any_nearest = false;
  size_t transparent_count = 0, transparent_first = SIZE_MAX;
  for (int v = 0; v < 256; ++v) {
    if (pixels_of[v] == 0) continue;
    report->Used[v] = true;
    if (alpha(v) < kOpaque) {
      action[v] = Action::kTransparent;
      transparent_count += pixels_of[v];
      transparent_first = std::min(transparent_first, first_of[v]);
      continue;
    }
    const bool storable = !(policy.Pck && v == encoding::kPckUnstorable) &&
                          !(policy.Spk && v == encoding::kTransparent);
    if (storable && SameColour(shown(v), palette + 3 * v)) {
      action[v] = Action::kKeep;
      target[v] = static_cast<uint8_t>(v);
      continue;
    }
    report->Differing[v] = true;
    // The same colour at another index, the lowest (the entry's own index, had it the colour
    // and could the kind hold it, was kept above).
    int found = -1;
    for (int k = 0; k < 256 && found < 0; ++k) {
      if (!policy.Locked[k] && SameColour(shown(v), palette + 3 * k)) found = k;
    }
    if (found >= 0) {
      action[v] = Action::kColour;
      target[v] = static_cast<uint8_t>(found);
    } else {
      action[v] = Action::kNearest;
      any_nearest = true;
    }
  }
  if (transparent_count && policy.TransparentIndex < 0) {
    *reason = TransparentRefusal(picture.Width, transparent_first, transparent_count);
    return false;
  }

  indices->assign(n, 0);
  uint8_t* out = indices->data();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = stored[i];
    out[i] = action[v] == Action::kTransparent ? static_cast<uint8_t>(policy.TransparentIndex)
                                               : target[v];
  }
  double error_sum = 0, largest = 0;
  if (any_nearest) {
    // Only the pixels of entries without their colour in the palette are mapped; the others are
    // transparent to the mapping, so they neither take nor pass a dither's error.
    std::vector<uint8_t> rgba(4 * n, 0);
    for (size_t i = 0; i < n; ++i) {
      if (action[stored[i]] != Action::kNearest) continue;
      std::memcpy(&rgba[4 * i], shown(stored[i]), 3);
      rgba[4 * i + 3] = 255;
    }
    encoding::MapOptions options = MapOptionsOf(policy);
    options.TransparentIndex = 0;
    std::vector<uint8_t> nearest;
    encoding::MapReport mapped;
    if (!encoding::MapToPalette(rgba.data(), picture.Width, picture.Height, palette, options,
                                &nearest, &mapped, reason)) {
      return false;
    }
    for (size_t i = 0; i < n; ++i) {
      if (action[stored[i]] == Action::kNearest) out[i] = nearest[i];
    }
    error_sum = mapped.MeanError * double(mapped.Pixels);
    largest = mapped.LargestError;
  }

  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = stored[i];
    if (action[v] == Action::kTransparent) {
      ++report->Transparent;
      continue;
    }
    ++report->Pixels;
    const bool recoloured = !SameColour(palette + 3 * out[i], shown(v));
    if (out[i] != v || recoloured) ++report->Changed;
    if (recoloured) ++report->Recoloured;
  }
  report->Mapped = report->Mapped || any_nearest || report->DifferingCount() > 0;
  report->ErrorSum += error_sum;
  report->LargestError = std::max(report->LargestError, largest);
  return true;
}

}  // namespace

bool ToIndices(const Picture& picture, const uint8_t* palette, const IndexPolicy& policy,
               std::vector<uint8_t>* indices, IndexReport* report, std::string* reason) {
  if (picture.Indexed && policy.Exact) {
    return StoredIndices(picture, palette, policy, indices, report, reason);
  }
  if (picture.Indexed) return IndexedByColour(picture, palette, policy, indices, report, reason);
  if (policy.Exact) return ExactColours(picture, palette, policy, indices, reason);
  return MappedColours(picture, palette, policy, indices, report, reason);
}

}  // namespace toolkit
