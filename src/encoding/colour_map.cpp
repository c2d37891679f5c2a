// SPDX-License-Identifier: GPL-3.0-or-later
// Nearest-colour mapping with dithering. Colours are compared in the metric's own space (OKLab, or
// the 8-bit sRGB components); every choice keeps the pixel's hue (no colour more than a quarter
// turn of hue away, unless the palette has nothing else). Floyd-Steinberg carries the error in
// linear light (OKLab) or the sRGB components (RGB), serpentine; ordered dithering mixes a plan of
// the palette's own colours picked by the 8 x 8 Bayer matrix; Bayer adds that matrix's threshold
// to the sRGB components before the match.
#include "encoding/colour_map.h"

#include "encoding/cielab.h"
#include "encoding/oklab.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace encoding {

namespace {

constexpr uint8_t kOpaqueAlpha = 128;  // alpha below this is transparent

// OKLab of 8-bit colours, remembered for the colours a picture repeats.
class LabCache {
 public:
  LabCache() : keys_(kSize, kEmpty), values_(kSize) {}
  const Vec& Get(const uint8_t rgb[3]) {
    const uint32_t key = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    const uint32_t slot = (key * 2654435761u) >> 18;
    if (keys_[slot] != key) keys_[slot] = key, values_[slot] = Oklab(rgb);
    return values_[slot];
  }

 private:
  static constexpr uint32_t kSize = 1 << 14;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<uint32_t> keys_;
  std::vector<Vec> values_;
};

Vec InSpace(Match metric, const uint8_t rgb[3]) {
  if (metric == Match::kOklab) return Oklab(rgb);
  return {float(rgb[0]), float(rgb[1]), float(rgb[2])};
}

// The usable palette entries, for the nearest-colour search.
class Nearest {
 public:
  Nearest(const uint8_t palette[768], const bool locked[256], Match metric) {
    for (int i = 0; i < 256; ++i) {
      if (!locked[i]) entries_.push_back({InSpace(metric, palette + 3 * i), 0.0f, uint8_t(i)});
    }
    // Sorted by the projection onto the entries' principal axis (power iteration on their
    // covariance): a projection is never farther apart than the colours, so the search may stop
    // at the first entry whose projection alone is farther than the best match.
    Vec mean{};
    for (const Entry& e : entries_) {
      for (int c = 0; c < 3; ++c) mean[c] += e.c[c] / float(entries_.size());
    }
    float cov[3][3] = {};
    for (const Entry& e : entries_) {
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) cov[a][b] += (e.c[a] - mean[a]) * (e.c[b] - mean[b]);
      }
    }
    axis_ = {1.0f, 1.0f, 1.0f};
    for (int iteration = 0; iteration < 32; ++iteration) {
      Vec next{};
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) next[a] += cov[a][b] * axis_[b];
      }
      const float norm = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
      if (!(norm > 0)) break;
      for (int c = 0; c < 3; ++c) axis_[c] = next[c] / norm;
    }
    const float norm = std::sqrt(axis_[0] * axis_[0] + axis_[1] * axis_[1] + axis_[2] * axis_[2]);
    for (int c = 0; c < 3; ++c) axis_[c] /= norm;
    for (Entry& e : entries_) e.key = Project(e.c);
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
  }
  bool Empty() const { return entries_.empty(); }

  uint8_t Find(const Vec& q) const {
    const size_t n = entries_.size();
    const float qk = Project(q);
    size_t hi = std::lower_bound(entries_.begin(), entries_.end(), qk,
                                 [](const Entry& e, float v) { return e.key < v; }) -
                entries_.begin();
    size_t lo = hi;  // entries below lo and from hi on are still to look at
    float best = INFINITY;
    int best_index = 256;
    bool down = lo > 0, up = hi < n;
    // The bound is widened by a hair, so that rounding in the projections never cuts off an
    // entry at the same distance (ties go to the lower index).
    while (down || up) {
      if (up) {
        const Entry& e = entries_[hi];
        const float d0 = e.key - qk;
        if (d0 * d0 > best * 1.0001f + 1e-12f) {
          up = false;
        } else {
          Consider(e, q, &best, &best_index);
          up = ++hi < n;
        }
      }
      if (down) {
        const Entry& e = entries_[lo - 1];
        const float d0 = qk - e.key;
        if (d0 * d0 > best * 1.0001f + 1e-12f) {
          down = false;
        } else {
          Consider(e, q, &best, &best_index);
          down = --lo > 0;
        }
      }
    }
    return static_cast<uint8_t>(best_index);
  }

  // The mean distance from each usable entry to its nearest other one, in the metric's space.
  static float MeanSpacing(const uint8_t palette[768], const bool locked[256],
                           Match metric = Match::kRgb) {
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 256; ++i) {
      if (locked[i]) continue;
      float best = INFINITY;
      for (int j = 0; j < 256; ++j) {
        if (j == i || locked[j]) continue;
        const Vec a = InSpace(metric, palette + 3 * i), b = InSpace(metric, palette + 3 * j);
        const float d = Distance2(a, b);
        if (d > 0) best = std::min(best, d);
      }
      if (best != INFINITY) sum += std::sqrt(best), ++count;
    }
    return count ? static_cast<float>(sum / count) : 32.0f;
  }

 private:
  struct Entry {
    Vec c;
    float key;  // the projection onto axis_
    uint8_t index;
  };
  float Project(const Vec& v) const { return v[0] * axis_[0] + v[1] * axis_[1] + v[2] * axis_[2]; }
  Vec axis_{};
  static void Consider(const Entry& e, const Vec& q, float* best, int* best_index) {
    const float d = Distance2(e.c, q);
    if (d < *best || (d == *best && e.index < *best_index)) *best = d, *best_index = e.index;
  }
  std::vector<Entry> entries_;
};

