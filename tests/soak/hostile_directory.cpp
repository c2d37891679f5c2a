// SPDX-License-Identifier: GPL-3.0-or-later
// The hostile directory of the soak run. Every file is written here from the rules of the formats
// (sizes, headers, run codes), made wrong on purpose in one way each, plus random bytes.
#include "hostile_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoding/image_store.h"

namespace soak {

namespace {

using Bytes = std::vector<uint8_t>;

class Writer {
 public:
  Writer(const std::string& dir, std::mt19937& rng, HostileSummary& summary)
      : dir_(dir), rng_(rng), summary_(summary) {}

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void File(const std::string& name, const Bytes& bytes) {
    Raw(name, bytes);
    ++summary_.Files;
  }
  void Companion(const std::string& name, const Bytes& bytes) {
    Raw(name, bytes);
    ++summary_.Companions;
  }

  // A symbolic link NAME -> TARGET; the run stops when it cannot be made, since the summary
  // counts it.
  void Link(const char* target, const std::string& name) {
    if (symlink(target, Path(name).c_str()) != 0) {
      std::perror(Path(name).c_str());
      std::exit(2);
    }
  }

  // A sparse file of `size` zero bytes.
  void Zeros(const std::string& name, off_t size) {
    Raw(name, {});
    if (truncate(Path(name).c_str(), size) != 0) {
      std::perror(Path(name).c_str());
      std::exit(2);
    }
    ++summary_.Files;
  }

  Bytes Random(size_t size) {
    Bytes b(size);
    for (auto& x : b) x = static_cast<uint8_t>(rng_());
    return b;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : rng_() % n; }

 private:
  void Raw(const std::string& name, const Bytes& bytes) {
    FILE* f = std::fopen(Path(name).c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::perror(Path(name).c_str());
      std::exit(2);
    }
    std::fclose(f);
  }

