// SPDX-License-Identifier: GPL-3.0-or-later
// The soak run: the whole viewer on the scripted host, in a directory of hostile files, fed a long
// stream of random key words, once with the retrace wait on and once with the retrace switch, while
// now and then one of its listed files is cut short, removed, rewritten or replaced by a directory.
// Passes when the program takes every key word back in its key loop, its heap and resident memory
// stay flat after a warm-up, and Esc at the end exits with code 0. A crash, a sanitizer report or a
// hang fails it from outside.
//
//   soak [--keys N] [--seed S] [--keep DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/catalogue.h"
#include "app/page_view.h"
#include "app/viewer.h"
#include "decoding/image_store.h"
#include "host/key_table.h"
#include "hostile_directory.h"
#include "pc/dos_files.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#endif

#ifdef SOAK_ASAN
#include <sanitizer/allocator_interface.h>
// Freed blocks wait in ASan's quarantine before their memory is used again, which makes the
// resident size climb up to the quarantine's cap with no leak at all. A cap of 16 MiB keeps
// use-after-free detection for the recent frees and gives the memory bound below a known term.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:detect_leaks=1";
}
constexpr uint64_t kQuarantineBytes = 16u << 20;
#else
#include <malloc.h>
constexpr uint64_t kQuarantineBytes = 0;
#endif

