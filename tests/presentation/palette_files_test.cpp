// SPDX-License-Identifier: GPL-3.0-or-later
// Palette files: the text reader's header, cursor and token rules, the number conversion (checked
// exhaustively against a reference built on a different method), and the raw reader's size rule.
#include "presentation/palette_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "decoding/image_store.h"
#include "machine/files.h"
#include "machine/startup_clock.h"
#include "pc/dos_files.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::array<uint8_t, 768>;

// Scaling turns 200 into 200 >> 2 = 50, so a byte that was kept but scaled can be told from one
// that was not touched at all.
constexpr uint8_t kOld = 200;  // every Palette byte before a read

Bytes CurrentPalette() {
  Bytes b;
  std::copy(std::begin(decoding::Store.Palette), std::end(decoding::Store.Palette), b.begin());
  return b;
}

// Each test starts with a Palette full of the old value, writes a file into the temporary
// directory, loads it and compares all 768 bytes. The fill comes after the program reset so that
// the reset cannot undo it. The loaders report through their return value and must leave no I/O
// result pending.
class PaletteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    app::ResetProgramState();
    std::fill(std::begin(decoding::Store.Palette), std::end(decoding::Store.Palette), kOld);
  }
  test_support::TempDir dir_;
};

// Expected Palette after a successful text read: the given entries (8-bit values, -1 keeps the old
// byte) and the old bytes elsewhere, all shifted right by 2 once.
Bytes Expected(const std::vector<std::array<int, 3>>& entries) {
  // Entries the file does not mention are scaled as well, so the whole array starts at 50 and not
  // at 200.
  Bytes b;
  b.fill(kOld >> 2);
  for (size_t e = 0; e < entries.size(); ++e) {
    for (int c = 0; c < 3; ++c) {
      const int v = entries[e][c];
      // The old or new byte is chosen first and shifted afterwards, so a kept component becomes 50
      // while 255, 128, 0 become 63, 32, 0.
      b[3 * e + c] = static_cast<uint8_t>((v < 0 ? kOld : v) >> 2);
    }
  }
  return b;
}