// Four floats at a time where the processor has them: the box reaches and bounds below are
// worked out for several entries together. Elsewhere one float at a time, by the same templates.
#if defined(__SSE2__)
struct Float4 {
  __m128 v;
  Float4() = default;
  Float4(float f) : v(_mm_set1_ps(f)) {}  // a constant in every lane
  Float4(__m128 x) : v(x) {}
};
struct Mask4 {
  __m128 m;
};
inline Float4 operator+(Float4 a, Float4 b) { return _mm_add_ps(a.v, b.v); }
inline Float4 operator-(Float4 a, Float4 b) { return _mm_sub_ps(a.v, b.v); }
inline Float4 operator*(Float4 a, Float4 b) { return _mm_mul_ps(a.v, b.v); }
inline Float4 operator/(Float4 a, Float4 b) { return _mm_div_ps(a.v, b.v); }
inline Mask4 operator>(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 operator<(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 operator<=(Float4 a, Float4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline Mask4 operator>=(Float4 a, Float4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline Mask4 operator==(Float4 a, Float4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline Mask4 operator&&(Mask4 a, Mask4 b) { return {_mm_and_ps(a.m, b.m)}; }
inline Mask4 operator||(Mask4 a, Mask4 b) { return {_mm_or_ps(a.m, b.m)}; }
inline int Bits(Mask4 a) { return _mm_movemask_ps(a.m); }  // lane k's in bit k
inline Float4 Sqrt(Float4 a) { return _mm_sqrt_ps(a.v); }
inline Float4 Min(Float4 a, Float4 b) { return _mm_min_ps(a.v, b.v); }
inline Float4 Max(Float4 a, Float4 b) { return _mm_max_ps(a.v, b.v); }
inline Float4 Abs(Float4 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v); }
inline Float4 Select(Mask4 m, Float4 a, Float4 b) {
  return _mm_or_ps(_mm_and_ps(m.m, a.v), _mm_andnot_ps(m.m, b.v));
}
constexpr int kLanes = 4;
using Lane = Float4;
inline Float4 LoadLane(const float* p) { return _mm_loadu_ps(p); }
inline void StoreLane(Float4 a, float* p) { _mm_storeu_ps(p, a.v); }
#else
constexpr int kLanes = 1;
using Lane = float;
inline float LoadLane(const float* p) { return *p; }
inline void StoreLane(float a, float* p) { *p = a; }
inline float Sqrt(float a) { return std::sqrt(a); }
inline float Min(float a, float b) { return std::min(a, b); }
inline float Select(bool m, float a, float b) { return m ? a : b; }
inline int Bits(bool m) { return m; }
#endif
inline float Max(float a, float b) { return std::max(a, b); }
inline float Abs(float a) { return std::abs(a); }

// The least of a lane's values.
inline float Least(Lane v) {
  alignas(16) float lanes[kLanes];
  StoreLane(v, lanes);
  float least = lanes[0];
  for (int k = 1; k < kLanes; ++k) least = std::min(least, lanes[k]);
  return least;
}

// The squared distances from v to the nearest and to the farthest point of the box [lo, hi], of
// one colour (F float) or of a lane of them.
template <class F>
void BoxReach(const F v[3], const F lo[3], const F hi[3], F* nearest, F* farthest) {
  F dmin = 0.0f, dmax = 0.0f;
  for (int c = 0; c < 3; ++c) {
    const F outside = Max(F(0.0f), Max(lo[c] - v[c], v[c] - hi[c]));
    dmin = dmin + outside * outside;
    const F far = Max(Abs(v[c] - lo[c]), Abs(v[c] - hi[c]));
    dmax = dmax + far * far;
  }
  *nearest = dmin, *farthest = dmax;
}

// The nearest-colour search through a grid over the metric space's range: 16 x 16 x 16 coarse
// cells, each split into 2 x 2 x 2 fine ones. A cell's candidates are made the first time a colour
// falls into it: every entry whose nearest point of the cell is no farther than the smallest
// farthest-corner distance of any entry, which holds every entry that is nearest (or tied) for
// some colour in the cell. A fine cell picks its candidates from those of its coarse cell. Colours
// outside the range go to the full search.
class GridNearest {
 public:
  GridNearest(const uint8_t palette[768], const bool locked[256], Match metric)
      : full_(palette, locked, metric) {
    if (metric == Match::kOklab) {
      lo_ = {0.0f, -0.5f, -0.5f};
      hi_ = {1.0f, 0.5f, 0.5f};
    } else {
      lo_ = {0.0f, 0.0f, 0.0f};
      hi_ = {255.0f, 255.0f, 255.0f};
    }
    for (int c = 0; c < 3; ++c) step_[c] = (hi_[c] - lo_[c]) / kFine;
    for (int i = 0; i < 256; ++i) {
      if (!locked[i]) usable_.push_back({InSpace(metric, palette + 3 * i), uint8_t(i)});
    }
  }
  bool Empty() const { return usable_.empty(); }

  // The nearest entry by the search over all of them, which changes nothing (unlike Find).
  uint8_t FindByAll(const Vec& q) const { return full_.Find(q); }

  uint8_t Find(const Vec& q) {
    int f[3];
    for (int c = 0; c < 3; ++c) {
      if (!(q[c] >= lo_[c] && q[c] <= hi_[c])) return full_.Find(q);
      f[c] = std::min(kFine - 1, static_cast<int>((q[c] - lo_[c]) / step_[c]));
    }
    const int c3[3] = {f[0] / kSplit, f[1] / kSplit, f[2] / kSplit};
    if (coarse_.empty()) coarse_.resize(kCoarse * kCoarse * kCoarse);  // made when first needed
    Coarse& k = coarse_[(c3[0] * kCoarse + c3[1]) * kCoarse + c3[2]];
    if (!k.Cells.Made) {
      Make(c3, kSplit, usable_.data(), static_cast<uint32_t>(usable_.size()), &k.Cells);
      k.FineBlock = static_cast<uint32_t>(fine_.size());
      fine_.resize(fine_.size() + kSplit * kSplit * kSplit);
    }
    List& fine =
        fine_[k.FineBlock + ((f[0] % kSplit) * kSplit + f[1] % kSplit) * kSplit + f[2] % kSplit];
    if (!fine.Made) {
      Candidate from[256];
      std::copy(candidates_.begin() + k.Cells.First,
                candidates_.begin() + k.Cells.First + k.Cells.Count, from);
      Make(f, 1, from, k.Cells.Count, &fine);
    }
    if (fine.Count == 1) return candidates_[fine.First].index;
    float best = INFINITY;
    uint8_t best_index = 0;
    for (uint32_t j = fine.First; j < fine.First + fine.Count; ++j) {
      const Candidate& e = candidates_[j];  // in index order: the first of equal ones wins
      const float d = Distance2(e.c, q);
      const bool nearer = d < best;  // without a branch: which one is nearer is hard to guess
      best_index = nearer ? e.index : best_index;
      best = nearer ? d : best;
    }
    return best_index;
  }

 private:
  static constexpr int kCoarse = 16;
  static constexpr int kSplit = 2;
  static constexpr int kFine = kCoarse * kSplit;
  struct Candidate {
    Vec c;
    uint8_t index;
  };
  struct List {
    bool Made = false;
    uint32_t First = 0;
    uint32_t Count = 0;
  };
  struct Coarse {
    List Cells;
    uint32_t FineBlock = 0;
  };

  // The candidates among from[0, n) of the cell at fine coordinates cell * size.
  void Make(const int cell[3], int size, const Candidate* from, uint32_t n, List* out) {
    Vec lo, hi;
    for (int c = 0; c < 3; ++c) {
      const int first = cell[c] * size;
      lo[c] = lo_[c] + step_[c] * first;
      hi[c] = first + size >= kFine ? hi_[c] : lo_[c] + step_[c] * (first + size);
    }
    float bound = INFINITY;
    float near[256];
    for (uint32_t j = 0; j < n; ++j) {
      float dmax;
      BoxReach(from[j].c.data(), lo.data(), hi.data(), &near[j], &dmax);
      bound = std::min(bound, dmax);
    }
    out->First = static_cast<uint32_t>(candidates_.size());
    for (uint32_t j = 0; j < n; ++j) {
      if (near[j] <= bound * 1.0001f + 1e-12f) candidates_.push_back(from[j]);
    }
    out->Count = static_cast<uint32_t>(candidates_.size()) - out->First;
    out->Made = true;
  }

  Nearest full_;
  std::vector<Coarse> coarse_;
  std::vector<List> fine_;
  std::vector<Candidate> usable_;  // in index order
  std::vector<Candidate> candidates_;
  Vec lo_{}, hi_{}, step_{};
};

constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// A small cache of colour to index (and that colour's error), where pictures repeat colours.
class ColourCache {
 public:
  struct Value {
    uint8_t Index;
    float Error;
  };
  ColourCache() : slots_(kSize, kEmpty) {}
  bool Get(uint32_t key, Value* value) const {
    const uint64_t slot = slots_[Slot(key)];
    if (uint32_t(slot >> 40) != key || uint32_t(slot) >> 31) return false;
    value->Index = uint8_t(slot >> 32);
    const uint32_t bits = uint32_t(slot);
    std::memcpy(&value->Error, &bits, sizeof bits);
    return true;
  }
  void Put(uint32_t key, Value value) {
    uint32_t bits;
    std::memcpy(&bits, &value.Error, sizeof bits);
    slots_[Slot(key)] = uint64_t{key << 8 | value.Index} << 32 | bits;
  }

 private:
  // Small enough to be quick to make in each thread (a few pages), large enough for a picture's
  // few colours. A slot holds the colour (24 bits), its index and its error's bits; an error is
  // not negative, so a slot of the sign bit set is empty.
  static constexpr uint32_t kSize = 1 << 11;
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> 21; }
  std::vector<uint64_t> slots_;
};

// What a pixel may become without turning to another hue: a colour of OKLab chroma up to
// kGreyChroma (greys, black, white and near them), or one whose hue lies within 60 degrees of
// the pixel's own (a brown may turn red or olive, never purple or blue; the dithers, below, allow
// more, never past a quarter turn). A pixel of no hue of
// its own (chroma below kNoHue) may become only the former. When the palette has no such colour
// at all, the plain nearest one is taken.
constexpr float kGreyChroma = 0.035f;
constexpr float kNoHue = 0.002f;
constexpr float kCosHueTurn = 0.5f;  // cos 60 degrees
// The dithers mix colours, so a pixel of chroma kWideFrom and above may take colours of a wider
// turn of hue, which the mix averages back to its own: the ordered plan up to 70 degrees (its
// fixed pattern shows each colour at fixed places), Floyd-Steinberg up to a quarter turn (its
// scattered choices follow the error back). A greyer pixel keeps kCosHueTurn: made of colours
// from both sides of its faint hue (a dark purple-grey of dark red and dark blue), it would show
// a cast where its mix changes.
constexpr float kCosHueTurnOrdered = 0.342f;  // cos 70 degrees
constexpr float kCosHueTurnDiffused = 0.0f;   // cos 90 degrees
constexpr float kWideFrom = 0.02f;

// The point nearest to `goal` of the mixes of points[0, n) (their convex hull), n at most 8: the
// goal itself when a tetrahedron of them holds it, else the nearest of the points and of the feet
// of the goal on the segments and triangles between them that lie inside those.
Vec NearestMix(const Vec* points, int n, const Vec& goal) {
  auto sub = [](const Vec& a, const Vec& b) { return Vec{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  auto dot = [](const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  auto cross = [](const Vec& a, const Vec& b) {
    return Vec{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  for (int i = 0; i < n; ++i) {
    const Vec g = sub(goal, points[i]);
    for (int j = i + 1; j < n; ++j) {
      const Vec u = sub(points[j], points[i]);
      for (int k = j + 1; k < n; ++k) {
        const Vec v = sub(points[k], points[i]);
        const Vec uv = cross(u, v);
        for (int m = k + 1; m < n; ++m) {
          // g = a u + b v + c w by Cramer's rule, inside when a, b, c >= 0 and a + b + c <= 1.
          const Vec w = sub(points[m], points[i]);
          const float d = dot(uv, w);
          if (!(std::abs(d) > 1e-12f)) continue;
          const Vec vw = cross(v, w), wu = cross(w, u);
          const float a = dot(vw, g) / d, b = dot(wu, g) / d, c = dot(uv, g) / d;
          if (a >= 0 && b >= 0 && c >= 0 && a + b + c <= 1) return goal;
        }
      }
    }
  }
  Vec best = points[0];
  float best_d = Distance2(points[0], goal);
  auto offer = [&](const Vec& v) {
    const float d = Distance2(v, goal);
    if (d < best_d) best_d = d, best = v;
  };
  for (int i = 1; i < n; ++i) offer(points[i]);
  for (int i = 0; i < n; ++i) {
    const Vec g = sub(goal, points[i]);
    for (int j = i + 1; j < n; ++j) {
      const Vec u = sub(points[j], points[i]);
      const float uu = dot(u, u), t = uu > 0 ? dot(g, u) / uu : -1;
      if (t > 0 && t < 1) offer({points[i][0] + t * u[0], points[i][1] + t * u[1], points[i][2] + t * u[2]});
      for (int k = j + 1; k < n; ++k) {
        const Vec v = sub(points[k], points[i]);
        const float uv = dot(u, v), vv = dot(v, v), gu = dot(g, u), gv = dot(g, v);
        const float det = uu * vv - uv * uv;
        if (!(det > 1e-12f * uu * vv)) continue;
        const float a = (gu * vv - gv * uv) / det, b = (gv * uu - gu * uv) / det;
        if (a >= 0 && b >= 0 && a + b <= 1) {
          offer({points[i][0] + a * u[0] + b * v[0], points[i][1] + a * u[1] + b * v[1],
                 points[i][2] + a * u[2] + b * v[2]});
        }
      }
    }
  }
  return best;
}

// Floyd-Steinberg by the OKLab metric aims at the nearest mix of the kMixFirst entries nearest to
// a colour, or of more while that mix lies farther from it than kMixNear times the palette's mean
// spacing, on a palette of spacing kMixCoarse (OKLab; a cube of 4 levels a component) or coarser;
// on finer ones less, by the square of their spacing over kMixCoarse: there a speck hardly shows,
// and the difference left would cost more than it saves.
constexpr int kMixFirst = 4;
constexpr float kMixNear = 0.15f;
constexpr float kMixCoarse = 0.2f;
// Below this (OKLab distance, a fifth of a just visible difference) the aim could move nothing
// that shows, and is not sought.
constexpr float kMixAtLeast = 0.002f;

// What a pixel takes, undithered, by the OKLab metric: of the entries nearest to it that keep
// its hue, the one of least CIEDE2000 with lightness differences counted twice (kL = 0.5): a
// choice that both keeps the picture's lightness and looks nearest, where the metric's nearest
// alone trades too much hue or chroma for lightness.
constexpr double kUnditheredLightness = 0.5;
// Colours nearer than this (OKLab distance) to their nearest entry take it: so near, the weighing
// changes too little to be seen, and a palette made for the picture keeps its speed.
constexpr float kWeighFrom = 0.025f;


// Bounds of Ciede2000(lab1, lab2, kUnditheredLightness) without its angles, in float: the
// lightness and chroma terms are its own. The hue term's difference comes from the hue vectors'
// cross and dot products, its weighting from the mean hue's cosine and sine (the direction of the
// sum of the hue vectors made unit) by the same angle-sum rules; the rotation term is at most
// sin(2 theta) of the chroma factor, theta bounded by the mean hue's distance from 275 degrees
// (found by its cosine), of either sign. Where the mean hue is unsure (hues within a hundredth of
// half a turn, or a colour of no chroma), the weighting takes its range over every hue (0.362 to
// 1.573, held at 0.36 and 1.58), theta 30 degrees. Float's rounding (a few millionths of these
// terms) is covered many times over: the weighting is widened by a thousandth, the angles from
// 275 degrees by a tenth of a degree, the bounds by a ten-thousandth and a thousandth. c1ab and
// c2ab are the colours' chromas (of a and b as they are).
template <class F>
void BoundCiede2000(F L1, F a1, F b1, F c1ab, F L2, F a2, F b2, F c2ab, F* low_out,
                    F* high_out) {
  constexpr float kDeg = 3.14159265358979323846f / 180;
  const F zero = 0.0f, one = 1.0f;
  const F cm = (c1ab + c2ab) * 0.5f;
  const F cm3 = cm * cm * cm, cm7 = cm3 * cm3 * cm;
  const F g = (one - Sqrt(cm7 / (cm7 + 6103515625.0f))) * 0.5f;  // 25^7
  const F a1p = (one + g) * a1, a2p = (one + g) * a2;
  const F c1 = Sqrt(a1p * a1p + b1 * b1), c2 = Sqrt(a2p * a2p + b2 * b2);
  const F dl = L2 - L1, dc = c2 - c1;
  const F lm = (L1 + L2) * 0.5f, cmp = (c1 + c2) * 0.5f;
  const F u = (lm - 50.0f) * (lm - 50.0f);
  const F sl = one + 0.015f * u / Sqrt(u + 20.0f);
  const F sc = one + 0.045f * cmp;
  const F x = dl / (float(kUnditheredLightness) * sl), y = dc / sc;
  // 4 c1 c2 sin^2(dh / 2) = 2 (c1 c2 - dot), or 2 cross^2 / (c1 c2 + dot) where dot > 0.
  const F cross = a1p * b2 - b1 * a2p, dot = a1p * a2p + b1 * b2, cc = c1 * c2;
  const F dhh = Sqrt(Select(dot > zero, 2.0f * cross * cross / (cc + dot), 2.0f * (cc - dot)));
  // The mean hue's direction (lanes of no chroma compute nonsense here, and are unsure).
  const F inv_c1 = one / c1, inv_c2 = one / c2;
  const F ux = a1p * inv_c1 + a2p * inv_c2, uy = b1 * inv_c1 + b2 * inv_c2;
  const F un = Sqrt(ux * ux + uy * uy);
  const auto sure = cc > zero && un > F(1e-2f);
  const F inv_un = one / un;
  const F c = ux * inv_un, s = uy * inv_un;
  const F c2h = 2.0f * c * c - one, s2h = 2.0f * s * c;
  const F c3h = c * (4.0f * c * c - 3.0f), s3h = s * (3.0f - 4.0f * s * s);
  const F c4h = 2.0f * c2h * c2h - one, s4h = 2.0f * s2h * c2h;
  const F t = one - 0.17f * (c * std::cos(30 * kDeg) + s * std::sin(30 * kDeg)) + 0.24f * c2h +
              0.32f * (c3h * std::cos(6 * kDeg) - s3h * std::sin(6 * kDeg)) -
              0.20f * (c4h * std::cos(63 * kDeg) + s4h * std::sin(63 * kDeg));
  const F t_low = Select(sure, t - 1e-3f, F(0.36f)), t_high = Select(sure, t + 1e-3f, F(1.58f));
  // sin(2 theta) for theta = 30 exp(-((hm - 275) / 25)^2) degrees, which is at most 15.9
  // beyond 20 degrees from 275, 2.32 beyond 40, 0.096 beyond 60, 0.0038 beyond 75 (each
  // rounded up, and the sines too).
  const F near275 = c * std::cos(275 * kDeg) + s * std::sin(275 * kDeg);
  const F sin_2theta = Select(
      sure,
      Select(near275 < F(std::cos(75.1f * kDeg)), F(0.000133f),
             Select(near275 < F(std::cos(60.1f * kDeg)), F(0.003352f),
                    Select(near275 < F(std::cos(40.1f * kDeg)), F(0.08090f),
                           Select(near275 < F(std::cos(20.1f * kDeg)), F(0.5270f), F(0.8661f))))),
      F(0.8661f));
  const F zl = dhh / (one + 0.015f * cmp * t_high), zu = dhh / (one + 0.015f * cmp * t_low);
  const F cmp3 = cmp * cmp * cmp, cmp7 = cmp3 * cmp3 * cmp;
  const F k = sin_2theta * 2.0f * Sqrt(cmp7 / (cmp7 + 6103515625.0f)) * Abs(y);
  // The rotation term is -sin(2 theta) rc y z: at most k z either way.
  const F z = Min(Max(k * 0.5f, zl), zu);
  const F base = x * x + y * y;
  *low_out = Sqrt(Max(zero, base + z * z - k * z)) * (1 - 1e-4f) - 1e-3f;
  *high_out = Sqrt(base + zu * zu + k * zu) * (1 + 1e-4f) + 1e-3f;
}

// The entries that may take part in the undithered choice by the OKLab metric of any colour in a
// cell of a 32 x 32 x 32 grid over OKLab's range: of each distinct colour of the palette (its
// lowest usable index standing for it), those whose nearest point of the cell is no farther
// than twice the smallest farthest-corner distance of any entry (widened by a thousandth against
// rounding). That distance bounds the nearest entry's of every colour in the cell, so the cell's
// list holds the nearest entry and every one within twice its distance. The cells come in blocks
// of 2 x 2 x 2, and a block's list, made by the same rule for the block, holds every list of its
// cells: a cell's list is picked from its block's (its nearest points are no nearer, and its
// smallest farthest-corner distance no farther, so nothing it needs is missing there). A list is
// made the first time a colour falls into it, by whichever thread meets it first, and then
// shared by all (a thread that loses the race to publish its list leaves it unused).
class WeighCells {
 public:
  // The entries of a list: their lightnesses, a and b components and chromas, each Padded long
  // (a multiple of kPad; the spare places far off, of no chroma), and their indices.
  struct List {
    int Count = 0, Padded = 0;
    float* Lab = nullptr;  // L, a, b and chroma, each Padded long
    uint8_t* Index = nullptr;
  };
  static constexpr int kPad = 4;  // the SSE2 lanes
  WeighCells(const Vec* lab, const float* chroma, const std::vector<uint8_t>& distinct)
      : chunk_(new char[kChunk]) {
    Reserve(&all_, int(distinct.size()));
    for (int k = 0; k < all_.Count; ++k) {
      const uint8_t i = distinct[size_t(k)];
      Put(&all_, k, lab[i], chroma[i], i);
    }
    for (auto& block : blocks_) block.store(nullptr, std::memory_order_relaxed);
  }
  WeighCells(const WeighCells&) = delete;
  WeighCells& operator=(const WeighCells&) = delete;

  // The list of q's cell, or null when q lies outside the grid.
  const List* Find(const Vec& q) {
    int f[3];
    for (int c = 0; c < 3; ++c) {
      if (!(q[c] >= kLo[c] && q[c] <= kLo[c] + 1.0f)) return nullptr;
      f[c] = std::min(kCells - 1, static_cast<int>((q[c] - kLo[c]) * kCells));
    }
    const int block_at = ((f[0] / kSplit * kBlocks) + f[1] / kSplit) * kBlocks + f[2] / kSplit;
    Block* block = Publish(&blocks_[block_at], [&] {
      Block* made = new (Take(sizeof(Block))) Block();
      const int b[3] = {f[0] / kSplit * kSplit, f[1] / kSplit * kSplit, f[2] / kSplit * kSplit};
      Make(all_, b, kSplit, &made->Whole);
      return made;
    });
    return Publish(&block->Cells[((f[0] % kSplit) * kSplit + f[1] % kSplit) * kSplit + f[2] % kSplit],
                   [&] {
                     List* list = new (Take(sizeof(List))) List();
                     Make(block->Whole, f, 1, list);
                     return list;
                   });
  }

 private:
  // What a slot holds, made and published by the first thread that needs it (another thread
  // that made one meanwhile leaves its own unused in the arena and takes the published one).
  template <class T, class MakeT>
  static T* Publish(std::atomic<T*>* slot, MakeT make) {
    T* held = slot->load(std::memory_order_acquire);
    if (held) return held;
    T* made = make();
    if (slot->compare_exchange_strong(held, made, std::memory_order_acq_rel)) return made;
    return held;
  }

  // The lists and blocks live in chunks of memory that the calling thread reserves (untouched
  // until used), taken in turn by whichever thread makes a list: the helpers allocate nothing
  // themselves, since a thread's first allocation makes a heap of its own, and growing a heap
  // takes the lock that every other thread's page faults wait for. A chunk that runs out is
  // followed by another (made under a lock, by the thread that found it full).
  void* Take(size_t bytes) {
    bytes = (bytes + 15) / 16 * 16;
    if (bytes <= kChunk) {
      const size_t at = used_.fetch_add(bytes, std::memory_order_relaxed);
      if (at + bytes <= kChunk) return chunk_.get() + at;
    }
    std::lock_guard<std::mutex> lock(more_mutex_);
    if (more_.empty() || more_left_ < bytes) {
      const size_t size = std::max(bytes, kChunk);
      more_.emplace_back(new char[size]);
      more_left_ = size;
    }
    more_left_ -= bytes;
    return more_.back().get() + more_left_;
  }
  static constexpr size_t kChunk = size_t{1} << 20;

  void Reserve(List* list, int count) {
    const int padded = (count + kPad - 1) / kPad * kPad;
    list->Count = count;
    list->Padded = padded;
    list->Lab = static_cast<float*>(Take(sizeof(float) * 4 * size_t(padded) + size_t(padded)));
    list->Index = reinterpret_cast<uint8_t*>(list->Lab + 4 * padded);
    for (int k = 0; k < 4 * padded; ++k) list->Lab[k] = k < 3 * padded ? 1e6f : 0.0f;
    for (int k = count; k < padded; ++k) list->Index[k] = 0;
  }
  static void Put(List* list, int k, const Vec& lab, float chroma, uint8_t index) {
    const int n = list->Padded;
    for (int c = 0; c < 3; ++c) list->Lab[c * n + k] = lab[c];
    list->Lab[3 * n + k] = chroma;
    list->Index[k] = index;
  }

  static constexpr int kCells = 32;
  static constexpr float kLo[3] = {0.0f, -0.5f, -0.5f};  // each axis spans 1
  // The cells in blocks of 2 x 2 x 2, each block made when one of its cells is first needed.
  static constexpr int kSplit = 2, kBlocks = kCells / kSplit;
  struct Block {
    Block() {
      for (auto& cell : Cells) cell.store(nullptr, std::memory_order_relaxed);
    }
    List Whole;  // the list of the block as one cell
    std::atomic<const List*> Cells[kSplit * kSplit * kSplit];
  };

  // Into `out`, the entries of `from` that the rule keeps for the box of size x size x size
  // cells from cell `at`.
  void Make(const List& from, const int at[3], int size, List* out) {
    Lane lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      lo[c] = kLo[c] + float(at[c]) / kCells;
      hi[c] = kLo[c] + float(at[c] + size) / kCells;
    }
    const int n = from.Padded;
    const float* src = from.Lab;
    alignas(16) float near[256];
    Lane bound = INFINITY;
    for (int j = 0; j < n; j += kLanes) {
      const Lane v[3] = {LoadLane(src + j), LoadLane(src + n + j), LoadLane(src + 2 * n + j)};
      Lane dmin, dmax;
      BoxReach(v, lo, hi, &dmin, &dmax);
      StoreLane(dmin, near + j);
      bound = Min(bound, dmax);
    }
    const float within = 4 * Least(bound) * 1.001f + 1e-9f;
    int count = 0;
    for (int j = 0; j < from.Count; ++j) count += near[j] <= within;
    Reserve(out, count);
    int k = 0;
    for (int j = 0; j < from.Count; ++j) {
      if (!(near[j] <= within)) continue;
      Put(out, k++, {src[j], src[n + j], src[2 * n + j]}, src[3 * n + j], from.Index[j]);
    }
  }

  std::unique_ptr<char[]> chunk_;
  std::atomic<size_t> used_{0};
  std::mutex more_mutex_;
  std::vector<std::unique_ptr<char[]>> more_;
  size_t more_left_ = 0;
  List all_;  // every distinct colour, in the order of their indices
  std::atomic<Block*> blocks_[kBlocks * kBlocks * kBlocks];
};

// The palette as the mapping sees it: each usable entry in the metric's space, in OKLab, in
// linear light; the nearest-colour search over it; and the search that keeps the pixel's hue.
class Chooser {
 public:
  Chooser(const uint8_t palette[768], const bool locked[256], Match metric)
      : grid_(palette, locked, metric), metric_(metric) {
    const float* lin = LinearTable();
    for (int i = 0; i < 256; ++i) {
      const uint8_t* c = palette + 3 * i;
      space_[i] = InSpace(metric, c);
      lab_[i] = Oklab(c);
      linear_[i] = {lin[c[0]], lin[c[1]], lin[c[2]]};
      chroma_[i] = std::sqrt(lab_[i][1] * lab_[i][1] + lab_[i][2] * lab_[i][2]);
      cielab_[i] = CieLabOfLinear(linear_[i]);
      cie_chroma_[i] = std::sqrt(cielab_[i][1] * cielab_[i][1] + cielab_[i][2] * cielab_[i][2]);
      if (!locked[i]) usable_.push_back(uint8_t(i));
    }
    double mean[3] = {0, 0, 0}, spread[3] = {0, 0, 0};
    for (uint8_t i : usable_) {
      for (int c = 0; c < 3; ++c) mean[c] += space_[i][c] / double(usable_.size());
    }
    for (uint8_t i : usable_) {
      for (int c = 0; c < 3; ++c) spread[c] += (space_[i][c] - mean[c]) * (space_[i][c] - mean[c]);
    }
    axis_ = spread[1] > spread[axis_] ? 1 : axis_;
    axis_ = spread[2] > spread[axis_] ? 2 : axis_;
    sorted_ = usable_;
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [&](uint8_t a, uint8_t b) { return space_[a][axis_] < space_[b][axis_]; });
    for (uint8_t i : sorted_) keys_.push_back(space_[i][axis_]);
    for (uint8_t i : usable_) by_light_.push_back({lab_[i], chroma_[i], i});
    std::stable_sort(by_light_.begin(), by_light_.end(),
                     [&](const Lit& a, const Lit& b) { return a.Lab[0] < b.Lab[0]; });
    for (const Lit& e : by_light_) light_.push_back(e.Lab[0]);
  }
  bool Empty() const { return usable_.empty(); }
  // Makes the undithered choice by the OKLab metric search the cells of a WeighCells, which this
  // chooser's copies share.
  void UseCells() {
    std::vector<uint8_t> by_colour = usable_;
    std::stable_sort(by_colour.begin(), by_colour.end(),
                     [&](uint8_t a, uint8_t b) { return lab_[a] < lab_[b]; });
    std::vector<uint8_t> distinct;
    for (size_t from = 0, to; from < by_colour.size(); from = to) {
      for (to = from + 1; to < by_colour.size() && lab_[by_colour[to]] == lab_[by_colour[from]];) {
        ++to;
      }
      for (size_t k = from; k < to; ++k) same_colours_[by_colour[k]] = uint16_t(to - from);
      distinct.push_back(by_colour[from]);  // the lowest index of its colour
    }
    std::sort(distinct.begin(), distinct.end());
    cells_ = std::make_shared<WeighCells>(lab_, chroma_, distinct);
  }
  // The turn of hue (its cosine) a choice may take from a pixel's of chroma kWideFrom and above;
  // kCosHueTurn unless set.
  void SetHueTurn(float cos_turn) { cos_turn_ = cos_turn; }
  const Vec& Space(uint8_t i) const { return space_[i]; }
  const Vec& Lab(uint8_t i) const { return lab_[i]; }
  const Vec& Linear(uint8_t i) const { return linear_[i]; }

  // The nearest entry to `want` (in the metric's space).
  uint8_t Nearest(const Vec& want) { return grid_.Find(want); }

  // The nearest entry to `want` among those that keep the hue of a pixel whose OKLab is `own`.
  uint8_t NearestOfHue(const Vec& want, const Vec& own) {
    return NearestOfHueFrom(grid_.Find(want), want, own);
  }
  // The same, given the nearest entry of all.
  uint8_t NearestOfHueFrom(uint8_t first, const Vec& want, const Vec& own) const {
    const float c0 = std::sqrt(own[1] * own[1] + own[2] * own[2]);
    if (Keeps(first, own, c0)) return first;
    float best = INFINITY;
    int best_index = -1;
    for (uint8_t i : usable_) {  // in index order: the first of equal ones wins
      if (!Keeps(i, own, c0)) continue;
      const float d = Distance2(space_[i], want);
      if (d < best) best = d, best_index = i;
    }
    return best_index < 0 ? first : uint8_t(best_index);
  }

  static constexpr int kMixCandidates = 8;

  // The undithered choice by the OKLab metric for a pixel of 8-bit colour p whose OKLab is `own`:
  // the nearest entry that keeps the hue; when that lies kWeighFrom or farther, of the
  // kMixCandidates nearest such colours (of equal colours the lowest index) those within twice
  // its distance, the one of least CIEDE2000 (ties to the lower index). Farther ones do not win.
  uint8_t Undithered(const uint8_t p[3], const Vec& own) const {
    const float c0 = std::sqrt(own[1] * own[1] + own[2] * own[2]);
    const bool grey_only = c0 < kNoHue;
    const float turn = c0 >= kWideFrom ? cos_turn_ : kCosHueTurn;  // as Keeps has it
    Near near[256];
    int held = 0;
    float reach = 0;
    bool tied = false;  // a full set with another entry at the distance of its last
    const WeighCells::List* list = cells_ ? cells_->Find(own) : nullptr;
    int first = list ? 0 : -1;  // the nearest entry of all, once known
    if (list) {
      // The cell's entries: the nearest of them is the nearest of all (ties to the lower index).
      const int n = list->Padded;
      const float* lab_l = list->Lab;
      const float* lab_a = lab_l + n;
      const float* lab_b = lab_a + n;
      const float* chroma = lab_b + n;
      alignas(16) float d[256];
      Lane least = INFINITY;
      for (int j = 0; j < n; j += kLanes) {
        const Lane d0 = LoadLane(lab_l + j) - own[0], d1 = LoadLane(lab_a + j) - own[1],
                   d2 = LoadLane(lab_b + j) - own[2];
        const Lane dj = d0 * d0 + d1 * d1 + d2 * d2;
        StoreLane(dj, d + j);
        least = Min(least, dj);
      }
      const float nearest = Least(least);
      int at = 0;  // the first at that distance
      for (;; at += kLanes) {
        const int bits = Bits(LoadLane(d + at) == Lane(nearest));
        if (bits) {
          at += __builtin_ctz(unsigned(bits));
          break;
        }
      }
      first = list->Index[at];
      if (!Keeps(first, own, c0)) list = nullptr;  // the search over all, below
      if (list) {
        if (nearest < kWeighFrom * kWeighFrom) return first;
        reach = 4 * nearest;
        // Those within reach that keep the hue (as Keeps has it), in index order; each lane is
        // written and counted only when it is one of them, without a branch.
        int count = 0;
        const Lane grey = kGreyChroma, turn_c0 = turn * c0;
        for (int j = 0; j < n; j += kLanes) {
          const Lane cj = LoadLane(chroma + j);
          auto keeps = cj <= grey;
          if (!grey_only) {
            keeps = keeps ||
                    LoadLane(lab_a + j) * own[1] + LoadLane(lab_b + j) * own[2] >= turn_c0 * cj;
          }
          const int bits = Bits(keeps && LoadLane(d + j) <= Lane(reach));
          for (int k = 0; k < kLanes; ++k) {
            near[count] = {d[j + k], list->Index[j + k]};
            count += bits >> k & 1;
          }
        }
        held = std::min(count, kMixCandidates);
        if (count > kMixCandidates) {
          // The kMixCandidates nearest by distance, then index (the order among them does not
          // matter: the weighing below takes the least CIEDE2000, ties to the lower index), and
          // whether the next one lies at the distance of the last of them. As one number (a
          // distance is not negative, so its bits rank as it does), each one's place is how
          // many are below it.
          uint64_t keys[256];
          for (int j = 0; j < count; ++j) {
            uint32_t bits;
            std::memcpy(&bits, &near[j].d, sizeof bits);
            keys[j] = uint64_t{bits} << 8 | near[j].i;
          }
          if (count <= 16) {
            Near sorted[16];
            for (int j = 0; j < count; ++j) {
              int place = 0;
              for (int k = 0; k < count; ++k) place += keys[k] < keys[j];
              sorted[place] = near[j];
            }
            std::copy(sorted, sorted + kMixCandidates + 1, near);
          } else {
            std::partial_sort(keys, keys + kMixCandidates + 1, keys + count);
            for (int j = 0; j <= kMixCandidates; ++j) {
              const uint32_t bits = uint32_t(keys[j] >> 8);
              std::memcpy(&near[j].d, &bits, sizeof bits);
              near[j].i = uint8_t(keys[j]);
            }
          }
          tied = near[kMixCandidates].d == near[kMixCandidates - 1].d;
        }
        if (held == kMixCandidates) {
          // Tied also when an entry at the distance of the last stands for equal colours.
          float last = near[0].d;
          for (int k = 1; k < held; ++k) last = std::max(last, near[k].d);
          for (int k = 0; k < held; ++k) tied |= near[k].d == last && same_colours_[near[k].i] > 1;
        }
      }
    }
    if (!list) {
      const uint8_t chosen = NearestOfHueFrom(
          first >= 0 ? uint8_t(first) : grid_.FindByAll(own), own, own);
      const float d0 = Distance2(lab_[chosen], own);
      if (d0 < kWeighFrom * kWeighFrom) return chosen;
      // The entries within twice that distance, from the slab of lightness it spans (widened by
      // a hair against rounding); when no entry keeps the hue (the nearest does not), all of
      // them.
      const bool of_hue = Keeps(chosen, own, c0);
      reach = 4 * d0;
      const float half = std::sqrt(reach) * 1.0001f + 1e-6f;
      int count = 0;
      const bool any = !of_hue;
      for (size_t j = size_t(std::lower_bound(light_.begin(), light_.end(), own[0] - half) -
                             light_.begin());
           j < light_.size() && light_[j] <= own[0] + half; ++j) {
        const Lit& e = by_light_[j];
        const float d = Distance2(e.Lab, own);
        const bool keeps = any || e.Chroma <= kGreyChroma ||
                           (!grey_only &&
                            e.Lab[1] * own[1] + e.Lab[2] * own[2] >= turn * e.Chroma * c0);
        near[count] = {d, e.Index};
        count += d <= reach && keeps;
      }
      std::sort(near, near + count, [](const Near& a, const Near& b) {
        return a.d < b.d || (a.d == b.d && a.i < b.i);
      });
      // The distinct colours, nearest first: an equal colour's lower index came first.
      int j = 0;
      float skipped = -1;  // the distance of the last entry left out for an equal colour
      for (; j < count && held < kMixCandidates; ++j) {
        bool same = false;
        for (int k = 0; k < held && !same; ++k) same = lab_[near[k].i] == lab_[near[j].i];
        if (same) {
          skipped = near[j].d;
        } else {
          near[held++] = near[j];
        }
      }
      tied = held == kMixCandidates &&
             (skipped == near[held - 1].d || (j < count && near[j].d == near[held - 1].d));
    }
    if (held == 1) return near[0].i;
    // A full set with another entry at the distance of its last (an equal colour, or another
    // one) is the one case where the set that NearestSet gives, the ordered dithering's, differs
    // from the nearest by index: there the first it meets stays. The choice is its set's.
    if (tied) {
      uint8_t set[kMixCandidates];
      float dist[kMixCandidates];
      const int n = NearestSet(own, own, set, dist, 4.0f);
      held = 0;
      for (int k = 0; k < n && dist[k] <= reach; ++k) near[held++] = {dist[k], set[k]};
    }
    // CIEDE2000's bounds of each: those whose lower bound lies above the least upper bound do
    // not win; when one is left, it wins, else CIEDE2000 of each decides.
    const float* lin = LinearTable();
    const Vec colour = CieLabOfLinear({lin[p[0]], lin[p[1]], lin[p[2]]});
    const float colour_chroma = std::sqrt(colour[1] * colour[1] + colour[2] * colour[2]);
    constexpr int kRounds = (kMixCandidates + kLanes - 1) / kLanes;
    alignas(16) float lanes[4][kRounds * kLanes];  // the entries' L, a, b and chroma
    alignas(16) float low[kRounds * kLanes] = {}, high[kRounds * kLanes] = {};
    for (int j = 0; j < kRounds * kLanes; ++j) {
      const uint8_t i = near[j < held ? j : 0].i;  // the spare lanes repeat the first
      for (int c = 0; c < 3; ++c) lanes[c][j] = cielab_[i][c];
      lanes[3][j] = cie_chroma_[i];
    }
    const int rounds = (held + kLanes - 1) / kLanes;
    for (int r = 0; r < rounds; ++r) {
      Lane lo, hi;
      BoundCiede2000(Lane(colour[0]), Lane(colour[1]), Lane(colour[2]), Lane(colour_chroma),
                     LoadLane(&lanes[0][r * kLanes]), LoadLane(&lanes[1][r * kLanes]),
                     LoadLane(&lanes[2][r * kLanes]), LoadLane(&lanes[3][r * kLanes]), &lo, &hi);
      StoreLane(lo, &low[r * kLanes]);
      StoreLane(hi, &high[r * kLanes]);
    }
    float least_high = high[0];
    for (int j = 1; j < held; ++j) least_high = std::min(least_high, high[j]);
    int left = 0;
    for (int j = 0; j < held; ++j) {
      if (!(low[j] > least_high)) low[left] = low[j], near[left++] = near[j];
    }
    if (left == 1) return near[0].i;
    uint8_t best = near[0].i;
    double best_d = INFINITY;
    for (int j = 0; j < left; ++j) {
      if (low[j] > best_d) continue;
      const double d = Ciede2000(colour, cielab_[near[j].i], kUnditheredLightness);
      if (d < best_d || (d == best_d && near[j].i < best)) best_d = d, best = near[j].i;
    }
    return best;
  }

  // The entries (at most kMixCandidates, of distinct colours) nearest to `want` (in the metric's
  // space) that keep the hue of a pixel whose OKLab is `own`, nearest first, ties to the lower
  // index; when no entry keeps the hue, the nearest of all. Returns how many.
  // The search goes out from `want` through the entries sorted by their coordinate of largest
  // spread, and stops on each side at the first entry whose coordinate alone is farther than
  // what could still be taken: the last of a full set, or `reach` times the nearest distance
  // (squared) when the caller weighs no farther entry.
  int NearestSet(const Vec& want, const Vec& own, uint8_t out[kMixCandidates],
                 float out_dist[kMixCandidates] = nullptr, float reach = INFINITY) const {
    const float c0 = std::sqrt(own[1] * own[1] + own[2] * own[2]);
    float dist[kMixCandidates];
    int count = 0;
    const size_t n = sorted_.size();
    const float key = want[axis_];
    const size_t start = size_t(std::lower_bound(keys_.begin(), keys_.end(), key) - keys_.begin());
    for (int pass = 0; pass < 2 && count == 0; ++pass) {
      auto consider = [&](size_t j) {
        const uint8_t i = sorted_[j];
        const float d = Distance2(space_[i], want);
        if (count == kMixCandidates && !(d < dist[count - 1])) return;
        if (count == kMixCandidates && d == dist[count - 1] && i > out[count - 1]) return;
        if (pass == 0 && !Keeps(i, own, c0)) return;
        for (int k = 0; k < count; ++k) {  // an entry of a colour already held adds nothing
          if (space_[out[k]] == space_[i]) {
            if (i < out[k]) out[k] = i;  // the lowest index of equal colours stands for them
            return;
          }
        }
        int at = count < kMixCandidates ? count++ : count - 1;
        while (at > 0 && (dist[at - 1] > d || (dist[at - 1] == d && out[at - 1] > i))) {
          dist[at] = dist[at - 1], out[at] = out[at - 1];
          --at;
        }
        dist[at] = d, out[at] = i;
      };
      auto limit = [&] {
        float l = count == kMixCandidates ? dist[count - 1] : INFINITY;
        if (count > 0) l = std::min(l, reach * dist[0]);
        return l * 1.0001f + 1e-12f;
      };
      size_t up = start, down = start;
      bool go_up = up < n, go_down = down > 0;
      while (go_up || go_down) {
        if (go_up) {
          const float dk = keys_[up] - key;
          if (dk * dk > limit()) {
            go_up = false;
          } else {
            consider(up);
            go_up = ++up < n;
          }
        }
        if (go_down) {
          const float dk = key - keys_[down - 1];
          if (dk * dk > limit()) {
            go_down = false;
          } else {
            consider(down - 1);
            go_down = --down > 0;
          }
        }
      }
    }
    if (out_dist) std::copy(dist, dist + count, out_dist);
    return count;
  }

  // The metric's space of a colour given in linear light. A wanted colour may lie outside the
  // gamut (below black after a bright pixel took more than its share): OKLab's cube roots go on
  // below zero with their sign, so that such a colour stays darker than black rather than
  // clamped to a colour that looks brighter than it is.
  Vec SpaceOfLinear(const Vec& linear) const {
    if (metric_ == Match::kOklab) return LinearToOklab(linear[0], linear[1], linear[2]);
    return {SrgbOf(linear[0]), SrgbOf(linear[1]), SrgbOf(linear[2])};
  }

 private:
  static float SrgbOf(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return 255.0f * (v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f);
  }
  bool Keeps(uint8_t i, const Vec& own, float c0) const {
    if (chroma_[i] <= kGreyChroma) return true;
    if (c0 < kNoHue) return false;
    const float turn = c0 >= kWideFrom ? cos_turn_ : kCosHueTurn;
    return lab_[i][1] * own[1] + lab_[i][2] * own[2] >= turn * chroma_[i] * c0;
  }
  struct Near {
    float d;
    uint8_t i;
  };
  GridNearest grid_;
  std::shared_ptr<WeighCells> cells_;  // shared by this chooser's copies
  Match metric_;
  float cos_turn_ = kCosHueTurn;
  Vec space_[256], lab_[256], linear_[256], cielab_[256];
  float chroma_[256], cie_chroma_[256];
  uint16_t same_colours_[256] = {};  // how many usable entries have each entry's colour
  struct Lit {
    Vec Lab;
    float Chroma;
    uint8_t Index;
  };
  std::vector<Lit> by_light_;  // the usable entries by OKLab lightness
  std::vector<float> light_;       // that lightness, in that order
  std::vector<uint8_t> usable_;  // in index order
  std::vector<uint8_t> sorted_;  // the usable entries by their coordinate axis_
  std::vector<float> keys_;      // that coordinate, in that order
  int axis_ = 0;
};

// How many threads the undithered mapping takes for n colours to look up: one for each 4096, at
// most `threads` (0: one for each processor, up to 16); one where the build has no threads.
size_t ThreadsFor(size_t n, int threads) {
#ifdef __EMSCRIPTEN__
  (void)n, (void)threads;
  return 1;
#else
  const size_t most = threads > 0 ? size_t(threads)
                                  : std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 16);
  return std::clamp<size_t>(n / 4096, 1, most);
#endif
}

#ifndef __EMSCRIPTEN__
// The undithered mapping's helper threads, which live as long as the process: made ahead of a
// mapping when the caller knows that one is coming (PrepareHelpers, while it reads the picture),
// else by the mapping that needs more of them, and then kept waiting for the next. Made once, a
// thread costs nothing more; ending one costs its stack's release, which reaches every
// processor that ran the process, at the end of a run that lasts milliseconds. Never
// destroyed: at the process's end they wait, and go with it. Several mappings (files imported
// at once) may use them at the same time, each its own job.
class Helpers {
 public:
  static Helpers& Get() {
    static Helpers* helpers = new Helpers();
    return *helpers;
  }

  // Threads until there are `count` made or on their way; the caller goes on at once, a new
  // thread making the others.
  void Prepare(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    count = std::min(count, kMost);
    if (made_ + coming_ >= count) return;
    const size_t more = count - made_ - coming_;
    coming_ += more;
    try {
      std::thread([this, more] {
        StartMany(more - 1);
        Work();
      }).detach();
    } catch (const std::system_error&) {
      coming_ -= more;
    }
  }

  // `work` on up to `count` helpers while the calling thread runs `own`; returns when every
  // helper that took part is done. Helpers that come late find the job closed; a helper that
  // takes part shares the work with the others (`work` takes what is left).
  template <class Own>
  void Run(size_t count, const std::function<void()>& work, Own own) {
    Job job{&work, count, 0, 0};
    size_t make = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job.Serial = ++serial_;
      jobs_.push_back(&job);
      const size_t ready = idle_ + coming_;
      make = std::min(count > ready ? count - ready : 0, kMost - std::min(kMost, made_ + coming_));
      coming_ += make;
    }
    wake_.notify_all();
    StartMany(make);
    auto close = [&] {
      std::unique_lock<std::mutex> lock(mutex_);
      jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
      done_.wait(lock, [&] { return job.Running == 0; });
    };
    try {
      own();
    } catch (...) {
      close();
      throw;
    }
    close();
  }

  // The helpers made or on their way that no job holds now.
  size_t Ready() {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_ + coming_;
  }

 private:
  struct Job {
    const std::function<void()>* Work;
    size_t Slots;    // helpers it may still take
    size_t Running;  // helpers at it now
    uint64_t Serial;
  };

  // `count` more threads in Work, already counted as coming; when no more can be had, those
  // that were not made are no longer counted (those running share the work left).
  void StartMany(size_t count) {
    for (size_t k = 0; k < count; ++k) {
      try {
        std::thread([this] { Work(); }).detach();
      } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        coming_ -= count - k;
        return;
      }
    }
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    --coming_;
    ++made_;
    uint64_t last = 0;  // the job this thread last took part in, which it does not take again
    for (;;) {
      Job* job = nullptr;
      ++idle_;
      wake_.wait(lock, [&] {
        for (Job* j : jobs_) {
          if (j->Slots > 0 && j->Serial != last) return (job = j) != nullptr;
        }
        return false;
      });
      --idle_;
      --job->Slots;
      ++job->Running;
      last = job->Serial;
      lock.unlock();
      (*job->Work)();
      lock.lock();
      if (--job->Running == 0) done_.notify_all();
    }
  }

  // At most this many in all: mappings at once beyond them share those there are.
  static constexpr size_t kMost = 64;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Job*> jobs_;  // the open jobs, first come first
  size_t made_ = 0, coming_ = 0, idle_ = 0;
  uint64_t serial_ = 0;
};
#endif

}  // namespace

void PrepareHelpers(size_t colours) {
#ifdef __EMSCRIPTEN__
  (void)colours;
#else
  const size_t helpers = ThreadsFor(colours, 0) - 1;
  if (helpers > 0) Helpers::Get().Prepare(helpers);
#endif
}

double OklabDistance100(const uint8_t a[3], const uint8_t b[3]) {
  return 100.0 * std::sqrt(double(Distance2(Oklab(a), Oklab(b))));
}

bool MapToPalette(const uint8_t* rgba, uint32_t width, uint32_t height,
                  const uint8_t palette_rgb8[768], const MapOptions& options,
                  std::vector<uint8_t>* indices, MapReport* report, std::string* reason) {
  const size_t n = size_t{width} * height;
  *report = MapReport();
  uint64_t transparent = 0;
  size_t first = 0;
  for (size_t i = 0; i < n; ++i) {
    if (rgba[4 * i + 3] < kOpaqueAlpha && transparent++ == 0) first = i;
  }
  if (transparent && options.TransparentIndex < 0) {
    if (reason) {
      *reason = "pixel (" + std::to_string(first % width) + ", " + std::to_string(first / width) +
                ") and " + std::to_string(transparent - 1) +
                " more are transparent (alpha below 128); this kind has no transparency: name an "
                "index for them with --background INDEX";
    }
    return false;
  }
  Chooser chooser(palette_rgb8, options.Locked, options.Metric);
  if (chooser.Empty()) {
    if (reason) *reason = "every palette index is locked";
    return false;
  }
  if (options.Diffusion == Dither::kNone && options.Metric == Match::kOklab) chooser.UseCells();
  indices->assign(n, 0);
  uint8_t* out = indices->data();
  const Match metric = options.Metric;
  const float* lin = LinearTable();
  std::unique_ptr<LabCache> lab_cache;  // for the dithers, which look colours up again
  auto lab_of = [&](const uint8_t* p) -> const Vec& {
    if (!lab_cache) lab_cache = std::make_unique<LabCache>();
    return lab_cache->Get(p);
  };
  // Each opaque pixel's colour error (OKLab distance), found while its colour is at hand (and
  // set for no other pixel: left unset here, its pages are first touched by the threads that
  // fill it).
  std::unique_ptr<float[]> error(new float[n]);
  auto error_of = [&](const Vec& colour_lab, uint8_t v) {
    return std::sqrt(Distance2(colour_lab, chooser.Lab(v)));
  };
  auto linear_of = [&](const uint8_t* p) { return Vec{lin[p[0]], lin[p[1]], lin[p[2]]}; };

  if (options.Diffusion == Dither::kNone) {
    // A colour's choice depends on nothing but the colour: runs of pixels go to the threads as
    // each is free (each with its own cache), and give the same indices however they are shared
    // out.
    constexpr size_t kRun = 512;
    std::atomic<size_t> next_run{0};
    // The pixel's choice and error; true when the cache did not hold its colour.
    auto look_up = [&](Chooser* run_chooser, ColourCache* cache, const uint8_t* p,
                       ColourCache::Value* found) {
      const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      if (cache->Get(key, found)) return false;
      const Vec own = Oklab(p);
      found->Index = metric == Match::kOklab
                         ? run_chooser->Undithered(p, own)
                         : run_chooser->NearestOfHue(InSpace(metric, p), own);
      found->Error = error_of(own, found->Index);
      cache->Put(key, *found);
      return true;
    };
    auto map_runs = [&](Chooser* run_chooser, ColourCache* cache) {
      for (size_t from; (from = kRun * next_run.fetch_add(1)) < n;) {
        const size_t to = std::min(n, from + kRun);
        for (size_t i = from; i < to; ++i) {
          const uint8_t* p = rgba + 4 * i;
          if (p[3] < kOpaqueAlpha) continue;
          ColourCache::Value found;
          look_up(run_chooser, cache, p, &found);
          out[i] = found.Index;
          error[i] = found.Error;
        }
      }
    };
    // How many threads are worth making: of a sample of pixels spread over the picture, the
    // share whose colour the cache does not hold yet tells how many colours there are to look
    // up (each thread looks up its own); one thread for each 4096 of them. A picture of few
    // colours (pixel art, flat areas) is thus mapped here alone, without the threads' cost.
    // The calling thread's chooser: by the OKLab metric the one all share, else a copy (below).
    constexpr size_t kSample = 64;
    std::unique_ptr<Chooser> main_copy;
    if (metric != Match::kOklab) main_copy = std::make_unique<Chooser>(chooser);
    Chooser* const main_chooser = main_copy ? main_copy.get() : &chooser;
    ColourCache main_cache;
    size_t helpers = 0, ready = 0;
#ifndef __EMSCRIPTEN__
    // Helpers made ready for this picture (PrepareHelpers) are taken without a sample.
    if (options.Threads == 0) ready = Helpers::Get().Ready();
#endif
    if (ready > 0) {
      helpers = std::min(ready, ThreadsFor(n, 0) - 1);
    } else {
      size_t sampled = 0, new_colours = 0;
      for (size_t k = 0; k < kSample && n > 0; ++k) {
        const uint8_t* p = rgba + 4 * (k * n / kSample);
        if (p[3] < kOpaqueAlpha) continue;
        ColourCache::Value found;
        ++sampled;
        new_colours += look_up(main_chooser, &main_cache, p, &found);
      }
      const size_t to_look_up = sampled ? new_colours * n / sampled : 0;
      helpers = ThreadsFor(to_look_up, options.Threads) - 1;
    }
    // What a helper meets (memory running out in its cache) ends its part; the runs it took are
    // then missing, so the mapping fails as a whole here, where the caller can report it. By the
    // OKLab metric the threads share the chooser (its choice changes nothing in it but the cells,
    // made for all); by the RGB one each takes its own copy (whose search fills in as it goes)
    // of the one left as made.
    std::atomic<bool> helper_failed{false};
    const bool shared = metric == Match::kOklab;
    const std::function<void()> helper = [&] {
      try {
        ColourCache cache;
        if (shared) {
          map_runs(&chooser, &cache);
        } else {
          Chooser own_chooser(chooser);
          map_runs(&own_chooser, &cache);
        }
      } catch (...) {
        helper_failed = true;
      }
    };
#ifdef __EMSCRIPTEN__
    (void)helpers, (void)helper;
    map_runs(main_chooser, &main_cache);
#else
    if (helpers == 0) {
      map_runs(main_chooser, &main_cache);
    } else {
      Helpers::Get().Run(helpers, helper, [&] { map_runs(main_chooser, &main_cache); });
    }
#endif
    if (helper_failed) throw std::bad_alloc();
  } else if (options.Diffusion == Dither::kBayer) {
    // The 8 x 8 Bayer threshold added to the sRGB components before the match, with a spread of
    // the palette's mean distance between neighbouring colours along the grey axis, at least 4
    // levels.
    const float spread =
        std::max(4.0f, Nearest::MeanSpacing(palette_rgb8, options.Locked) / std::sqrt(3.0f));
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        const uint8_t* p = rgba + 4 * i;
        if (p[3] < kOpaqueAlpha) continue;
        const float offset = ((kBayer8[y % 8][x % 8] + 0.5f) / 64.0f - 0.5f) * spread;
        uint8_t shifted[3];
        for (int c = 0; c < 3; ++c) {
          shifted[c] = static_cast<uint8_t>(std::clamp(std::lround(p[c] + offset), 0L, 255L));
        }
        const Vec& own = lab_of(p);
        out[i] = chooser.NearestOfHue(
            metric == Match::kOklab ? Oklab(shifted) : InSpace(metric, shifted), own);
        error[i] = error_of(own, out[i]);
      }
    }
  } else if (options.Diffusion == Dither::kOrdered) {
    // Pattern dithering: for each colour a plan of 64 palette colours whose mean in linear
    // light is the colour, sorted by lightness; the 8 x 8 Bayer value of the pixel's place picks
    // one of them. The plan's colours come from the few entries nearest to the colour that keep
    // its hue (in the metric's space); each is the one nearest in linear light to what the plan
    // still lacks. A flat area thus shows the palette's own colours in the mix that averages to
    // it, and a gradient a mix that changes with it.
    constexpr int kPlan = 64;  // one entry for each value of the Bayer matrix
    struct Plan {
      uint32_t Key = 0xFFFFFFFF;
      uint8_t Entries[kPlan];
    };
    std::vector<Plan> plans(1 << 12);
    chooser.SetHueTurn(kCosHueTurnOrdered);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        const uint8_t* p = rgba + 4 * i;
        if (p[3] < kOpaqueAlpha) continue;
        const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        Plan& plan = plans[(key * 2654435761u) >> 20];
        const Vec& own = lab_of(p);
        if (plan.Key != key) {
          plan.Key = key;
          uint8_t near[Chooser::kMixCandidates];
          const int count = chooser.NearestSet(InSpace(metric, p), own, near);
          const Vec goal = linear_of(p);
          Vec sum{};
          int times[Chooser::kMixCandidates] = {};
          for (int k = 0; k < kPlan; ++k) {
            Vec want;
            for (int c = 0; c < 3; ++c) want[c] = goal[c] * float(k + 1) - sum[c];
            int chosen = 0;
            float best = INFINITY;
            for (int j = 0; j < count; ++j) {
              const float d = Distance2(chooser.Linear(near[j]), want);
              if (d < best) best = d, chosen = j;
            }
            ++times[chosen];
            for (int c = 0; c < 3; ++c) sum[c] += chooser.Linear(near[chosen])[c];
          }
          // Darkest first; of equal lightness, the nearer to the colour first.
          int order[Chooser::kMixCandidates];
          for (int j = 0; j < count; ++j) order[j] = j;
          std::stable_sort(order, order + count, [&](int a, int b) {
            return chooser.Lab(near[a])[0] < chooser.Lab(near[b])[0];
          });
          int k = 0;
          for (int j = 0; j < count; ++j) {
            for (int t = 0; t < times[order[j]]; ++t) plan.Entries[k++] = near[order[j]];
          }
        }
        out[i] = plan.Entries[kBayer8[y % 8][x % 8]];
        error[i] = error_of(own, out[i]);
      }
    }
  } else {
    // Floyd-Steinberg, serpentine (even rows left to right, odd rows right to left): the error
    // (wanted minus chosen) is carried in linear light for the OKLab metric, so that the mix
    // averages to the picture as the eye sums light, and in the sRGB components for the RGB
    // one; the choice keeps the pixel's hue. What a pixel takes in is held so that the colour it
    // wants lies within twice the palette's mean spacing of its own (measured in the metric's
    // space, so in OKLab the bound is tighter in linear light near black): more than that cannot
    // be paid back nearby, and would smear across flat areas.
    //
    // By the OKLab metric a pixel may take colours up to a quarter turn of hue from its own, and
    // the colour it aims at is first moved to the nearest mix of the few entries nearest to it
    // that keep its hue: the 4 nearest, and more (up to 8) while that mix is farther than
    // that distance from the colour; when even 8 do not come so near, the colour itself. So a flat
    // area that lies just off its nearest entries' mixes (a sky between two levels of the
    // palette's green) is made of those few entries alone, in a fine even pattern, instead of
    // paying a small difference with specks of far lighter or darker ones.
    const bool in_linear = metric == Match::kOklab;
    if (in_linear) chooser.SetHueTurn(kCosHueTurnDiffused);
    const float spacing = Nearest::MeanSpacing(palette_rgb8, options.Locked, metric);
    const float carry_limit = 2.0f * spacing;
    const float coarseness = std::min(1.0f, spacing / kMixCoarse);
    const float mix_near = kMixNear * spacing * coarseness * coarseness;
    struct Aim {
      uint32_t Key = 0xFFFFFFFF;
      Vec Linear{};
    };
    const bool aiming = in_linear && mix_near >= kMixAtLeast;
    std::vector<Aim> aims(aiming ? 1 << 16 : 0);
    auto aim_of = [&](const uint8_t* p, const Vec& own) {
      const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      Aim& aim = aims[(key * 2654435761u) >> 16];
      if (aim.Key == key) return aim.Linear;
      aim.Key = key;
      const Vec goal = linear_of(p);
      uint8_t near[Chooser::kMixCandidates];
      const int count = chooser.NearestSet(own, own, near);
      Vec points[Chooser::kMixCandidates];
      for (int j = 0; j < count; ++j) points[j] = chooser.Linear(near[j]);
      auto near_enough = [&](const Vec& mix) {
        return Distance2(chooser.SpaceOfLinear(mix), own) <= mix_near * mix_near;
      };
      // The first few, else all of them (whose mix comes nearest: when even it is too far, the
      // colour itself), else the fewest between that are near enough.
      const int first = std::min(count, kMixFirst);
      aim.Linear = NearestMix(points, first, goal);
      if (near_enough(aim.Linear) || first == count) {
        if (!near_enough(aim.Linear)) aim.Linear = goal;
        return aim.Linear;
      }
      aim.Linear = NearestMix(points, count, goal);
      if (!near_enough(aim.Linear)) {
        aim.Linear = goal;
        return aim.Linear;
      }
      for (int n = first + 1; n < count; ++n) {
        const Vec mix = NearestMix(points, n, goal);
        if (near_enough(mix)) {
          aim.Linear = mix;
          break;
        }
      }
      return aim.Linear;
    };
    std::vector<Vec> here(width + 2, Vec{}), next(width + 2, Vec{});
    for (uint32_t y = 0; y < height; ++y) {
      const bool forward = y % 2 == 0;
      std::fill(next.begin(), next.end(), Vec{});
      for (uint32_t step = 0; step < width; ++step) {
        const uint32_t x = forward ? step : width - 1 - step;
        const size_t i = size_t{y} * width + x;
        const uint8_t* p = rgba + 4 * i;
        if (p[3] < kOpaqueAlpha) continue;  // transparent pixels neither take nor pass error
        const Vec& own = lab_of(p);
        const Vec start = aiming ? aim_of(p, own) : in_linear ? linear_of(p) : InSpace(Match::kRgb, p);
        const Vec& carried = here[x + 1];
        Vec want, target;
        auto take = [&](float share) {
          for (int c = 0; c < 3; ++c) want[c] = start[c] + share * carried[c];
          if (in_linear) {
            target = chooser.SpaceOfLinear(want);
          } else {
            for (float& c : want) c = std::clamp(c, 0.0f, 255.0f);
            target = want;
          }
        };
        take(1.0f);
        const Vec& self = in_linear ? own : start;
        const float reach = std::sqrt(Distance2(target, self));
        if (reach > carry_limit) take(carry_limit / reach);
        const uint8_t v = chooser.NearestOfHue(target, own);
        out[i] = v;
        error[i] = error_of(own, v);
        const Vec& chosen = in_linear ? chooser.Linear(v) : chooser.Space(v);
        const int ahead = forward ? 1 : -1;
        for (int c = 0; c < 3; ++c) {
          const float e = want[c] - chosen[c];
          here[x + 1 + ahead][c] += e * (7.0f / 16);
          next[x + 1 - ahead][c] += e * (3.0f / 16);
          next[x + 1][c] += e * (5.0f / 16);
          next[x + 1 + ahead][c] += e * (1.0f / 16);
        }
      }
      std::swap(here, next);
    }
  }

  // The report, and the transparent pixels.
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = rgba + 4 * i;
    if (p[3] < kOpaqueAlpha) {
      out[i] = static_cast<uint8_t>(options.TransparentIndex);
      ++report->Transparent;
      continue;
    }
    const uint8_t* chosen = palette_rgb8 + 3 * out[i];
    ++report->Pixels;
    if (chosen[0] == p[0] && chosen[1] == p[1] && chosen[2] == p[2]) continue;
    ++report->Changed;
    const double e = 100.0 * double(error[i]);
    sum += e;
    report->LargestError = std::max(report->LargestError, e);
  }
  report->MeanError = report->Pixels ? sum / double(report->Pixels) : 0.0;
  return true;
}

}  // namespace encoding