  std::string dir_;
  std::mt19937& rng_;
  HostileSummary& summary_;
};

void Le16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
Bytes Filled(size_t n, uint8_t v) {
  return Bytes(n, v);
}
// Grows first, then copies: GCC 12 at -O3 misreads an insert that reallocates as an overflow.
void Append(Bytes& b, const Bytes& more) {
  const size_t at = b.size();
  b.resize(at + more.size());
  std::copy(more.begin(), more.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string Numbered(const char* stem, int i, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof(name), "%s%03d.%s", stem, i, ext);
  return name;
}

// An SPK item: a code word and, for the two runs, a count (and for a literal run its bytes, or
// fewer when `cut` is set).
void SpkRun(Writer& w, Bytes& b, uint16_t code, uint16_t count, bool cut = false) {
  Le16(b, code);
  Le16(b, count);
  if (code == 0xFFFE) {
    size_t n = 2u * count;
    if (cut) n = w.Below(n + 1);
    Append(b, w.Random(n));
  }
}

void BuildDat(Writer& w) {
  constexpr uint32_t kPool = decoding::kPixelPoolSize;
  // Sizes around the tile width and around the pool.
  const uint32_t sizes[] = {0,     1,          31,    32,         33,        4096,     4100,
                            64000, kPool - 32, kPool, kPool + 32, kPool + 1, 2 * kPool};
  int i = 0;
  for (uint32_t size : sizes) w.File(Numbered("DSZ", i++, "DAT"), w.Random(size));
  // The special names, each with a length that is wrong for its tile width or past the pool.
  w.File("DETBLOB.DAT", w.Random(kPool + 16));   // width 16, one row past the pool
  w.File("INTERWIN.DAT", w.Random(160 * 6554));  // width 160, past the pool
  w.File("SPICONS.DAT", w.Random(32 * 7 + 5));   // not a multiple of 32
  w.File("MEDIBITS.DAT", w.Random(kPool));       // exactly the pool
  w.File("TEXTURE.DAT", w.Random(32 * 300));     // taller than the screen: scrolls
  // Names that are SPK-coded: runs that run past the pool, past the file, undefined codes.
  const char* spk_named[] = {"DETBORD.DAT",  "DETBORD2.DAT", "ICONS.DAT",
                             "MEDIBORD.DAT", "SCANBORD.DAT", "UNIBORD.DAT"};
  for (int n = 0; n < 6; ++n) {
    Bytes b;
    if (n == 0) {
      for (int k = 0; k < 20; ++k) SpkRun(w, b, 0xFFFF, 0xFFFF);  // 2.6 M transparent pixels
    } else if (n == 1) {
      SpkRun(w, b, 0xFFFE, 0xFFFF, true);  // a literal run cut short
    } else if (n == 2) {
      for (int k = 0; k < 9; ++k) SpkRun(w, b, 0xFFFE, 0xFFFF);  // 1.2 M literal pixels
    } else {
      b = w.Random(1000 + w.Below(60000));
    }
    w.File(spk_named[n], b);
  }
  // Random DAT files: most not a multiple of 32, a few are.
  for (int k = 0; k < 50; ++k) {
    size_t size = w.Below(70000);
    if (k % 5 == 0) size -= size % 32;
    w.File(Numbered("DRN", k, "DAT"), w.Random(size));
  }
  // A directory named like a DAT file is not a file.
  mkdir(w.Path("DIR.DAT").c_str(), 0755);
}

void BuildSpk(Writer& w) {
  // Runs of every count, alone and in sequence.
  const uint16_t counts[] = {0, 1, 2, 159, 160, 161, 32000, 32767, 32768, 65534, 65535};
  int i = 0;
  for (uint16_t c : counts) {
    for (uint16_t code : {uint16_t{0xFFFF}, uint16_t{0xFFFE}}) {
      Bytes b;
      SpkRun(w, b, code, c);
      Le16(b, 0xFFFD);
      w.File(Numbered("SRC", i++, "SPK"), b);
    }
  }
  {  // Transparent runs past the pool, then literal ones.
    Bytes b;
    for (int k = 0; k < 10; ++k) SpkRun(w, b, 0xFFFF, 0xFFFF);
    SpkRun(w, b, 0xFFFE, 1000);
    w.File("SPOOL.SPK", b);
  }
  {  // Undefined codes between runs, an odd trailing byte, no end code.
    Bytes b;
    for (int k = 0; k < 500; ++k) {
      Le16(b, static_cast<uint16_t>(w.Below(0xFFFD)));
      SpkRun(w, b, 0xFFFE, static_cast<uint16_t>(w.Below(200)));
    }
    b.push_back(0xFF);
    w.File("SCODES.SPK", b);
  }
  {  // A count word that the file cuts off.
    Bytes b;
    Le16(b, 0xFFFF);
    b.push_back(0x10);
    w.File("SCUT.SPK", b);
  }
  // Random items and random bytes.
  for (int k = 0; k < 40; ++k) {
    Bytes b;
    if (k % 2 == 0) {
      const int items = static_cast<int>(w.Below(40));
      for (int n = 0; n < items; ++n) {
        const uint16_t codes[] = {0xFFFF, 0xFFFE, 0xFFFD, static_cast<uint16_t>(w.Below(65536))};
        // One draw per statement: the order of a call's arguments differs between compilers, and
        // a seed must give the same files from every build.
        const uint16_t code = codes[w.Below(4)];
        const auto count = static_cast<uint16_t>(w.Below(65536));
        SpkRun(w, b, code, count, true);
      }
    } else {
      b = w.Random(w.Below(5000));
    }
    w.File(Numbered("SRN", k, "SPK"), b);
  }
  // The SCR name that is SPK-coded.
  Bytes tac;
  for (int k = 0; k < 3; ++k) SpkRun(w, tac, 0xFFFE, 32000);
  w.File("TAC01.SCR", tac);
}

Bytes Tab(const std::vector<uint16_t>& offsets) {
  Bytes b;
  for (uint16_t o : offsets) Le16(b, o);
  return b;
}

// A PCK record: top offset, runs of random counts and literals, and the end byte (or not).
Bytes PckRecord(Writer& w, int runs, bool end) {
  Bytes b{static_cast<uint8_t>(w.Below(256))};
  for (int r = 0; r < runs; ++r) {
    b.push_back(0xFE);
    b.push_back(static_cast<uint8_t>(w.Below(256)));
    const size_t literals = w.Below(40);
    for (size_t k = 0; k < literals; ++k) b.push_back(static_cast<uint8_t>(w.Below(254)));
  }
  if (end) b.push_back(0xFF);
  return b;
}

void BuildPck(Writer& w) {
  // TABs of the sizes at the limits, over a file of well-formed records.
  const size_t tab_sizes[] = {0, 1, 2, 3, 1023, 1024, 1025, 4096};
  int i = 0;
  for (size_t size : tab_sizes) {
    Bytes pck;
    std::vector<uint16_t> offsets;
    while (pck.size() < 60000 && offsets.size() < 600) {
      offsets.push_back(static_cast<uint16_t>(pck.size()));
      Append(pck, PckRecord(w, static_cast<int>(w.Below(6)), true));
    }
    Bytes tab = Tab(offsets);
    tab.resize(size, 0);
    const std::string stem = "PTS" + std::to_string(i++);
    w.File(stem + ".PCK", pck);
    w.Companion(stem + ".TAB", tab);
  }
  {  // 512 sprites listed: more than the sprite directory's 256 entries.
    Bytes pck;
    std::vector<uint16_t> offsets;
    for (int k = 0; k < 512; ++k) {
      offsets.push_back(static_cast<uint16_t>(pck.size()));
      Append(pck, PckRecord(w, 2, true));
    }
    w.File("P512.PCK", pck);
    w.Companion("P512.TAB", Tab(offsets));
  }
  {  // Records of long transparent runs that together pass the pool: 0xFE 0xFF pairs end runs.
    Bytes pck{0};
    while (pck.size() < 65000) {
      pck.push_back(0xFE);
      pck.push_back(0xFF);
      pck.push_back(0x01);
    }
    pck.push_back(0xFF);
    std::vector<uint16_t> offsets(200, 0);  // every sprite from the same long record
    w.File("PPOOL.PCK", pck);
    w.Companion("PPOOL.TAB", Tab(offsets));
  }
  // TABs that point anywhere: into records, past the end, at 0xFFFF; PCKs of random bytes.
  for (int k = 0; k < 40; ++k) {
    Bytes pck = k % 2 == 0 ? w.Random(w.Below(3000)) : PckRecord(w, 30, k % 4 == 1);
    std::vector<uint16_t> offsets(1 + w.Below(80));
    for (auto& o : offsets) {
      const uint16_t picks[] = {0, static_cast<uint16_t>(w.Below(pck.size() + 1)),
                                static_cast<uint16_t>(pck.size()), 0xFFFF,
                                static_cast<uint16_t>(w.Below(65536))};
      o = picks[w.Below(5)];
    }
    Bytes tab = Tab(offsets);
    if (k % 7 == 3) tab.push_back(0x42);  // odd length
    const std::string stem = Numbered("PRN", k, "");
    w.File(stem + "PCK", pck);
    w.Companion(stem + "TAB", tab);
  }
  // Companions that are not ordinary files, or not there.
  const std::string stems[] = {"PNOTAB", "PDIRTAB", "PFIFO", "PZERO", "PLOOP", "PLOCKED"};
  for (const std::string& stem : stems) w.File(stem + ".PCK", PckRecord(w, 3, true));
  mkdir(w.Path("PDIRTAB.TAB").c_str(), 0755);
  mkfifo(w.Path("PFIFO.TAB").c_str(), 0644);
  w.Link("/dev/zero", "PZERO.TAB");
  w.Link("PLOOP.TAB", "PLOOP.TAB");
  w.Companion("PLOCKED.TAB", Tab({0}));
  chmod(w.Path("PLOCKED.TAB").c_str(), 0);
  // Lower-case names and a name that holds ".PCK" before its listed extension.
  w.File("lower.pck", PckRecord(w, 3, true));
  w.Companion("lower.tab", Tab({0, 0, 0}));
  w.File("X.PCK.DAT", PckRecord(w, 3, true));
  w.Companion("X.TAB", Tab({0, 1, 2}));
}

void BuildObrGrf(Writer& w) {
  // OBR headers around the 65,535-pixel limit and past the file.
  const uint16_t sizes[][2] = {{0, 0},     {1, 1},     {320, 200},     {256, 256}, {255, 257},
                               {1, 65535}, {65535, 1}, {65535, 65535}, {321, 201}, {32768, 2}};
  int i = 0;
  for (const auto& s : sizes) {
    for (int cut = 0; cut < 2; ++cut) {
      Bytes b;
      Be16(b, s[0]);
      Be16(b, s[1]);
      uint32_t n = uint32_t{s[0]} * s[1];
      if (n > 70000) n = 70000;
      if (cut) n = static_cast<uint32_t>(w.Below(n + 1));
      Append(b, w.Random(n));
      w.File(Numbered("OHD", i++, "OBR"), b);
    }
  }
  for (int k = 0; k < 45; ++k) w.File(Numbered("ORN", k, "OBR"), w.Random(w.Below(9000)));
  // GRF headers that claim 65,535 x 65,535, wrap to 0 and 65,536, cut palettes.
  const uint16_t grf[][2] = {{0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFF}, {0xFFFF, 0}, {0, 0xFFFF},
                             {319, 199},       {255, 255},       {254, 257},  {0x7FFF, 1}};
  i = 0;
  for (const auto& g : grf) {
    for (int cut = 0; cut < 3; ++cut) {
      Bytes b;
      Be16(b, g[0]);
      Be16(b, g[1]);
      b.push_back(0);
      if (cut == 1) {
        Append(b, w.Random(w.Below(768)));  // palette cut short
      } else {
        Append(b, w.Random(768));
        uint32_t n = (uint32_t{uint16_t(g[0] + 1)} * uint16_t(g[1] + 1));
        if (n > 70000) n = 70000;
        if (cut == 2) n = static_cast<uint32_t>(w.Below(n + 1));
        Append(b, w.Random(n));
      }
      w.File(Numbered("GHD", i++, "GRF"), b);
    }
  }
  for (int k = 0; k < 45; ++k) w.File(Numbered("GRN", k, "GRF"), w.Random(w.Below(9000)));
}

void BuildScr(Writer& w) {
  const size_t sizes[] = {0, 1, 63999, 64000, 64100, 128000};
  int i = 0;
  for (size_t s : sizes) w.File(Numbered("SSZ", i++, "SCR"), w.Random(s));
  for (int k = 0; k < 30; ++k) w.File(Numbered("SRN", k, "SCR"), w.Random(w.Below(70000)));
}

void BuildAwkward(Writer& w, HostileSummary& summary) {
  // Root reads a chmod-000 file anyway; it is listed and, as root, loads.
  w.File("LOCKED.OBR", Bytes{0, 2, 0, 2, 1, 2, 3, 4});
  chmod(w.Path("LOCKED.OBR").c_str(), 0);
  // A listed file that cannot be read even by root: the system lists it as a regular file of
  // length 0 and every read of its first page fails (the address 0 of this process is unmapped).
  if (symlink("/proc/self/mem", w.Path("MEM.SCR").c_str()) == 0) {
    summary.RealUnreadable = true;
    ++summary.Files;
  }
  // A name of 13 characters (listed by its first 12, which hold no extension) and longer ones.
  w.File("VERYLONGNAME.DAT", w.Random(64));
  w.File("ABCDEFGHIJKLM.OBR", Bytes{0, 1, 0, 1, 7});
  // Names that differ only in case, each with other contents.
  w.File("case.obr", Bytes{0, 1, 0, 1, 1});
  w.File("CASE.OBR", Bytes{0, 2, 0, 1, 2, 2});
  w.File("Case.Obr", Bytes{0, 1, 0, 2, 3, 3});
  // Spaces and bytes above 127 in names; a hidden graphics file.
  w.File("A B.SPK", w.Random(100));
  w.File("\xC3\xA9t\xC3\xA9.GRF", w.Random(800));
  w.File(".HIDDEN.OBR", Bytes{0, 1, 0, 1, 9});
  // Characters that mean something to a search pattern or a DOS path, a line break, and a name
  // of the system's full length.
  w.File("STAR*.OBR", Bytes{0, 1, 0, 1, 4});
  w.File("Q?.SPK", w.Random(64));
  w.File("BACK\\SL.OBR", Bytes{0, 1, 0, 1, 5});
  w.File("NL\nX.GRF", w.Random(800));
  w.File(std::string(251, 'L') + ".DAT", w.Random(64));
  // Entries with graphics names that are not ordinary files: not listed.
  const std::string odd[] = {"FIFO.GRF", "LOOPA.SPK", "GONE.OBR", "TODIR.OBR", "SUBDIR.SCR"};
  mkfifo(w.Path(odd[0]).c_str(), 0644);
  w.Link("LOOPB.SPK", "LOOPA.SPK");
  w.Link("LOOPA.SPK", "LOOPB.SPK");
  w.Link("NOWHERE.OBR", odd[2]);
  w.Link("DIR.DAT", odd[3]);
  mkdir(w.Path(odd[4]).c_str(), 0755);
  summary.Unlistable += 7;  // the five above, LOOPB.SPK and DIR.DAT
}

}  // namespace

HostileSummary BuildHostileDirectory(const std::string& dir, std::mt19937& rng) {
  HostileSummary summary;
  Writer w(dir, rng, summary);
  BuildDat(w);
  BuildSpk(w);
  BuildPck(w);
  BuildObrGrf(w);
  BuildScr(w);
  BuildAwkward(w, summary);
  // Tens of MB without an end marker: every one of 512 records starts at 0 and reads zeros
  // (undefined codes) as far as the load's budget allows. No random draws: the files above stay the
  // same.
  w.Zeros("ZEROS.PCK", off_t{40} << 20);
  w.Companion("ZEROS.TAB", Filled(1024, 0));
  Bytes rows(kGrowingFileSize);
  for (uint32_t k = 0; k < kGrowingFileSize; ++k) rows[k] = static_cast<uint8_t>(k / 32);
  w.File(kGrowingFile, rows);
  // Well-formed screens named to sort last in the last extension group, so that the catalogue's
  // 512 slots hold every hostile file and the listing goes past the limit.
  const int filler = 512 - summary.Files + 64;
  for (int k = 0; k < filler; ++k) {
    const Bytes b = Filled(64000, static_cast<uint8_t>(k));
    char name[24];
    std::snprintf(name, sizeof(name), "ZZ%04d.SCR", k);
    FILE* f = std::fopen(w.Path(name).c_str(), "wb");
    if (f == nullptr) std::exit(2);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    ++summary.Filler;
  }
  return summary;
}

}  // namespace soak
