// SPDX-License-Identifier: GPL-3.0-or-later
// sRGB, linear light and OKLab for the colour mapping and the own palette: one conversion that
// both use, so that equal colours stay equal wherever they are compared.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace encoding {

using Vec = std::array<float, 3>;

// The sRGB transfer: 8-bit component to linear light, in a table made once.
inline const float* LinearTable() {
  static const struct Table {
    float v[256];
    Table() {
      for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        v[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
      }
    }
  } table;
  return table.v;
}

// Linear light back to an 8-bit sRGB component, rounded, clamped to 0..255.
inline uint8_t LinearToSrgb8(float v) {
  const double c = v <= 0 ? 0.0 : v >= 1 ? 1.0 : v;
  const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(s * 255.0));
}

// The cube root of v (in [-1, 1] or a little beyond), from an estimate by the exponent bits and
// two Halley steps (each triples the correct digits): as exact as cbrtf to a few units in the
// last place, without its cost. Below zero it keeps the sign, so that a colour wanted darker
// than black (in dithering) stays darker than black in OKLab.
inline float CubeRoot(float v) {
  if (v < 0.0f) return -CubeRoot(-v);
  if (!(v > 0.0f)) return 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits = bits / 3 + 709921077u;
  float y;
  std::memcpy(&y, &bits, sizeof y);
  for (int i = 0; i < 2; ++i) {
    const float y3 = y * y * y;
    y = y * (y3 + 2.0f * v) / (2.0f * y3 + v);
  }
  return y;
}

inline Vec LinearToOklab(float r, float g, float b) {
  const float l = CubeRoot(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = CubeRoot(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = CubeRoot(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// OKLab back to linear light (may leave 0..1 for colours outside the sRGB gamut).
inline Vec OklabToLinear(const Vec& lab) {
  const float l = lab[0] + 0.3963377774f * lab[1] + 0.2158037573f * lab[2];
  const float m = lab[0] - 0.1055613458f * lab[1] - 0.0638541728f * lab[2];
  const float s = lab[0] - 0.0894841775f * lab[1] - 1.2914855480f * lab[2];
  const float l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
  return {4.0767416621f * l3 - 3.3077115913f * m3 + 0.2309699292f * s3,
          -1.2684380046f * l3 + 2.6097574011f * m3 - 0.3413193965f * s3,
          -0.0041960863f * l3 - 0.7034186147f * m3 + 1.7076147010f * s3};
}

inline Vec Oklab(const uint8_t rgb[3]) {
  const float* lin = LinearTable();
  return LinearToOklab(lin[rgb[0]], lin[rgb[1]], lin[rgb[2]]);
}

inline float Distance2(const Vec& a, const Vec& b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

}  // namespace encoding