struct TextCase {
  const char* name;
  const char* text;
  std::vector<std::array<int, 3>> entries;  // entries 0, 1, ... that the file sets (-1: kept)
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

// A token ends at a space or after three characters, and what follows a cut is not dropped:
// jasc-pal, a single word, sets all three components to 0, while 77 sets only red. In "1  2 3" the
// second space yields an empty token, so the entry is 1, 0, 2 and the 3 is an ignored fourth
// token. A component is kept only when the line has run out before it: "12 34" keeps blue, but "12
// 34 " has an empty third token and sets it to 0. Values keep their low 8 bits, so 300 becomes 300
// - 256 = 44.
const TextCase kTextCases[] = {
    {"three headers", "JASC-PAL\r\n0100\r\n256\r\n255 128 0\r\n", {{255, 128, 0}}},
    {"no headers", "255 128 0\r\n", {{255, 128, 0}}},
    {"LF endings, no final end", "JASC-PAL\n0100\n256\n1 2 3\n4 5 6", {{1, 2, 3}, {4, 5, 6}}},
    {"headers repeated in any order", "256\n0100\nJASC-PAL\n0100\n7 8 9\n", {{7, 8, 9}}},
    {"two components keep blue", "12 34\n", {{12, 34, -1}}},
    {"trailing space gives blue 0", "12 34 \n", {{12, 34, 0}}},
    {"double space gives an empty token", "1  2 3\n", {{1, 0, 2}}},
    {"long number cut after 3 characters", "1000 0 0\n", {{100, 0, 0}}},
    {"malformed tokens give 0", "-5 x 7\n", {{0, 0, 7}}},
    {"hex token", "$FF 0 0\n", {{255, 0, 0}}},
    {"other bases, sign and tab", "%11 &17 +9\n\t5 $a $B\n", {{3, 15, 9}, {5, 10, 11}}},
    {"low 8 bits kept", "300 256 511\n", {{44, 0, 255}}},
    {"empty file", "", {}},
    {"headers only", "JASC-PAL\r\n0100\r\n256\r\n", {}},
    {"empty lines take no entry", "1 2 3\n\n\r\n4 5 6\n\n", {{1, 2, 3}, {4, 5, 6}}},
    {"header with a space is entry 0", "256 \n1 2 3\n", {{0, 0, -1}, {1, 2, 3}}},
    {"header after the first entry is an entry", "1 2 3\n256\n", {{1, 2, 3}, {0, -1, -1}}},
    {"lower-case header is an entry", "jasc-pal\n1 2 3\n", {{0, 0, 0}, {1, 2, 3}}},
    {"spaces only", "   \n", {{0, 0, 0}}},
    {"one component", "77\n", {{77, -1, -1}}},
    {"fourth token ignored", "1 2 3 4\n", {{1, 2, 3}}},
    {"tab is not a separator", "1\t2 3\n", {{0, 3, -1}}},
};

class TextPaletteCases : public PaletteFiles, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextPaletteCases, GivesThePalette) {
  const TextCase& c = GetParam();
  // Malformed tokens, missing entries and even an empty file still count as a successful read, so
  // the Palette is scaled in every one of these cases.
  EXPECT_TRUE(presentation::LoadTextPalette(dir_.Write("p.pal", std::string(c.text))));
  EXPECT_EQ(CurrentPalette(), Expected(c.entries));
  EXPECT_EQ(machine::TakeIoResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TextPaletteCases, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name and requires each to be unique. Two case names that
                           // differ only in punctuation would therefore clash.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST_F(PaletteFiles, FullFileFillsAll256EntriesAndIgnoresMore) {
  std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
  for (int e = 0; e < 256; ++e) {
    text +=
        std::to_string(e) + " " + std::to_string(255 - e) + " " + std::to_string(e ^ 0x55) + "\r\n";
  }
  const std::string beyond = "9 9 9\r\n7 7 7\r\n";
  for (const std::string& tail : {std::string(), beyond}) {
    SCOPED_TRACE(tail.empty() ? "256 lines" : "258 lines");
    // Without this refill the second run would start from the first run's correct result and could
    // pass without storing anything.
    std::fill(std::begin(decoding::Store.Palette), std::end(decoding::Store.Palette), kOld);
    ASSERT_TRUE(presentation::LoadTextPalette(dir_.Write("full.pal", text + tail)));
    Bytes want;
    for (int e = 0; e < 256; ++e) {
      want[3 * e] = static_cast<uint8_t>(e >> 2);
      want[3 * e + 1] = static_cast<uint8_t>((255 - e) >> 2);
      want[3 * e + 2] = static_cast<uint8_t>((e ^ 0x55) >> 2);
    }
    EXPECT_EQ(CurrentPalette(), want);
  }
  // The reader keeps its line in the shared buffer, and stops after the 256th entry line.
  EXPECT_EQ(machine::State.LineBuffer, "255 0 170");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
// Clang answers through __has_feature, which may be used only after testing that it is defined; a
// preprocessor without it would reject the call.
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// Only the forked children add to this. Each gets its own copy of the parent's zero, so no reset
// is needed between cases.
uint64_t bytes_delivered = 0;
void CountRead(pc::DosHandle, uint32_t delivered) {
  bytes_delivered += delivered;
}

// Palette files of gigabytes (sparse: zero bytes, one line without an end): read in a child whose
// address space is limited to 64 MiB more than it has (not under the sanitizers, which reserve
// terabytes; their file is smaller), each reads what its entries need or at most 1 MiB.
TEST_F(PaletteFiles, HugeFilesAreReadInBoundedMemoryAndBytes) {
  // The shift is done in off_t because 6 GiB does not fit in 32 bits. The zeros contain no line
  // end, so they form one enormous line, which yields a single entry of malformed tokens: 0, 0, 0.
  const off_t huge = kSanitized ? off_t{256} << 20 : off_t{6} << 30;
  std::string full;
  for (int e = 0; e < 256; ++e) full += std::to_string(e) + " 1 2\n";
  struct Case {
    const char* What;
    std::string Start;  // the file's first bytes, then zeros up to `huge`
    std::vector<std::array<int, 3>> Entries;
    // The limit for the zero tails is 1 MiB plus 4096 bytes, or 1052672. With 256 complete entries
    // it is the entry text plus 4096, which must also cover the header line, so the reader may not
    // go on into the zeros.
    uint64_t MostBytes;
  } cases[] = {
      {"zeros only", "", {{0, 0, 0}}, (1 << 20) + 4096},
      {"ten entries, then zeros",
       "1 2 3\n4 5 6\n7 8 9\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n5 5 5\n6 6 6\n7 7 7\n",
       {{1, 2, 3},
        {4, 5, 6},
        {7, 8, 9},
        {1, 1, 1},
        {2, 2, 2},
        {3, 3, 3},
        {4, 4, 4},
        {5, 5, 5},
        {6, 6, 6},
        {7, 7, 7},
        {0, 0, 0}},
       (1 << 20) + 4096},
      {"256 entries, then zeros", "JASC-PAL\n" + full, {}, 4096 + full.size()},
  };
  for (int e = 0; e < 256; ++e) cases[2].Entries.push_back({e, 1, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = dir_.Write("huge.pal", c.Start);
    ASSERT_EQ(truncate(path.c_str(), huge), 0);
    const Bytes want = Expected(c.Entries);
    // The child works on copies of the Palette and the counter, so every case starts from the old
    // bytes. Its verdict can return only as an exit code, since a failed expectation there would
    // not be recorded in the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The first field of statm is the size of the address space in pages. RLIMIT_AS covers the
      // whole address space, so the allowance must be added to what is already mapped: 10000 pages
      // of 4096 bytes would give 40960000 + 67108864. Codes 10 and 11 mean that this preparation
      // failed, not the reader.
      if (!kSanitized) {
        long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(10);
        std::fclose(statm);
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64 << 20);
        const rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(11);
      }
      pc::SetDosReadHook(CountRead);
      bool read = false;
      try {
        read = presentation::LoadTextPalette(path);
      } catch (...) {
        _exit(4);  // std::bad_alloc: the limit was reached
      }
      pc::SetDosReadHook(nullptr);
      // The checks run in this order and the first failure decides the code. Using _exit keeps the
      // child from running destructors, such as the temporary directory's, or the remaining tests.
      if (!read) _exit(1);
      if (bytes_delivered > c.MostBytes) _exit(2);
      if (CurrentPalette() != want) _exit(3);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only after a normal exit, so WIFEXITED is tested first and a
    // signal is reported separately.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "exit code " + std::to_string(WEXITSTATUS(status)))
        << " (1: false, 2: too many bytes read, 3: wrong palette, 4: out of memory)";
  }
}

// An empty name, a missing file and a directory must all be refused by both readers. The bytes
// must stay 200; 50 would mean that the scaling ran despite the failure.
TEST_F(PaletteFiles, FailuresLeaveThePaletteUnscaled) {
  Bytes unchanged;
  unchanged.fill(kOld);
  const std::string dir = dir_.MakeDir("sub.pal");
  for (const std::string& name : {std::string(), dir_.File("missing.pal"), dir}) {
    SCOPED_TRACE("name '" + name + "'");
    EXPECT_FALSE(presentation::LoadTextPalette(name));
    EXPECT_FALSE(presentation::LoadRawPalette(name));
    EXPECT_EQ(CurrentPalette(), unchanged);
    EXPECT_EQ(machine::TakeIoResult(), 0);  // nothing left pending for the caller
  }
}

TEST_F(PaletteFiles, RawPaletteOfEvery8BitValue) {
  std::vector<uint8_t> raw(768);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(presentation::LoadRawPalette(dir_.Write("p.raw", raw)));
  const Bytes got = CurrentPalette();
  for (size_t i = 0; i < raw.size(); ++i) {
    ASSERT_EQ(got[i], (i & 0xFF) >> 2) << "byte " << i;  // 255 -> 63, 4 -> 1, 3 -> 0
  }
  EXPECT_EQ(machine::TakeIoResult(), 0);
}

TEST_F(PaletteFiles, RawPaletteOfAnyOtherSizeIsRefused) {
  Bytes unchanged;
  unchanged.fill(kOld);
  // The sizes include one byte too few, one too many and exactly two palettes, so neither a
  // minimum size nor a multiple of 768 is enough. The files hold 9s, so any byte copied before the
  // refusal would differ from the old 200.
  for (size_t size : {0u, 1u, 767u, 769u, 1536u}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(presentation::LoadRawPalette(dir_.Write("p.raw", std::vector<uint8_t>(size, 9))));
    EXPECT_EQ(CurrentPalette(), unchanged);
    EXPECT_EQ(machine::TakeIoResult(), 0);
  }
}

// The conversion, by another method: a whole-token pattern picks the base and the digits, and the
// standard library converts them.
bool ReferenceConvert(const std::string& token, uint32_t* value) {
  // Leading tabs and then one optional plus are allowed, and exactly one group matches, in the
  // order of the bases below. For example, a tab followed by +$1F matches group 2 and gives 31.
  // The pattern is static so that it is compiled once for the thousands of calls.
  static const std::regex pattern(R"(^\t*\+?(?:([0-9]+)|\$([0-9a-fA-F]+)|%([01]+)|&([0-7]+))$)");
  std::smatch m;
  *value = 0;
  if (!std::regex_match(token, m, pattern)) return false;
  const int bases[] = {10, 16, 2, 8};
  for (int g = 1; g <= 4; ++g) {
    if (!m[g].matched) continue;
    // The base is passed explicitly, so leading zeros do not select octal: 017 is seventeen.
    // Conversion in 64 bits lets the next line see values above 32 bits.
    const unsigned long long v = std::stoull(m[g].str(), nullptr, bases[g - 1]);
    if (v > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v);
    return true;
  }
  return false;
}

TEST(ConvertUnsigned, EveryShortTokenMatchesTheReference) {
  // The characters sit on both sides of each digit limit: 1 and 7 for binary, 7 and 8 for octal, F
  // and g for hexadecimal. All lengths from 0 to 3 give 1 + 13 + 169 + 2197 = 2380 tokens.
  const std::string alphabet = "0178aFg$%&+-\t";
  std::vector<std::string> tokens = {""};
  for (char a : alphabet) {
    tokens.push_back({a});
    for (char b : alphabet) {
      tokens.push_back({a, b});
      for (char c : alphabet) tokens.push_back({a, b, c});
    }
  }
  int accepted = 0;
  for (const std::string& t : tokens) {
    // Both start at 1, a value the reference replaces with 0 on refusal, so a converter that
    // returns false without writing its result fails.
    uint32_t got = 1, want = 1;
    const bool ok = presentation::ConvertUnsigned(t.data(), t.size(), &got);
    ASSERT_EQ(ok, ReferenceConvert(t, &want)) << "token '" << t << "'";
    ASSERT_EQ(got, want) << "token '" << t << "'";
    accepted += ok;
  }
  EXPECT_GT(accepted, 100);  // the alphabet does reach the accepting paths
}

TEST(ConvertUnsigned, LongTokensAndOverflow) {
  struct Case {
    const char* token;
    bool ok;
    uint32_t value;
  };
  // The limit is 2^32 - 1 in each base: 4294967295 is accepted and one more is refused. Leading
  // zeros do not count towards it. A tab may come first but a space may not, and a sign or prefix
  // without a digit is no number.
  const Case cases[] = {
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"$FFFFFFFF", true, 0xFFFFFFFFu},
      {"$100000000", false, 0},
      {"\t\t\t+%101", true, 5},
      {"0000000000012", true, 12},
      {"+", false, 0},
      {"$", false, 0},
      {"+&", false, 0},
      {"\t", false, 0},
      {"-0", false, 0},
      {"+-1", false, 0},
      {"1+", false, 0},
      {"$+1", false, 0},
      {"&8", false, 0},
      {"%2", false, 0},
      {"$g", false, 0},
      {" 1", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 7, so every refusal must visibly store 0.
    uint32_t got = 7;
    EXPECT_EQ(presentation::ConvertUnsigned(c.token, std::strlen(c.token), &got), c.ok) << c.token;
    EXPECT_EQ(got, c.value) << c.token;
  }
}

}  // namespace
