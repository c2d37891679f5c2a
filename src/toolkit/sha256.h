// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 of bytes, for the sidecar's record of the pictures and game files that export and
// import read and write: an added PNG, an edited one and one left as exported are told apart by
// their digests alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace toolkit {

// How the blocks are compressed: with the processor's SHA instructions where it has them (x86-64
// with the SHA extensions), else in portable code. Both give the same digests; tests ask for each.
enum class Sha256Engine : uint8_t { kBest, kPortable };

class Sha256 {
 public:
  explicit Sha256(Sha256Engine engine = Sha256Engine::kBest);
  // Adds `size` bytes to the message.
  void Add(const void* data, size_t size);
  // The digest of everything added, as 64 lower-case hex digits. The object is spent afterwards.
  std::string HexDigest();

 private:
  void Compress(const uint8_t* blocks, size_t count);

  uint32_t state_[8];
  uint64_t length_ = 0;  // bytes added
  uint8_t block_[64];
  size_t used_ = 0;  // bytes of block_ in hand
  bool instructions_ = false;
};

// The digest of one buffer as 64 lower-case hex digits.
std::string Sha256Hex(const void* data, size_t size, Sha256Engine engine = Sha256Engine::kBest);

// Whether this processor has the SHA instructions that kBest then uses.
bool Sha256HasInstructions();

// True when `text` is 64 lower-case hex digits.
bool IsSha256Hex(const std::string& text);

}  // namespace toolkit
