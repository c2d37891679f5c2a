// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 as FIPS 180-4 defines it: 64-byte blocks, big-endian words, the message padded with
// 0x80, zeros and its length in bits; the blocks compressed in portable code or, where the
// processor has them, with its SHA instructions.
#include "toolkit/sha256.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
// Set only for x86-64 builds with GCC-style extensions. Without it the instruction path and its
// detection are not compiled, Sha256HasInstructions answers false, and each block goes through
// CompressPortable.
#define DOSGFX_SHA_INSTRUCTIONS 1
#endif

namespace toolkit {

namespace {

// One constant per round, so the order matters. The portable loop reads entry t, the instruction
// path loads four at a time from 4 * g, ending with entries 60 to 63.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31, because a shift by 32 would be undefined; the callers here use 2 to
// 25.
inline uint32_t Rotr(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// Built byte by byte, so neither the alignment of p nor the byte order of the host matters. Each
// byte is widened first, because a shift by 24 could overflow a signed int.
inline uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = Be32(blocks + 4 * t);
    // Each later word depends on four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14].
    // The sums wrap modulo 2^32, as the algorithm requires.
    for (int t = 16; t < 64; ++t) {
      const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      const uint32_t t1 =
          h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The variables move down one place from h upwards, so each is copied before it is
      // overwritten. t1 and t2 are computed beforehand because they need the old values.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#ifdef DOSGFX_SHA_INSTRUCTIONS
// The same rounds with the SHA extensions: the state lives as the halves ABEF and CDGH, each
// sha256rnds2 does two rounds, and sha256msg1/msg2 extend the message schedule four words at a
// time.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressInstructions(uint32_t state[8],
                                                                      const uint8_t* blocks,
                                                                      size_t count) {
  // Reverses the bytes within each 32-bit lane, the vector counterpart of Be32.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // Register names list the lanes from highest to lowest. state[0..3] loads as d c b a, and these
  // shuffles regroup the two loads into the halves that sha256rnds2 expects.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abef_before = abef, cdgh_before = cdgh;
    __m128i w[16];
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)),
                                byte_swap);
      } else {
        // w[g] holds schedule words 4g to 4g + 3. msg1 supplies the terms from 16 and 15 words
        // back, the alignr the words 7 back, and msg2 the terms from 2 back, including those that
        // depend on words made in this same step.
        w[g] = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w[g - 4], w[g - 3]),
                                                  _mm_alignr_epi8(w[g - 1], w[g - 2], 4)),
                                    w[g - 1]);
      }
      __m128i k =
          _mm_add_epi32(w[g], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g])));
      // The result is the new ABEF, while the old ABEF serves as the new CDGH, so the two
      // variables swap roles here. The second call swaps them back, and after four rounds the
      // names are right again.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      // sha256rnds2 reads only the low two lanes of k, so the upper two sums are moved down for
      // the next two rounds.
      k = _mm_shuffle_epi32(k, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  // Undoes the regrouping done before the loop, so that state_ keeps the plain a to h order that
  // CompressPortable and HexDigest use.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

bool DetectInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // Read before the next query, which overwrites c.
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
}
#endif

}  // namespace

bool Sha256HasInstructions() {
#ifdef DOSGFX_SHA_INSTRUCTIONS
  // The processor is queried on the first call only; later calls reuse the answer.
  static const bool has = DetectInstructions();
  return has;
#else
  return false;
#endif
}

Sha256::Sha256(Sha256Engine engine)
    : instructions_(engine == Sha256Engine::kBest && Sha256HasInstructions()) {
  std::memcpy(state_, kStart, sizeof state_);
}

void Sha256::Compress(const uint8_t* blocks, size_t count) {
  if (count == 0) return;
#ifdef DOSGFX_SHA_INSTRUCTIONS
  if (instructions_) {
    CompressInstructions(state_, blocks, count);
    return;
  }
#endif
  CompressPortable(state_, blocks, count);
}

// Between calls used_ stays below 64, since a full block is compressed at once. Adding 100 bytes
// compresses one block and keeps 36; adding 50 more takes 28 to fill that block and keeps 22.
void Sha256::Add(const void* data, size_t size) {
  if (size == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (used_ > 0) {
    const size_t take = size < 64 - used_ ? size : 64 - used_;
    std::memcpy(block_ + used_, p, take);
    used_ += take;
    p += take;
    size -= take;
    if (used_ < 64) return;
    Compress(block_, 1);
    used_ = 0;
  }
  // Whole blocks are compressed straight from the caller's buffer, without a copy through block_.
  Compress(p, size / 64);
  p += size / 64 * 64;
  size %= 64;
  if (size > 0) std::memcpy(block_, p, size);
  used_ = size;
}

std::string Sha256::HexDigest() {
  const uint64_t bits = length_ * 8;
  block_[used_++] = 0x80;
  // The length needs the last 8 bytes of a block. A 55-byte message with its 0x80 fills exactly 56
  // and fits in one block; with 56 bytes used_ becomes 57, so the padding runs into a second
  // block.
  if (used_ > 56) {
    std::memset(block_ + used_, 0, 64 - used_);
    Compress(block_, 1);
    used_ = 0;
  }
  std::memset(block_ + used_, 0, 56 - used_);
  for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Compress(block_, 1);
  used_ = 0;
  static const char kHex[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (int i = 0; i < 8; ++i) {
    for (int nibble = 0; nibble < 8; ++nibble) {
      // The highest four bits come first: a word 0x6a09e667 is written as "6a09e667".
      hex[8 * i + nibble] = kHex[(state_[i] >> (28 - 4 * nibble)) & 15];
    }
  }
  return hex;
}

std::string Sha256Hex(const void* data, size_t size, Sha256Engine engine) {
  Sha256 hash(engine);
  hash.Add(data, size);
  return hash.HexDigest();
}

// Upper-case digits are refused, so an accepted text can be compared directly with what HexDigest
// returns.
bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace toolkit
