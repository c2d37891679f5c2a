// SPDX-License-Identifier: GPL-3.0-or-later
// Fresh loads through the viewer's loader, and the reasons of failed loads from the file's bytes.
#include "toolkit/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "decoding/run_length.h"
#include "machine/files.h"
#include "paths/paths.h"
#include "pc/dos_files.h"
#include "toolkit/cli.h"

namespace toolkit {

namespace {

constexpr uint32_t kScreenBytes = 64000;
constexpr uint32_t kMaxRawPixels = 65535;
constexpr uint32_t kMaxTabBytes = 1024;
// WhyRaw takes width and height from the first four bytes; the palette begins after all five.
constexpr uint32_t kGrfHeader = 5;
constexpr uint32_t kObrHeader = 4;
constexpr uint32_t kPaletteBytes = 768;

// As the loader forms it: the directory, a separator and the name.
std::string PathIn(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

// The caller makes sure that at + 1 is inside the buffer.
uint16_t BigEndian(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

// Called once a load or read has failed: it opens the file again to learn the system's reason from
// errno. When this open succeeds, the reason given is the kind of file.
std::string OpenFailure(const Input& input) {
  const std::string host = pc::ResolvePath(PathIn(input.Directory, input.Name));
  // O_NONBLOCK keeps the open from waiting for a writer when the name belongs to a FIFO.
  const int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  close(fd);
  return "cannot be opened: not a regular file";
}

// Gives the first reason that applies, so the order of the tests matters: each one relies on those
// before it. `head` must hold the first four bytes of any file that long, while `length` is the
// size of the whole file.
std::string WhyRaw(uint8_t kind, uint16_t tile_width, const std::vector<uint8_t>& head,
                   uint32_t length) {
  switch (kind) {
    case decoding::kKindScr:
      if (length < kScreenBytes) {
        return GroupedNumber(length) + " bytes, fewer than the 64,000 of a 320 x 200 screen";
      }
      break;
    case decoding::kKindGrf:
    case decoding::kKindObr: {
      const bool grf = kind == decoding::kKindGrf;
      const uint32_t header = grf ? kGrfHeader : kObrHeader;
      // Must precede the BigEndian reads, which do not check their bounds.
      if (length < header) return "the header is cut short";
      if (grf && length < header + kPaletteBytes) return "the palette is cut short";
      // A GRF with the bytes 01 3F stores 319 and is 320 wide; an OBR stores 320 itself as 01 40.
      const uint16_t add = grf ? 1 : 0;  // GRF stores size - 1 (65535 wraps to 0)
      const uint32_t width = static_cast<uint16_t>(BigEndian(head, 0) + add);
      const uint32_t height = static_cast<uint16_t>(BigEndian(head, 2) + add);
      const uint64_t pixels = uint64_t{width} * height;
      if (pixels > kMaxRawPixels) {
        return std::to_string(width) + " x " + std::to_string(height) +
               " is more than the 65,535 pixels a picture may have";
      }
      // For a GRF the pixels start at 5 + 768 = 773, so a 320 x 200 picture needs 64,773 bytes,
      // and a file of 60,773 is reported as 60,000 of 64,000. The header and palette tests above
      // guarantee length >= start, so the subtraction cannot wrap.
      const uint64_t start = header + (grf ? kPaletteBytes : 0);
      if (length < start + pixels) {
        return "the pixels are cut short: " + GroupedNumber(length - start) + " of " +
               GroupedNumber(pixels) + " bytes";
      }
      break;
    }
    case decoding::kKindDat: {
      // Guards the division and the remainder below against a zero divisor.
      if (tile_width == 0) return "no tile width";
      if (length / tile_width > 65535) return "more than 65,535 rows of the tile width";
      if (length % tile_width != 0) {
        return "its length " + GroupedNumber(length) + " is not a multiple of the tile width " +
               std::to_string(tile_width);
      }
      if (length > decoding::kPixelPoolSize) return "larger than the 1 MiB pixel pool";
      break;
    }
    case decoding::kKindSpk:
      return "it decodes to more pixels than the 1 MiB pixel pool holds";
    default:
      break;
  }
  return "does not load";
}

}  // namespace

// A TAB offset is a 16-bit number, at most 65,535, and ScanPckRecord goes no further than the
// budget past it. This many bytes therefore cover any record, without reading the rest of a huge
// file.
uint32_t ScanLimit() {
  return 65536 + decoding::kRunLengthBudget;
}

// F500: every load starts from the state of the viewer's first load.
uint16_t LoadFresh(const Input& input, uint16_t selector) {
  machine::StartFiles();
  decoding::StartDecoding();
  decoding::SetBaseDirectory(input.Directory);
  return decoding::LoadImage(input.Name, selector);
}

const char* KindName(uint8_t kind) {
  switch (kind) {
    case decoding::kKindSpk:
      return "SPK";
    case decoding::kKindPck:
      return "PCK";
    case decoding::kKindScr:
      return "SCR";
    case decoding::kKindGrf:
      return "GRF";
    case decoding::kKindDat:
      return "DAT";
    case decoding::kKindObr:
      return "OBR";
    default:
      return "none";
  }
}

// The kind comes from the name as given, while LoaderName is the name after the loader's rules, so
// the two can disagree for a long name. TileWidth is 0 for every kind but DAT.
NameFacts FactsOfName(const std::string& name) {
  const decoding::NameRule rule = decoding::ApplyNameRules(name, decoding::kAllSprites);
  NameFacts facts;
  facts.LoaderName = rule.Name;
  facts.Kind = decoding::KindOfName(name);
  facts.TileWidth = facts.Kind == decoding::kKindDat ? rule.Width : 0;
  facts.TooLong = name.size() > 12;
  return facts;
}

// Reads at most `limit` bytes, but *length is the size of the whole file, so callers can judge the
// size from a small read. A short read still returns true: bytes->size() tells how much really
// arrived. On false, *length and *bytes are left as they were.
bool ReadFileBytes(const Input& input, const std::string& loader_name, uint32_t limit,
                   std::vector<uint8_t>* bytes, uint32_t* length) {
  machine::DiscardIoResult();
  machine::ByteFile file;
  if (!machine::OpenForReading(file, PathIn(input.Directory, loader_name))) {
    machine::DiscardIoResult();
    return false;
  }
  *length = machine::Length(file);
  const uint32_t wanted = *length < limit ? *length : limit;
  bytes->assign(wanted, 0);
  const uint32_t got = wanted == 0 ? 0 : machine::ReadBytes(file, bytes->data(), wanted);
  bytes->resize(got);
  machine::CloseQuietly(file);
  return true;
}

// Cuts at the first dot: "A.B.PCK" gives "A.TAB". Without a dot the whole name is kept and ".TAB"
// is added.
std::string TabNameOf(const std::string& loader_name) {
  return loader_name.substr(0, loader_name.find('.')) + ".TAB";
}

std::string TabNameAsFound(const Input& input, const std::string& tab_name) {
  return paths::NameOf(pc::ResolvePath(PathIn(input.Directory, tab_name)));
}

// Walks one record without storing pixels. After one leading byte come runs of 0xFE, a count and
// pixel bytes up to the next 0xFE or 0xFF; an 0xFF read as a code ends the record. Why is set when
// the scan fails, and End is where it stopped.
PckRecord ScanPckRecord(const std::vector<uint8_t>& bytes, uint32_t offset) {
  PckRecord r;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  if (offset >= size) {
    r.End = offset;
    r.Why = "its offset " + GroupedNumber(offset) + " lies past the end of the file (" +
            GroupedNumber(size) + " bytes)";
    return r;
  }
  // Past the budget the decoder goes on as at the end of the file.
  const uint32_t length =
      size - offset > decoding::kRunLengthBudget ? offset + decoding::kRunLengthBudget : size;
  uint32_t pos = offset;
  ++pos;  // the top offset
  auto fail = [&](const char* why) {
    r.End = pos;
    r.Why = why;
    return r;
  };
  // Running out of data between runs is no failure: the record still loads, only without HasEnd.
  while (pos < length) {
    uint8_t b = bytes[pos++];
    if (b == 0xFF) {
      r.HasEnd = true;
      break;
    }
    if (b != 0xFE) {
      ++r.Undefined;
      continue;
    }
    if (pos >= length) return fail("the record is cut short after a run code (no count)");
    const uint8_t n = bytes[pos++];
    // The count stands for n - 1 pixels ahead of the bytes that follow; a count of 0 adds none,
    // the same as 1.
    uint32_t c = n >= 1 ? n - 1u : 0u;
    bool cut_short = false;
    while (true) {
      // Can only be true for the first byte after the count, since the test at the foot of the
      // loop leaves before a later one could run out.
      if (pos >= length) return fail("the record is cut short inside a run");
      b = bytes[pos++];
      // The closing 0xFF is counted as a pixel, the closing 0xFE is not. After a count of 3, the
      // bytes 11 12 make 2 + 2 = 4 when FE follows and 5 when FF does.
      if (b != 0xFE) ++c;
      if (b == 0xFE || b == 0xFF) {
        // Steps back so that the outer loop reads this byte again as a code.
        --pos;
        break;
      }
      if (pos >= length) {
        cut_short = true;
        break;
      }
    }
    r.Pixels += c;
    // The total must leave 256 bytes of the pool free. The sum is made in 64 bits so that it
    // cannot wrap.
    if (uint64_t{r.Pixels} + 256 > decoding::kPixelPoolSize) {
      return fail("the record decodes to more pixels than the 1 MiB pixel pool holds");
    }
    if (cut_short) break;
  }
  r.End = pos;
  r.Loads = true;
  return r;
}

// Walks 16-bit little-endian codes and notes irregularities instead of failing. `bytes` may be
// only the beginning of the file; `file_length` is its full size.
SpkScan ScanSpk(const std::vector<uint8_t>& bytes, uint32_t file_length) {
  SpkScan s;
  const size_t length = std::min<size_t>(bytes.size(), decoding::kRunLengthBudget);
  size_t pos = 0;
  auto word = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
  while (pos < length) {
    if (length - pos < 2) {
      s.StrayByte = true;
      pos = length;
      break;
    }
    const uint16_t code = word(pos);
    pos += 2;
    if (code == 0xFFFD) {
      s.HasEndCode = true;
      break;
    }
    if (code != 0xFFFF && code != 0xFFFE) {
      // The position is already past the word, hence the - 2. The post-increment makes the test
      // true only for the first undefined code.
      if (s.Undefined++ == 0) s.FirstUndefined = static_cast<uint32_t>(pos - 2);
      continue;
    }
    if (length - pos < 2) {
      s.RunCut = true;
      pos = length;
      break;
    }
    // The count is in pairs of pixels, up to 2 x 65,535 = 131,070, which needs more than 16 bits.
    const uint32_t n = 2u * word(pos);
    pos += 2;
    // Only 0xFFFE carries its pixels in the file; 0xFFFF adds n without reading any. With a count
    // of 4 and 5 bytes left, n is 8, so the run is cut and 5 pixels are counted.
    if (code == 0xFFFE && length - pos < n) {
      s.RunCut = true;
      s.Pixels += length - pos;
      pos = length;
      break;
    }
    s.Pixels += n;
    if (code == 0xFFFE) pos += n;
  }
  // Measured against the whole file, so bytes beyond the part scanned count too. An end code at
  // offset 10 of a 20-byte file leaves pos at 12 and 8 bytes after it.
  s.AfterEndCode = s.HasEndCode ? static_cast<uint32_t>(file_length - pos) : 0;
  return s;
}

// Meant for a load that has already failed: it looks for the reason and does not test whether the
// file would load. The tests run from the name to the contents, and a PCK goes on to its TAB
// companion and last sprite.
std::string WhyLoadFails(const Input& input) {
  const NameFacts facts = FactsOfName(input.Name);
  // A file that is not there at all, whatever its name.
  struct stat st;
  if (input.Name.empty() ||
      stat(pc::ResolvePath(PathIn(input.Directory, input.Name)).c_str(), &st) != 0) {
    return OpenFailure(input);
  }
  if (facts.TooLong) {
    return "the name is longer than 12 characters: the viewer cuts it to \"" + facts.LoaderName +
           "\" and does not find the file";
  }
  if (facts.Kind == decoding::kKindNone) {
    return "not a graphics file name (none of DAT, SPK, PCK, OBR, GRF, SCR in it)";
  }
  std::vector<uint8_t> head;
  uint32_t length = 0;
  // Sixteen bytes are enough, since WhyRaw reads only the size fields at the front and takes the
  // rest from the length.
  if (!ReadFileBytes(input, facts.LoaderName, 16, &head, &length)) return OpenFailure(input);
  if (facts.Kind != decoding::kKindPck) return WhyRaw(facts.Kind, facts.TileWidth, head, length);

  const std::string tab = TabNameOf(facts.LoaderName);
  std::vector<uint8_t> tab_bytes;
  uint32_t tab_length = 0;
  const Input tab_input{input.Given, input.Directory, tab, input.CatalogueIndex, {}};
  if (!ReadFileBytes(tab_input, tab, kMaxTabBytes + 1, &tab_bytes, &tab_length)) {
    return "its TAB companion " + tab + " is missing or cannot be opened";
  }
  if (tab_length == 0) return "its TAB companion " + tab + " is empty";
  if (tab_length > kMaxTabBytes) {
    return "its TAB companion " + tab + " has " + GroupedNumber(tab_length) +
           " bytes, more than 1,024";
  }
  if (tab_length == 1) return "its TAB companion " + tab + " holds no whole entry";
  // The TAB was read: the load of all sprites fails when its last sprite fails.
  const uint16_t entries = static_cast<uint16_t>(tab_length / 2);
  // Indexes start at 0 and an odd last byte is ignored: a TAB of 7 bytes has 3 entries, so the
  // last is 2. More entries than kMaxSprites are cut to that limit.
  const uint16_t last = entries > decoding::kMaxSprites ? decoding::kMaxSprites - 1 : entries - 1;
  return "its last sprite (" + std::to_string(last) +
         ") does not load: " + WhySpriteFails(input, last);
}

std::string WhySpriteFails(const Input& input, uint16_t index) {
  const NameFacts facts = FactsOfName(input.Name);
  std::vector<uint8_t> tab_bytes, bytes;
  uint32_t tab_length = 0, length = 0;
  const std::string tab = TabNameOf(facts.LoaderName);
  const Input tab_input{input.Given, input.Directory, tab, input.CatalogueIndex, {}};
  // Both bytes of the entry must be there: sprite 3 uses bytes 6 and 7, so the TAB needs at least
  // 8.
  if (!ReadFileBytes(tab_input, tab, kMaxTabBytes, &tab_bytes, &tab_length) ||
      size_t{index} * 2 + 1 >= tab_bytes.size()) {
    return "it has no TAB entry";
  }
  if (!ReadFileBytes(input, facts.LoaderName, ScanLimit(), &bytes, &length)) {
    return OpenFailure(input);
  }
  // Low byte first, so the offset stays within the 65,535 that ScanLimit allows for.
  const uint32_t offset = tab_bytes[2 * index] | (tab_bytes[2 * index + 1] << 8);
  const PckRecord record = ScanPckRecord(bytes, offset);
  // When the scan finds nothing wrong with the record itself, only the general reason is left to
  // give.
  return record.Loads ? "does not load" : record.Why;
}

}  // namespace toolkit
