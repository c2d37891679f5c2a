// SPDX-License-Identifier: GPL-3.0-or-later
// Loads through the viewer's own loader, each from the state in which the viewer makes its first
// load (file services and image store started afresh), and the plain-English reason when a load
// fails, worked out from the file's bytes by the same rules the decoders follow.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/inputs.h"

namespace toolkit {

// Starts the file services and the image store afresh, sets BaseDirectory to the input's
// directory and loads its name with `selector`. The result of LoadImage.
uint16_t LoadFresh(const Input& input, uint16_t selector);

// "SPK", "PCK", "SCR", "GRF", "DAT", "OBR"; "none" for 0.
const char* KindName(uint8_t kind);

// What the loader makes of the input's name.
struct NameFacts {
  std::string LoaderName;  // cut to 12 characters and upper-cased
  uint8_t Kind;            // 0: none of the six extensions
  uint16_t TileWidth;      // DAT: the tile width; otherwise 0
  bool TooLong;            // the name has more than 12 characters
};
NameFacts FactsOfName(const std::string& name);

// The file's bytes as the loader would open it (the name resolved as the file services do),
// up to `limit` bytes; false when it cannot be opened. *length is the whole file's length.
bool ReadFileBytes(const Input& input, const std::string& loader_name, uint32_t limit,
                   std::vector<uint8_t>* bytes, uint32_t* length);

// The TAB companion's name as the loader forms it, and as it is found in the directory (the
// formed name when nothing matches).
std::string TabNameOf(const std::string& loader_name);
std::string TabNameAsFound(const Input& input, const std::string& tab_name);

// Why a load of all sprites of the input fails (call after such a load failed).
std::string WhyLoadFails(const Input& input);
// Why the single-sprite load of TAB entry `index` of a PCK file fails.
std::string WhySpriteFails(const Input& input, uint16_t index);

// The most bytes of a file that the scans below need: records start within the first 64 KiB, and
// one load reads at most the run-length budget of the decoders (F102).
uint32_t ScanLimit();

// A PCK record followed by the decoder's rules from `offset`, within the run-length budget of one
// load.
struct PckRecord {
  bool Loads = false;      // the decoder succeeds on it
  bool HasEnd = false;     // it ends with its 0xFF (not with the end of the file)
  uint32_t End = 0;        // the offset after its last byte
  uint32_t Pixels = 0;     // pixels produced
  uint32_t Undefined = 0;  // undefined codes skipped
  std::string Why;         // why it fails
};
PckRecord ScanPckRecord(const std::vector<uint8_t>& bytes, uint32_t offset);

// An SPK picture followed by the decoder's rules, within the run-length budget of one load;
// `length` is the whole file's (bytes may hold only its first ScanLimit()).
struct SpkScan {
  uint64_t Pixels = 0;
  bool HasEndCode = false;
  uint32_t AfterEndCode = 0;  // bytes that follow the end code
  bool RunCut = false;        // a run (or its count) cut by the end of the file
  bool StrayByte = false;     // a single byte left where a code word should start
  uint32_t Undefined = 0;     // undefined code words, skipped
  uint32_t FirstUndefined = 0;
};
SpkScan ScanSpk(const std::vector<uint8_t>& bytes, uint32_t length);

}  // namespace toolkit
