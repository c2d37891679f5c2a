// SPDX-License-Identifier: GPL-3.0-or-later
// A picture's own palette (a GRF from true colour without a palette file), made in OKLab from the
// opaque pixels only: a picture of few colours gets exactly its colours; otherwise the colours,
// gathered in bins of 6 bits a component, are split into boxes (each time the box of the largest
// squared error, along its axis of largest variance, where the two halves' error is least), and
// the boxes' means are refined by a few rounds of k-means, first over bins of 5 bits a component
// (a quarter as many points; starting there also leaves the palette a little better spread for
// dithering), then over the 6-bit bins. Single-threaded: a 320 x 200 picture takes milliseconds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "encoding/colour_map.h"
#include "encoding/oklab.h"

namespace encoding {

namespace {

constexpr uint8_t kOpaqueAlpha = 128;  // alpha below this is transparent
constexpr int kRefineRounds = 3;
// Lightness counts a little over half in the palette's distances: the picture is dithered or
// seen from a distance, where differences of hue and chroma show more than small steps of
// lightness; less would leave an undithered picture's shading too coarse.
constexpr float kLightWeight = 0.55f;
constexpr int kBinBits = 6;         // of each component: the colours in one bin make one point
constexpr int kCoarseBits = 5;      // the bins of the first rounds of k-means
constexpr int kCoarseRounds = 3;    // the rounds over the coarse bins, before kRefineRounds
constexpr int kSplitBuckets = 128;  // the places a box may be cut along its axis
constexpr size_t kNeighbours = 24;  // the means near each mean that k-means looks at first
constexpr double kFixed = 1 << 24;  // the scale of OKLab in k-means' sums
constexpr double kKeptReach = 0.8;  // a list is made again when its reach has shrunk below this

struct Point {
  Vec c;        // the mean OKLab of the colours in the point's bin, lightness weighted
  float w;      // how many pixels
  uint32_t id;  // the coarse bin it is in
};

// Weighted sums over points, for means, variances and squared errors.
struct Sums {
  double W = 0, S[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
  void Add(const Point& p) {
    W += p.w;
    for (int c = 0; c < 3; ++c) {
      S[c] += double(p.w) * p.c[c];
      Q[c] += double(p.w) * p.c[c] * p.c[c];
    }
  }
  void Add(const Sums& o) {
    W += o.W;
    for (int c = 0; c < 3; ++c) S[c] += o.S[c], Q[c] += o.Q[c];
  }
  Sums Minus(const Sums& o) const {
    Sums r;
    r.W = W - o.W;
    for (int c = 0; c < 3; ++c) r.S[c] = S[c] - o.S[c], r.Q[c] = Q[c] - o.Q[c];
    return r;
  }
  double Variance(int c) const { return W > 0 ? Q[c] - S[c] * S[c] / W : 0.0; }
  double Error() const {
    return W > 0 ? std::max(0.0, Q[0] + Q[1] + Q[2] - (S[0] * S[0] + S[1] * S[1] + S[2] * S[2]) / W)
                 : 0.0;
  }
};

struct Box {
  uint32_t First, Count;
  Sums Total;    // of its points, summed in their order
  double Error;  // weighted squared distance of the points to their mean
};

Sums SumsOf(const std::vector<Point>& points, uint32_t first, uint32_t count) {
  Sums s;
  for (uint32_t i = first; i < first + count; ++i) s.Add(points[i]);
  return s;
}

// Splits box b in two along its axis of largest variance, at the bucket boundary where the sum of
// the halves' errors is least; false when no cut leaves points on both sides. The points keep
// their order within each half; bucket and spare are room for the box's points.
bool Split(std::vector<Point>* points, const Box& b, Box* left, Box* right,
           std::vector<uint8_t>* bucket, std::vector<Point>* spare) {
  if (b.Count < 2) return false;
  const Sums& all = b.Total;
  Point* const begin = points->data() + b.First;
  Point* const end = begin + b.Count;
  int axis = 0;
  for (int c = 1; c < 3; ++c) {
    if (all.Variance(c) > all.Variance(axis)) axis = c;
  }
  float lo = INFINITY, hi = -INFINITY;
  for (const Point* p = begin; p != end; ++p) {
    lo = std::min(lo, p->c[axis]), hi = std::max(hi, p->c[axis]);
  }
  if (!(hi > lo)) return false;
  const float scale = kSplitBuckets / (hi - lo);
  Sums in[kSplitBuckets];
  uint8_t* const at = bucket->data();
  for (uint32_t i = 0; i < b.Count; ++i) {
    const Point& p = begin[i];
    at[i] = uint8_t(std::min(kSplitBuckets - 1, static_cast<int>((p.c[axis] - lo) * scale)));
    in[at[i]].Add(p);
  }
  Sums low;
  double best = INFINITY;
  int cut = 1;
  for (int k = 1; k < kSplitBuckets; ++k) {
    low.Add(in[k - 1]);
    if (!(low.W > 0) || !(low.W < all.W)) continue;
    const double e = low.Error() + all.Minus(low).Error();
    if (e < best) best = e, cut = k;
  }
  if (best == INFINITY) return false;
  // Each half's sums, bucket by bucket.
  Sums halves[2];
  for (int k = 0; k < kSplitBuckets; ++k) halves[k < cut ? 0 : 1].Add(in[k]);
  uint32_t n = 0, m = 0;
  for (uint32_t i = 0; i < b.Count; ++i) {
    if (at[i] < cut) {
      begin[n++] = begin[i];
    } else {
      (*spare)[m++] = begin[i];
    }
  }
  std::copy(spare->begin(), spare->begin() + m, begin + n);
  *left = {b.First, n, halves[0], halves[0].Error()};
  *right = {b.First + n, b.Count - n, halves[1], halves[1].Error()};
  return true;
}

// A colour's 24-bit key: its coarse bin (the top kCoarseBits of each component), its fine bin
// within that (the next bits up to kBinBits), then the rest of it.
constexpr int kCoarseLow = 8 - kCoarseBits, kFineLow = 8 - kBinBits;
uint32_t KeyOf(const uint8_t* rgb) {
  uint32_t coarse = 0, fine = 0, rest = 0;
  for (int c = 0; c < 3; ++c) {
    coarse = coarse << kCoarseBits | uint32_t(rgb[c] >> kCoarseLow);
    fine = fine << (kBinBits - kCoarseBits) |
           (uint32_t(rgb[c] >> kFineLow) & ((1u << (kBinBits - kCoarseBits)) - 1));
    rest = rest << kFineLow | (rgb[c] & ((1u << kFineLow) - 1));
  }
  return coarse << 3 * kCoarseLow | fine << 3 * kFineLow | rest;
}

void RgbOf(uint32_t key, uint8_t out[3]) {
  constexpr int kFine = kBinBits - kCoarseBits;
  for (int c = 0; c < 3; ++c) {
    const uint32_t coarse =
        key >> (3 * kCoarseLow + (2 - c) * kCoarseBits) & ((1u << kCoarseBits) - 1);
    const uint32_t fine = key >> (3 * kFineLow + (2 - c) * kFine) & ((1u << kFine) - 1);
    const uint32_t rest = key >> (2 - c) * kFineLow & ((1u << kFineLow) - 1);
    out[c] = uint8_t(coarse << kCoarseLow | fine << kFineLow | rest);
  }
}

// Sorts 24-bit keys, a byte at a time from the lowest (each pass stable).
void SortKeys(std::vector<uint32_t>* keys) {
  std::vector<uint32_t> other(keys->size());
  for (int shift = 0; shift < 24; shift += 8) {
    size_t at[257] = {};
    for (uint32_t key : *keys) ++at[(key >> shift & 255) + 1];
    for (int b = 0; b < 256; ++b) at[b + 1] += at[b];
    for (uint32_t key : *keys) other[at[key >> shift & 255]++] = key;
    keys->swap(other);
  }
}

// The means of k-means, and what it knows of them from one round to the next.
struct Means {
  std::vector<float> L, A, B;
  std::vector<double> Moved;            // how far each moved in the last round
  double MostMoved = 0, NextMoved = 0;  // the largest move of a mean, and the second largest
  uint32_t MostMovedMean = 0;
  // Each mean's list of its nearest others, and its reach: how near any mean left off the list
  // can be (the reach when the list was made, and as the moves since have shrunk it).
  std::vector<uint32_t> Neighbours;
  std::vector<double> Reach, MadeReach;
};

// Refines the means by rounds of k-means over the points: every point to its nearest mean, each
// mean to the centre of its points. It starts from the points' owners and the bounds of their
// distances, which spare a point the search when its mean cannot have changed: upper above its
// distance to its mean, lower below that to every other mean (zeros when nothing is known), each
// moved on by how far the means move (the triangle inequality). Where the first lies below the
// second by more than rounding can make up, the search would find the same mean.
void Refine(const std::vector<Point>& points, int rounds, std::vector<uint32_t>* owners,
            std::vector<double>* uppers, std::vector<double>* lowers, Means* means) {
  std::vector<uint32_t>& owner = *owners;
  std::vector<double>& upper = *uppers;
  std::vector<double>& lower = *lowers;
  std::vector<float>& cl = means->L;
  std::vector<float>& ca = means->A;
  std::vector<float>& cb = means->B;
  const size_t k = cl.size();
  const size_t reach_count = std::min(kNeighbours, k - 1);
  if (means->Moved.empty()) {
    means->Moved.assign(k, 0.0);
    means->Neighbours.assign(k * reach_count, 0);
    means->Reach.assign(k, -INFINITY);
    means->MadeReach.assign(k, INFINITY);
  }
  std::vector<double>& moved = means->Moved;
  double& most_moved = means->MostMoved;
  double& next_moved = means->NextMoved;
  uint32_t& most_moved_b = means->MostMovedMean;
  std::vector<uint32_t>& neighbours = means->Neighbours;
  std::vector<double>& reach = means->Reach;
  std::vector<double>& made_reach = means->MadeReach;
  // Each mean's pixels and their colours' sum, in fixed point: exact, so that a point that
  // changes its mean moves its share from one sum to the other, and the sums stay what they would
  // be summed afresh.
  std::vector<int64_t> fixed(4 * points.size()), sum(4 * k, 0);
  for (size_t i = 0; i < points.size(); ++i) {
    const int64_t w = std::llround(points[i].w);
    fixed[4 * i] = w;
    for (int a = 0; a < 3; ++a) fixed[4 * i + 1 + a] = w * std::llround(points[i].c[a] * kFixed);
    for (int a = 0; a < 4; ++a) sum[4 * owner[i] + a] += fixed[4 * i + a];
  }
  auto move_to = [&](size_t i, uint32_t b) {
    if (b == owner[i]) return;
    for (int a = 0; a < 4; ++a) {
      sum[4 * owner[i] + a] -= fixed[4 * i + a];
      sum[4 * b + a] += fixed[4 * i + a];
    }
    owner[i] = b;
  };
  // The search: a point near the mean it had before looks only at that mean's nearest others
  // (and finds the second nearest too, for its lower bound). Otherwise it goes out from the
  // point's projection onto the means' principal axis through the means sorted by theirs, and
  // stops on each side at the first mean whose projection alone is farther than the second
  // nearest one (a projection is never farther apart than the colours); it starts from the mean
  // the point had before.
  std::vector<uint32_t> by_key(k);
  std::vector<float> key(k), sorted_key(k), sl(k), sa(k), sb(k);  // the means in that order
  std::vector<double> nearest(k);
  std::vector<uint64_t> row(k);
  std::vector<float> apart(k);
  for (int round = 0; round < rounds; ++round) {
    double mean[3] = {0, 0, 0}, cov[3][3] = {};
    for (size_t b = 0; b < k; ++b) {
      mean[0] += cl[b] / double(k), mean[1] += ca[b] / double(k), mean[2] += cb[b] / double(k);
    }
    for (size_t b = 0; b < k; ++b) {
      const double d[3] = {cl[b] - mean[0], ca[b] - mean[1], cb[b] - mean[2]};
      for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) cov[x][y] += d[x] * d[y];
      }
    }
    double axis[3] = {1, 0, 0};
    for (int iteration = 0; iteration < 16; ++iteration) {
      double next[3] = {0, 0, 0};
      for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) next[x] += cov[x][y] * axis[y];
      }
      const double norm = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
      if (!(norm > 0)) break;
      for (int x = 0; x < 3; ++x) axis[x] = next[x] / norm;
    }
    const float ax = float(axis[0]), ay = float(axis[1]), az = float(axis[2]);
    // Rounded to single precision, the axis may be a hair longer than 1: the bound allows it.
    const float stretch = ax * ax + ay * ay + az * az;
    const float bound = stretch > 1 ? stretch : 1.0f;
    for (size_t b = 0; b < k; ++b) key[b] = ax * cl[b] + ay * ca[b] + az * cb[b];
    for (size_t b = 0; b < k; ++b) by_key[b] = uint32_t(b);
    std::sort(by_key.begin(), by_key.end(),
              [&](uint32_t x, uint32_t y) { return key[x] != key[y] ? key[x] < key[y] : x < y; });
    for (size_t b = 0; b < k; ++b) {
      sorted_key[b] = key[by_key[b]];
      sl[b] = cl[by_key[b]], sa[b] = ca[by_key[b]], sb[b] = cb[by_key[b]];
    }
    // Each mean's list of its nearest others (as many as reach_count), made when a point needs
    // it, and its reach: how near any mean left off the list can be. A list is kept while its
    // reach, shrunk by the moves of the means, still serves; until it is made, it reaches
    // nowhere.
    for (size_t b = 0; b < k; ++b) {
      reach[b] -= moved[b] + (b == most_moved_b ? next_moved : most_moved);
    }
    // The distance from a mean to its nearest other: on its list, or at least its reach.
    auto find_nearest = [&](size_t b) {
      float least = INFINITY;
      for (size_t j = 0; j < reach_count; ++j) {
        const uint32_t c = neighbours[b * reach_count + j];
        const float x = cl[c] - cl[b], y = ca[c] - ca[b], z = cb[c] - cb[b];
        least = std::min(least, x * x + y * y + z * z);
      }
      nearest[b] = std::min(std::sqrt(double(least)) * (1 - 1e-6), reach[b]);
    };
    auto make_list = [&](size_t b) {
      for (size_t c = 0; c < k; ++c) {
        const float x = cl[c] - cl[b], y = ca[c] - ca[b], z = cb[c] - cb[b];
        apart[c] = x * x + y * y + z * z;
      }
      // Most often the list reaches about as far as it did: only the means that near are
      // ordered, unless too few are.
      const float near = float(made_reach[b] * 1.3);
      const float within = std::isfinite(near) ? near * near : INFINITY;
      size_t n = 0;
      for (int pass = 0; pass < 2 && n <= reach_count; ++pass) {
        n = 0;
        for (size_t c = 0; c < k; ++c) {
          uint32_t bits;
          std::memcpy(&bits, &apart[c], sizeof bits);
          row[n] = uint64_t{bits} << 32 | c;  // ordered as the distance, then the index
          n += c != b && (pass > 0 || apart[c] <= within);
        }
      }
      reach[b] = INFINITY;
      if (reach_count < n) {
        std::nth_element(row.begin(), row.begin() + reach_count, row.begin() + n);
        const uint32_t bits = uint32_t(row[reach_count] >> 32);
        float e;
        std::memcpy(&e, &bits, sizeof e);
        reach[b] = std::sqrt(double(e)) * (1 - 1e-6);
      }
      made_reach[b] = reach[b];
      for (size_t j = 0; j < reach_count; ++j) neighbours[b * reach_count + j] = uint32_t(row[j]);
      find_nearest(b);
    };
    for (size_t b = 0; b < k; ++b) find_nearest(b);
    for (size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      auto dist = [&](uint32_t b) {
        const float x = cl[b] - p.c[0], y = ca[b] - p.c[1], z = cb[b] - p.c[2];
        return x * x + y * y + z * z;
      };
      auto sorted_dist = [&](size_t j) {
        const float x = sl[j] - p.c[0], y = sa[j] - p.c[1], z = sb[j] - p.c[2];
        return x * x + y * y + z * z;
      };
      upper[i] += moved[owner[i]];
      lower[i] -= owner[i] == most_moved_b ? next_moved : most_moved;
      if (upper[i] * (1 + 1e-5) + 1e-12 < lower[i] * (1 - 1e-5)) continue;
      // The bounds afresh: the distance to its mean, and every other mean lies at least as far
      // as the mean's nearest neighbour, less that distance.
      uint32_t best_b = owner[i];
      float best = dist(best_b), second = INFINITY;
      const double to_mean = std::sqrt(double(best));
      const double others = std::max(lower[i], nearest[best_b] - to_mean);
      if (to_mean * (1 + 1e-5) + 1e-12 < others * (1 - 1e-5)) {
        upper[i] = to_mean * (1 + 1e-6);
        lower[i] = others;
        continue;
      }
      // The mean's neighbours: a mean off its list lies at least the list's reach from it, so
      // at least the reach less the point's distance to the mean from the point. A list that
      // has shrunk too far is made again for the means as they are.
      const uint32_t from = best_b;
      const float to_mean2 = best;
      double beyond = -INFINITY;
      for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
          if (reach[from] >= kKeptReach * made_reach[from]) break;
          make_list(from);
          best_b = from, best = to_mean2, second = INFINITY;
        }
        for (size_t j = 0; j < reach_count; ++j) {
          const uint32_t b = neighbours[from * reach_count + j];
          const float e = dist(b);
          const bool nearer = e < best || (e == best && b < best_b);
          second = nearer ? best : std::min(second, e);
          best = nearer ? e : best;
          best_b = nearer ? b : best_b;
        }
        beyond = reach[from] - to_mean;
        if (beyond * (1 - 1e-5) > std::sqrt(double(best)) * (1 + 1e-5) + 1e-12) break;
      }
      if (beyond * (1 - 1e-5) > std::sqrt(double(best)) * (1 + 1e-5) + 1e-12) {
        move_to(i, best_b);
        upper[i] = std::sqrt(double(best)) * (1 + 1e-6);
        lower[i] = std::min(std::sqrt(double(second)) * (1 - 1e-6), beyond * (1 - 1e-5));
        continue;
      }
      // Too far from its mean for the list: every mean near the point's projection.
      best_b = owner[i];
      best = dist(best_b), second = INFINITY;
      float limit = INFINITY;  // until a second mean is met, every one may be the second nearest
      auto take = [&](size_t j) {  // without a branch: which mean is nearer is hard to guess
        const uint32_t b = by_key[j];
        const float e = sorted_dist(j);
        const bool other = b != best_b;
        const bool nearer = other && (e < best || (e == best && b < best_b));
        const float runner = other ? std::min(second, e) : second;
        second = nearer ? best : runner;
        best = nearer ? e : best;
        best_b = nearer ? b : best_b;
        limit = second * bound * 1.0001f;
      };
      const float pk = ax * p.c[0] + ay * p.c[1] + az * p.c[2];
      const size_t at =
          size_t(std::lower_bound(sorted_key.begin(), sorted_key.end(), pk) - sorted_key.begin());
      for (size_t j = at; j < k; ++j) {
        const float dk = sorted_key[j] - pk;
        if (dk * dk > limit) break;
        take(j);
      }
      for (size_t j = at; j-- > 0;) {
        const float dk = pk - sorted_key[j];
        if (dk * dk > limit) break;
        take(j);
      }
      move_to(i, best_b);
      upper[i] = std::sqrt(double(best)) * (1 + 1e-6);
      lower[i] = std::sqrt(double(second)) * (1 - 1e-6);
    }
    most_moved = next_moved = 0;
    for (size_t b = 0; b < k; ++b) {
      moved[b] = 0;
      if (sum[4 * b] == 0) continue;  // no point chose it: it stays
      const double w = double(sum[4 * b]) * kFixed;
      const float l = float(double(sum[4 * b + 1]) / w);
      const float a = float(double(sum[4 * b + 2]) / w);
      const float bb = float(double(sum[4 * b + 3]) / w);
      const double dl = double(l) - cl[b], da = double(a) - ca[b], db = double(bb) - cb[b];
      moved[b] = std::sqrt(dl * dl + da * da + db * db) * (1 + 1e-6);
      if (moved[b] > most_moved) {
        next_moved = most_moved, most_moved = moved[b], most_moved_b = uint32_t(b);
      } else {
        next_moved = std::max(next_moved, moved[b]);
      }
      cl[b] = l, ca[b] = a, cb[b] = bb;
    }
  }
}

}  // namespace