namespace {

namespace k = test_support::keys;

uint64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return uint64_t{resident} * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Bytes in live heap blocks (not counting freed ones, in ASan's quarantine or in malloc's lists).
uint64_t LiveHeapBytes() {
#ifdef SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Every key word the host's key table can put in the ring (each key in each column the modifiers
// select), Esc words left out: Esc ends the run, and only the last key of the stream is one.
std::vector<uint16_t> KeyTableWords() {
  std::set<uint16_t> words;
  const host::KeyModifiers mods[] = {
      {false, false, false, false, false}, {true, false, false, false, false},
      {false, true, false, false, false},  {false, false, true, false, false},
      {false, false, false, true, false},  {false, false, false, false, true},
      {true, false, false, false, true},
  };
  for (int code = 0; code < 256; ++code) {  // every key position of a keyboard
    const auto key = static_cast<host::KeyPosition>(code);
    if (host::FindKeyRow(key) == nullptr) continue;
    for (const host::KeyModifiers& m : mods) {
      const uint16_t word = host::TranslateKey(key, m);
      if (word != 0) words.insert(word);
    }
  }
  std::vector<uint16_t> result;
  for (uint16_t w : words) {
    if ((w & 0xFF) != 0x1B) result.push_back(w);
  }
  return result;
}

struct KeyStream {
  std::mt19937 Rng;
  std::vector<uint16_t> TableWords;
  size_t Count = 0;  // random key words to give before the Esc
  size_t Given = 0;
  bool EscGiven = false;
  int Sweep = 1;  // the way Up and Down lean: +1 towards the end of the catalogue, -1 back

  // The next key word: the viewer's own keys weighted up, leaning the way of the sweep so that
  // the walk crosses the whole catalogue, then any key of the key table, then any word at all.
  uint16_t Next() {
    const uint16_t entries = app::State.Catalogue.EntryCount;
    const uint16_t current = app::State.Catalogue.CurrentEntry;
    if (entries > 0 && current + 1 >= entries) Sweep = -1;
    if (current == 0) Sweep = 1;
    const uint32_t r = Rng() % 100;
    const bool lean = Rng() % 100 < 80;
    const bool down = (Sweep > 0) == lean;
    if (r < 32) {
      const bool pad = Rng() % 4 == 0;
      if (down) return pad ? k::kPad2 : k::kDown;
      return pad ? k::kPad8 : k::kUp;
    }
    if (r < 42) {
      const uint16_t keys[] = {k::kLeft, k::kRight, k::kPad4, k::kPad6, k::kRight};
      return keys[Rng() % 5];
    }
    if (r < 52) {
      const uint16_t keys[] = {k::kPlus, k::kMinus, k::kPadPlus, k::kPadMinus, k::kPlus};
      return keys[Rng() % 5];
    }
    if (r < 55) return k::kSpace;
    if (r < 82) return TableWords[Rng() % TableWords.size()];
    while (true) {
      const uint16_t word = static_cast<uint16_t>(Rng());
      if ((word & 0xFF) != 0x1B) return word;
    }
  }

  bool Give(uint16_t* key) {
    if (Given < Count) {
      *key = Next();
      ++Given;
      return true;
    }
    if (EscGiven) return false;
    EscGiven = true;
    *key = k::kEsc;
    return true;
  }
};

struct RunResult {
  int ExitCode = -1;
  size_t KeyWaits = 0;
  bool WaitsInOrder = true;  // key wait i came after exactly i keys
  size_t Delivered = 0;
  uint64_t RssWarm = 0, RssEnd = 0, HeapWarm = 0, HeapEnd = 0;
  // Catalogue entries loaded at some key wait, sized before the run so that recording them
  // allocates nothing while the heap is measured.
  std::vector<uint8_t> Shown = std::vector<uint8_t>(app::kMaxEntries, 0);
  size_t ShownCount = 0;
  std::vector<uint8_t> Visited = std::vector<uint8_t>(app::kMaxEntries, 0);  // CurrentEntry
  size_t VisitedCount = 0;
  size_t FailedScreens = 0;  // key waits after a move to an entry that did not load
  uint16_t Entries = 0;
  size_t Changes = 0;        // listed files changed under the running viewer
  size_t GrowthAppends = 0;  // appends to the growing file while the viewer read it
  double Seconds = 0;
};

// The growing file: after every read of it the viewer makes, 8 KiB more are appended (up to
// 9 MiB), as while it is still being copied in; between loads it is cut back to its first size.
struct Growing {
  std::string Path;
  size_t Appends = 0;  // appends made during loads
};
Growing growing;

void GrowAfterRead(pc::DosHandle handle, uint32_t) {
  struct stat held, file;
  if (fstat(handle, &held) != 0 || stat(growing.Path.c_str(), &file) != 0) return;
  if (held.st_dev != file.st_dev || held.st_ino != file.st_ino) return;
  if (file.st_size >= (9 << 20)) return;
  static const uint8_t chunk[8192] = {};  // no heap: the run measures it
  const int fd = open(growing.Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, chunk, sizeof chunk) > 0) ++growing.Appends;
  close(fd);
}

void CutGrowingFileBack() {
  struct stat file;
  if (stat(growing.Path.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
      file.st_size > soak::kGrowingFileSize) {
    if (truncate(growing.Path.c_str(), soak::kGrowingFileSize) != 0) return;
  }
}

// Changes one listed file under the running viewer, as another program might: cut it short,
// remove it, write other bytes into it, or put a directory in its place.
void ChangeListedFile(const std::string& dir, std::mt19937& rng) {
  if (app::State.Catalogue.EntryCount == 0) return;
  const std::string path = dir + "/" + app::EntryText(rng() % app::State.Catalogue.EntryCount);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  switch (rng() % 4) {
    case 0:
      if (!ec) std::filesystem::resize_file(path, size == 0 ? 0 : rng() % size, ec);
      break;
    case 1:
      std::filesystem::remove(path, ec);
      break;
    case 2: {
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f != nullptr) {
        const size_t n = rng() % 70000;
        for (size_t i = 0; i < n; ++i) std::fputc(static_cast<int>(rng() & 0xFF), f);
        std::fclose(f);
      }
      break;
    }
    default:
      std::filesystem::remove(path, ec);
      std::filesystem::create_directory(path, ec);
      break;
  }
}

RunResult RunOnce(const std::string& dir, const std::string& palettes, bool retrace_switch,
                  size_t keys, uint32_t seed, const std::vector<uint16_t>& table,
                  size_t change_every) {
  std::mt19937 change_rng(seed ^ 0x5EED);
  test_support::ScriptedHost host;
  host.KeepKeyWaitShots(false);
  KeyStream stream{std::mt19937(seed), table, keys};
  host.SetKeySource([&stream](uint16_t* key) { return stream.Give(key); });

  RunResult result;
  const size_t warm = keys / 5;
  // SOAK_TRACE=file writes the key, the entry and the load state at every key wait.
  FILE* trace = std::getenv("SOAK_TRACE") ? std::fopen(std::getenv("SOAK_TRACE"), "w") : nullptr;
  host.SetOnKeyWait([&](size_t delivered) {
    if (delivered != result.KeyWaits) result.WaitsInOrder = false;
    if (trace != nullptr) {
      std::fprintf(trace, "%zu %04x %u %s %u %u\n", delivered, app::State.LastKey,
                   app::State.Catalogue.CurrentEntry,
                   app::EntryText(app::State.Catalogue.CurrentEntry).c_str(),
                   app::State.Catalogue.LoadedEntry, app::State.View.CurrentPage);
    }
    ++result.KeyWaits;
    uint8_t& visited = result.Visited[app::State.Catalogue.CurrentEntry % app::kMaxEntries];
    if (!visited) ++result.VisitedCount;
    visited = 1;
    if (app::State.Catalogue.LoadedEntry != app::kNoEntry) {
      uint8_t& seen = result.Shown[app::State.Catalogue.LoadedEntry % app::kMaxEntries];
      if (!seen) ++result.ShownCount;
      seen = 1;
    } else if (app::State.Catalogue.EntryCount > 0) {
      ++result.FailedScreens;
    }
    if (delivered == warm) {
      result.RssWarm = ResidentBytes();
      result.HeapWarm = LiveHeapBytes();
    }
    if (delivered == keys) {
      result.RssEnd = ResidentBytes();
      result.HeapEnd = LiveHeapBytes();
    }
    CutGrowingFileBack();
    if (change_every > 0 && delivered % change_every == change_every / 2) {
      ChangeListedFile(dir, change_rng);
      ++result.Changes;
    }
  });

  test_support::ViewerRunOptions options;
  options.Args = {dir};
  if (retrace_switch) options.Args.push_back("/v");
  options.WorkingDirectory = palettes;
  growing = Growing{dir + "/" + soak::kGrowingFile, 0};
  pc::SetDosReadHook(GrowAfterRead);
  const auto start = std::chrono::steady_clock::now();
  result.ExitCode = test_support::RunViewerOnHost(host, options);
  pc::SetDosReadHook(nullptr);
  result.GrowthAppends = growing.Appends;
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.Delivered = host.KeysDelivered();
  if (trace != nullptr) std::fclose(trace);
  result.Entries = app::State.Catalogue.EntryCount;
  return result;
}

double Mib(uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  size_t keys = 10000;
  uint32_t seed = 20261222;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keys" && i + 1 < argc) {
      keys = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: soak [--keys N] [--seed S] [--keep DIR]\n");
      return 2;
    }
  }
  if (keys < 10) keys = 10;

  test_support::TempDir temp;
  const std::string base = keep.empty() ? temp.Path() : std::filesystem::absolute(keep).string();
  // Each run gets its own copy of the hostile set (the same files for one seed), since a run
  // changes some of its files while it goes.
  const std::string dirs[2] = {base + "/hostile-retrace", base + "/hostile-switch"};
  soak::HostileSummary summary;
  for (const std::string& dir : dirs) {
    std::filesystem::create_directories(dir);
    std::mt19937 rng(seed);
    summary = soak::BuildHostileDirectory(dir, rng);
  }
  const std::string palettes = temp.MakeDir("palettes");
  // Palette files: one well-formed, one cut off in its third entry.
  std::string pal = "JASC-PAL\r\n0100\r\n256\r\n";
  for (int i = 0; i < 256; ++i) {
    pal += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i / 2) + "\r\n";
  }
  temp.Write("palettes/paleta1.pal", pal);
  temp.Write("palettes/paleta2.pal", std::string("JASC-PAL\r\n0100\r\n256\r\n1 2 3\r\n4 5"));

  // A listed file changes every 199 keys: about 50 in 10,000 keys.
  const size_t change_every = 199;
  std::printf(
      "soak: seed %u, %zu random keys per run, a listed file changed every %zu keys, "
      "hostile directories under %s\n",
      seed, keys, change_every, base.c_str());
  std::printf(
      "soak: %d graphics files (%d of them filler past the 512 slots), %d TAB companions, "
      "%d unlistable entries; unreadable for root: %s\n",
      summary.Files + summary.Filler, summary.Filler, summary.Companions, summary.Unlistable,
      summary.RealUnreadable ? "MEM.SCR (reads fail with EIO)" : "none could be made");
  if (geteuid() == 0) {
    std::printf(
        "soak: running as root: the chmod-000 files (LOCKED.OBR, PLOCKED.TAB) are read "
        "anyway\n");
  }

  const std::vector<uint16_t> table = KeyTableWords();
  // The memory bound. After the warm-up (a fifth of the keys, by then most kinds have been loaded
  // and every static table the viewer uses is resident) the program's own state is static and
  // fixed in size: live heap may differ only by the few text values held at that moment (64 KiB
  // is generous for names and paths). Resident memory may still grow by pages of the static pixel
  // pool first touched by a later, larger picture (1 MiB), by ASan's quarantine filling up to
  // its cap, and by 4 MiB of allocator and stack slack.
  const uint64_t heap_bound = 64u << 10;
  const uint64_t rss_bound = decoding::kPixelPoolSize + kQuarantineBytes + (4u << 20);

  // Floors of the walk: the keys lean towards one end of the catalogue and then back, so a run
  // visits about a fifth of its keys in entries until it has seen them all (a tenth is the floor);
  // about half of the entries load (a quarter is the floor).
  const size_t visited_floor = std::min<size_t>(app::kMaxEntries, keys / 10);

  bool ok = true;
  for (bool retrace_switch : {false, true}) {
    const RunResult r = RunOnce(dirs[retrace_switch], palettes, retrace_switch, keys,
                                seed + retrace_switch, table, change_every);
    const int64_t heap_growth = static_cast<int64_t>(r.HeapEnd) - static_cast<int64_t>(r.HeapWarm);
    const int64_t rss_growth = static_cast<int64_t>(r.RssEnd) - static_cast<int64_t>(r.RssWarm);
    std::printf(
        "soak: retrace wait %s: exit code %d, %zu keys delivered, %zu key waits, "
        "%u entries listed, %zu visited (floor %zu), %zu shown (floor %zu), %zu failure screens, "
        "%zu files changed, %zu appends to %s during its loads, %.1f s\n",
        retrace_switch ? "off (/v)" : "on", r.ExitCode, r.Delivered, r.KeyWaits, r.Entries,
        r.VisitedCount, visited_floor, r.ShownCount, r.VisitedCount / 4, r.FailedScreens, r.Changes,
        r.GrowthAppends, soak::kGrowingFile, r.Seconds);
    std::printf(
        "soak:   resident %.2f MiB after warm-up, %.2f MiB at the end (growth %+.2f MiB, "
        "bound %.2f); live heap %llu -> %llu bytes (growth %+lld, bound %llu)\n",
        Mib(r.RssWarm), Mib(r.RssEnd), rss_growth / (1024.0 * 1024.0), Mib(rss_bound),
        static_cast<unsigned long long>(r.HeapWarm), static_cast<unsigned long long>(r.HeapEnd),
        static_cast<long long>(heap_growth), static_cast<unsigned long long>(heap_bound));
    auto check = [&](bool good, const char* what) {
      if (!good) {
        std::printf("soak: FAILED: %s\n", what);
        ok = false;
      }
    };
    check(r.ExitCode == 0, "Esc did not end the program with exit code 0");
    check(r.Delivered == keys + 1, "not every key word was taken (the run ended early)");
    check(r.KeyWaits == keys + 1 && r.WaitsInOrder,
          "a key word did not bring the program back to its key loop before the next");
    check(r.Entries == app::kMaxEntries, "the catalogue does not hold 512 entries");
    check(r.VisitedCount >= visited_floor, "the walk visited fewer entries than its floor");
    check(r.ShownCount >= r.VisitedCount / 4, "fewer than a quarter of the visited entries loaded");
    check(r.GrowthAppends > 0, "the growing file never grew during a load");
    check(heap_growth <= static_cast<int64_t>(heap_bound), "live heap grew after the warm-up");
    check(rss_growth <= static_cast<int64_t>(rss_bound), "resident memory grew after the warm-up");
  }
  std::printf("soak: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
