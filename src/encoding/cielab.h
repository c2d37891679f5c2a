// SPDX-License-Identifier: GPL-3.0-or-later
// CIELAB and CIEDE2000 for the undithered choice by the OKLab metric: one definition that the
// mapping and its tests share, so that both weigh a colour to the same bit.
#pragma once
#include <cmath>

#include "encoding/oklab.h"

namespace encoding {

// CIELAB (D65) of a colour in linear light.
inline Vec CieLabOfLinear(const Vec& lin) {
  const double x = (0.4124564 * lin[0] + 0.3575761 * lin[1] + 0.1804375 * lin[2]) / 0.95047;
  const double y = 0.2126729 * lin[0] + 0.7151522 * lin[1] + 0.0721750 * lin[2];
  const double z = (0.0193339 * lin[0] + 0.1191920 * lin[1] + 0.9503041 * lin[2]) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {float(116 * fy - 16), float(500 * (fx - fy)), float(200 * (fy - fz))};
}

// CIEDE2000 between two CIELAB colours, with lightness differences counted 1 / kL times. The
// mean hue's multiples come from its cosine and sine by the angle-sum rules.
inline double Ciede2000(const Vec& lab1, const Vec& lab2, double kL) {
  constexpr double kPi = 3.14159265358979323846, kDeg = kPi / 180;
  const double L1 = lab1[0], a1 = lab1[1], b1 = lab1[2], L2 = lab2[0], a2 = lab2[1], b2 = lab2[2];
  const double cm = (std::sqrt(a1 * a1 + b1 * b1) + std::sqrt(a2 * a2 + b2 * b2)) / 2;
  const double cm3 = cm * cm * cm, cm7 = cm3 * cm3 * cm;
  const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + 6103515625.0)));  // 25^7
  const double a1p = (1 + g) * a1, a2p = (1 + g) * a2;
  const double c1 = std::sqrt(a1p * a1p + b1 * b1), c2 = std::sqrt(a2p * a2p + b2 * b2);
  double h1 = std::atan2(b1, a1p), h2 = std::atan2(b2, a2p);
  if (h1 < 0) h1 += 2 * kPi;
  if (h2 < 0) h2 += 2 * kPi;
  const double dl = L2 - L1, dc = c2 - c1;
  double dh = h2 - h1;
  if (c1 * c2 == 0) {
    dh = 0;
  } else if (dh > kPi) {
    dh -= 2 * kPi;
  } else if (dh < -kPi) {
    dh += 2 * kPi;
  }
  const double dhh = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2);
  const double lm = (L1 + L2) / 2, cmp = (c1 + c2) / 2;
  double hm = h1 + h2;
  if (c1 * c2 != 0) {
    if (std::abs(h1 - h2) > kPi) hm += hm < 2 * kPi ? 2 * kPi : -2 * kPi;
    hm /= 2;
  }
  const double c = std::cos(hm), s = std::sin(hm);
  const double c2h = 2 * c * c - 1, s2h = 2 * s * c;
  const double c3h = c * (4 * c * c - 3), s3h = s * (3 - 4 * s * s);
  const double c4h = 2 * c2h * c2h - 1, s4h = 2 * s2h * c2h;
  const double t = 1 - 0.17 * (c * std::cos(30 * kDeg) + s * std::sin(30 * kDeg)) + 0.24 * c2h +
                   0.32 * (c3h * std::cos(6 * kDeg) - s3h * std::sin(6 * kDeg)) -
                   0.20 * (c4h * std::cos(63 * kDeg) + s4h * std::sin(63 * kDeg));
  const double e = (hm / kDeg - 275) / 25;
  const double theta = 30 * kDeg * std::exp(-e * e);
  const double cmp3 = cmp * cmp * cmp, cmp7 = cmp3 * cmp3 * cmp;
  const double rc = 2 * std::sqrt(cmp7 / (cmp7 + 6103515625.0));
  const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -std::sin(2 * theta) * rc;
  const double x = dl / (kL * sl), y = dc / sc, z = dhh / sh;
  return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

}  // namespace encoding