bool MakeOwnPalette(const uint8_t* rgba, uint32_t width, uint32_t height, const bool locked[256],
                    uint8_t palette_rgb8[768], std::string* reason) {
  std::memset(palette_rgb8, 0, 768);
  std::vector<int> slots;
  for (int i = 0; i < 256; ++i) {
    if (!locked[i]) slots.push_back(i);
  }
  if (slots.size() < 2) {
    if (reason) *reason = "fewer than two palette indices are unlocked";
    return false;
  }
  const size_t n = size_t{width} * height;
  // The opaque pixels' colours, sorted: coarse bin first, then fine bin, then the exact colour.
  std::vector<uint32_t> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = rgba + 4 * i;
    if (p[3] < kOpaqueAlpha) continue;
    keys.push_back(KeyOf(p));
  }
  SortKeys(&keys);
  // Few colours: the palette is the colours themselves.
  size_t distinct = 0;
  for (size_t i = 0; i < keys.size(); ++i) distinct += i == 0 || keys[i] != keys[i - 1];
  if (distinct <= slots.size()) {
    size_t k = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i > 0 && keys[i] == keys[i - 1]) continue;
      RgbOf(keys[i], palette_rgb8 + 3 * slots[k++]);
    }
    return true;
  }
  // The bins: the mean OKLab of their pixels, weighted by the pixels; the fine bins, and the
  // coarse bins that hold them.
  std::vector<Point> points, coarse;
  for (size_t i = 0; i < keys.size();) {
    size_t j = i;
    double s[3] = {0, 0, 0};
    while (j < keys.size() && keys[j] >> 3 * kFineLow == keys[i] >> 3 * kFineLow) {
      size_t k = j;
      while (k < keys.size() && keys[k] == keys[j]) ++k;
      uint8_t rgb[3];
      RgbOf(keys[j], rgb);
      Vec c = Oklab(rgb);
      c[0] *= kLightWeight;
      for (int a = 0; a < 3; ++a) s[a] += double(k - j) * c[a];
      j = k;
    }
    const double w = double(j - i);
    if (i == 0 || keys[i] >> 3 * kCoarseLow != keys[i - 1] >> 3 * kCoarseLow) {
      coarse.push_back({{0, 0, 0}, 0, uint32_t(coarse.size())});
    }
    points.push_back({{float(s[0] / w), float(s[1] / w), float(s[2] / w)},
                      float(w),
                      uint32_t(coarse.size() - 1)});
    i = j;
  }
  {
    std::vector<double> s(3 * coarse.size(), 0.0);
    for (const Point& p : points) {
      for (int a = 0; a < 3; ++a) s[3 * p.id + a] += double(p.w) * p.c[a];
      coarse[p.id].w += p.w;
    }
    for (Point& q : coarse) {
      for (int a = 0; a < 3; ++a) q.c[a] = float(s[3 * q.id + a] / q.w);
    }
  }
  // Boxes, split until there is one for each unlocked index.
  const Sums total = SumsOf(points, 0, uint32_t(points.size()));
  std::vector<Box> boxes{{0, uint32_t(points.size()), total, total.Error()}};
  std::vector<bool> whole;  // boxes that cannot be split
  std::vector<uint8_t> bucket(points.size());
  std::vector<Point> spare(points.size());
  while (boxes.size() < slots.size()) {
    whole.resize(boxes.size(), false);
    size_t worst = boxes.size();
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (!whole[b] && boxes[b].Error > 0 &&
          (worst == boxes.size() || boxes[b].Error > boxes[worst].Error)) {
        worst = b;
      }
    }
    if (worst == boxes.size()) break;
    Box left, right;
    if (!Split(&points, boxes[worst], &left, &right, &bucket, &spare)) {
      whole[worst] = true;
      continue;
    }
    boxes[worst] = left;
    boxes.push_back(right);
  }
  const size_t k = boxes.size();
  Means means;
  std::vector<float>& cl = means.L;
  std::vector<float>& ca = means.A;
  std::vector<float>& cb = means.B;
  cl.resize(k), ca.resize(k), cb.resize(k);
  std::vector<uint32_t> owner(points.size());
  for (size_t b = 0; b < k; ++b) {
    const Sums& s = boxes[b].Total;
    cl[b] = float(s.S[0] / s.W), ca[b] = float(s.S[1] / s.W), cb[b] = float(s.S[2] / s.W);
    for (uint32_t i = boxes[b].First; i < boxes[b].First + boxes[b].Count; ++i) {
      owner[i] = uint32_t(b);
    }
  }
  // k-means first over the coarse bins (each starting from the box of one of its fine bins),
  // then over the fine ones: a fine bin starts with its coarse bin's mean and bounds, widened by
  // how far apart the two lie.
  std::vector<double> upper(points.size(), 0.0), lower(points.size(), 0.0);
  if (kCoarseRounds > 0) {
    std::vector<uint32_t> coarse_owner(coarse.size());
    for (size_t i = 0; i < points.size(); ++i) coarse_owner[points[i].id] = owner[i];
    std::vector<double> coarse_upper(coarse.size(), 0.0), coarse_lower(coarse.size(), 0.0);
    Refine(coarse, kCoarseRounds, &coarse_owner, &coarse_upper, &coarse_lower, &means);
    for (size_t i = 0; i < points.size(); ++i) {
      const Point& q = coarse[points[i].id];
      const double apart = std::sqrt(double(Distance2(points[i].c, q.c))) * (1 + 1e-6) + 1e-12;
      owner[i] = coarse_owner[q.id];
      upper[i] = coarse_upper[q.id] + apart;
      lower[i] = coarse_lower[q.id] - apart;
    }
  }
  Refine(points, kRefineRounds, &owner, &upper, &lower, &means);
  // To sRGB, darkest first, into the unlocked indices from 0 on.
  std::vector<std::array<uint8_t, 3>> colours(k);
  for (size_t b = 0; b < k; ++b) {
    const Vec lin = OklabToLinear({cl[b] / kLightWeight, ca[b], cb[b]});
    colours[b] = {LinearToSrgb8(lin[0]), LinearToSrgb8(lin[1]), LinearToSrgb8(lin[2])};
  }
  std::vector<size_t> order(k);
  for (size_t b = 0; b < k; ++b) order[b] = b;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    if (cl[x] != cl[y]) return cl[x] < cl[y];
    return colours[x] < colours[y] || (colours[x] == colours[y] && x < y);
  });
  for (size_t b = 0; b < k; ++b) {
    std::memcpy(palette_rgb8 + 3 * slots[b], colours[order[b]].data(), 3);
  }
  return true;
}

}  // namespace encoding
