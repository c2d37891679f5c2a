// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's start-up and exit on the scripted host: module order, the first palette file, the
// command line, the fade chosen by the timer byte, and what DOS is asked at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/app_state.h"
#include "app/viewer.h"
#include "decoding/image_store.h"
#include "machine/files.h"
#include "pc/cmos.h"
#include "pc/dos_clock.h"
#include "pc/vga_dac.h"
#include "viewer_fixtures.h"

namespace viewer_test {
namespace {

using test_support::keys::kEsc;
using test_support::keys::kSpace;

size_t FirstAccess(const std::vector<pc::PortAccess>& trace, uint16_t port, bool write,
                   size_t from = 0) {
  for (size_t i = from; i < trace.size(); ++i) {
    if (trace[i].Port == port && trace[i].Write == write) return i;
  }
  return trace.size();
}

TEST_F(ViewerTest, StartsInOrderAndRestoresTextModeThenClockAtExit) {
  pics.Write("A.SCR", Scr(7));
  RunSetup setup = ScriptFor({kEsc});
  setup.AfterPowerOn = [] {
    const std::pair<uint8_t, uint8_t> cmos[] = {{9, 0x24}, {8, 0x02}, {7, 0x29},
                                                {4, 0x23}, {2, 0x59}, {0, 0x58}};
    for (auto [reg, value] : cmos) pc::SetCmosRegister(reg, value);
  };
  ViewerRun run = Start(setup);
  ASSERT_EQ(run.ExitCode, 0);
  const auto& trace = run.Trace;

  // Mode 13h first, then the DAC read back, then "paleta1.pal" written to the DAC, then the timer
  // byte for the first page's fade.
  ASSERT_EQ(host.Modes().size(), 2u);
  EXPECT_EQ(host.Modes()[0].Mode, 0x13);
  EXPECT_EQ(host.Modes()[1].Mode, 0x03);
  size_t mode13 = host.Modes()[0].PortTraceSize;
  size_t dac_read = FirstAccess(trace, 0x3C7, true);
  size_t palette_write = FirstAccess(trace, 0x3C8, true);
  size_t latch = FirstAccess(trace, 0x43, true);
  EXPECT_LE(mode13, dac_read);
  EXPECT_LT(dac_read, palette_write);
  EXPECT_LT(palette_write, latch);
  Bytes first_palette = DacData(trace, palette_write, latch);
  Dac dac1 = Dac1();
  EXPECT_EQ(first_palette, Bytes(dac1.begin(), dac1.end()));

  // Before Esc the screen shows the picture in the first palette file's colours.
  ASSERT_EQ(run.Shots.size(), 1u);
  EXPECT_EQ(run.Shots[0].Video, FilledScreen(7));
  EXPECT_EQ(run.Shots[0].Dac, dac1);

  // Exit: text mode before any DOS clock request, then the CMOS registers 9, 7, 8, 0, 2, 4 and the
  // date and time set from them.
  EXPECT_EQ(host.Modes()[1].DosClockRequests, 0);
  std::vector<uint32_t> registers;
  for (size_t i = host.Modes()[1].PortTraceSize; i < trace.size(); ++i) {
    if (trace[i].Port == 0x70 && trace[i].Write) registers.push_back(trace[i].Value);
  }
  EXPECT_EQ(registers, (std::vector<uint32_t>{9, 7, 8, 0, 2, 4}));
  int count = 0;
  const pc::DosClockRequest* requests = pc::DosClockRequests(&count);
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(requests[0].IsDate);
  EXPECT_EQ(requests[0].A, 2024);
  EXPECT_EQ(requests[0].B, 2);
  EXPECT_EQ(requests[0].C, 29);
  EXPECT_FALSE(requests[1].IsDate);
  EXPECT_EQ(requests[1].A, 23);
  EXPECT_EQ(requests[1].B, 59);
  EXPECT_EQ(requests[1].C, 58);
  EXPECT_EQ(requests[1].D, 0);
  EXPECT_FALSE(machine::IsOpen(decoding::State.ImageFile));
}

TEST_F(ViewerTest, TimerByteChoosesFadeThroughBlackOrWhite) {
  pics.Write("A.SCR", Scr(7));
  pics.Write("B.SCR", Scr(8));
  struct Case {
    uint8_t Byte;
    bool White;
  };
  // 0 counts as 1; the PIT's power-on mode counts by two, so only even bytes occur.
  const Case cases[] = {{0x00, false}, {0x02, false}, {0x7E, false}, {0x80, true}, {0xFE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "timer byte " << int(c.Byte));
    // Three fades: at start, Down, Up. The second reads the high byte of the first one's latch.
    RunSetup setup = ScriptFor({test_support::keys::kDown, test_support::keys::kUp, kEsc});
    setup.TimerByte = c.Byte;
    setup.KeepAllFrames = true;
    ViewerRun run = Start(setup);
    const auto& trace = run.Trace;
    ASSERT_EQ(run.Waits.size(), 3u);
    size_t from = 0;
    for (size_t fade = 0; fade < 3; ++fade) {
      SCOPED_TRACE(testing::Message() << "fade " << fade);
      size_t latch = FirstAccess(trace, 0x43, true, from);
      size_t read = FirstAccess(trace, 0x40, false, latch);
      ASSERT_LT(read, run.Waits[fade].TraceSize);
      EXPECT_EQ(trace[latch].Value, 0x00u);
      EXPECT_EQ(trace[read].Value, c.Byte);
      // Fade out: 32 steps, each with its own index write; fade in: from black one index write
      // for all 32 steps, from white one per step.
      std::vector<size_t> index = IndexWrites(trace, read, run.Waits[fade].TraceSize);
      ASSERT_EQ(index.size(), c.White ? 64u : 33u);
      Bytes darkest = DacData(trace, index[31], index[32]);
      EXPECT_EQ(darkest, Bytes(768, c.White ? 63 : 0));
      EXPECT_EQ(run.Shots[fade].Dac, Dac1());
      from = run.Waits[fade].TraceSize;
    }

    // Each new picture reaches the screen while the DAC is all black or all white: the frames
    // shown up to each key wait include the new picture on an all-black or all-white DAC.
    const uint8_t shown[] = {7, 8, 7};
    uint64_t since = 0;
    for (size_t fade = 0; fade < 3; ++fade) {
      uint64_t until = run.Shots[fade].TimeNs;
      bool seen = std::any_of(host.Frames().begin(), host.Frames().end(), [&](const auto& f) {
        return f.TimeNs > since && f.TimeNs <= until && f.Video == FilledScreen(shown[fade]) &&
               f.Dac == DacFilled(c.White ? 63 : 0);
      });
      EXPECT_TRUE(seen) << "fade " << fade;
      since = until;
    }
  }
}

TEST_F(ViewerTest, CommandLineSettlesBaseDirectoryAndRetraceSwitch) {
  pics.Write("A.SCR", Scr(7));
  work.Write("xv/B.SCR", Scr(9));
  struct Case {
    const char* Name;
    std::vector<std::string> Args;  // "@" stands for the pictures directory
    std::string WorkingDirectory;   // "@" pictures, "" the palette directory
    std::string BaseDirectory;
    bool Vsync;
    uint16_t Entries;
    uint8_t Colour;  // the first picture's colour; 0: nothing drawn
  };
  const std::string p = pics.Path();
  // Which parameters are the retrace switch is the machine services' table; here: the switch
  // reaches the whole program, and the first parameter is the directory whatever it looks like.
  const Case cases[] = {
      {"directory", {"@"}, "", p, true, 1, 7},
      {"trailing separator kept", {"@/"}, "", p + "/", true, 1, 7},
      {"switch after the directory", {"@", "/v"}, "", p, false, 1, 7},
      {"switch alone is the directory", {"/V"}, "", "/V", false, 0, 0},
      {"directory named like the switch", {"xv"}, "", "xv", false, 1, 9},
      // The current directory as the host spells it (backslashes on Windows).
      {"no parameter: the current directory",
       {},
       "@",
       std::filesystem::path(p).make_preferred().string(),
       true,
       1,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RunSetup setup = ScriptFor({kEsc});
    setup.Args.clear();
    for (const std::string& a : c.Args) setup.Args.push_back(a[0] == '@' ? p + a.substr(1) : a);
    if (c.WorkingDirectory == "@") {
      WritePaletteFiles(pics);
      setup.WorkingDirectory = p;
    }
    ViewerRun run = Start(setup);
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_EQ(run.Waits.size(), 1u);
    EXPECT_EQ(run.Waits[0].BaseDirectory, c.BaseDirectory);
    EXPECT_EQ(run.Waits[0].VsyncEnabled, c.Vsync);
    EXPECT_EQ(app::State.Catalogue.EntryCount, c.Entries);
    // Without the retrace wait nothing polls the status register.
    EXPECT_EQ(CountAccesses(run.Trace, 0, run.Trace.size(), 0x3DA, false) > 0, c.Vsync);
    if (c.Colour != 0) {
      EXPECT_EQ(run.Shots[0].Video, FilledScreen(c.Colour));
      EXPECT_EQ(run.Shots[0].Dac, Dac1());
    } else {
      EXPECT_EQ(run.Shots[0].Video, FilledScreen(0));  // mode 13h's cleared screen
    }
  }
}

// F300: a first parameter that names a file views the file's directory from that file on, or from
// the first entry when the catalogue does not list it.
TEST_F(ViewerTest, AFileParameterStartsAtThatFile) {
  pics.Write("A.SCR", Scr(7));
  pics.Write("B.SCR", Scr(8));
  pics.Write("C.SCR", Scr(9));
  pics.Write("NOTES.TXT", "not a picture");
  const std::string p = pics.Path();
  const struct {
    const char* Name;
    std::vector<std::string> Args;  // "@" stands for the pictures directory
    bool InPictures;                // run with the pictures directory as the current one
    std::string BaseDirectory;
    uint16_t Entry;
    bool Vsync;
  } cases[] = {
      {"a file", {"@/B.SCR"}, false, p, 1, true},
      {"a name in another case", {"@/c.scr"}, false, p, 2, true},
      {"with the retrace switch", {"@/C.SCR", "/v"}, false, p, 2, false},
      {"a file the catalogue does not list", {"@/NOTES.TXT"}, false, p, 0, true},
      {"a name without a directory", {"B.SCR"}, true, ".", 1, true},
      {"a missing file is a directory as before", {"@/D.SCR"}, false, p + "/D.SCR", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RunSetup setup = ScriptFor({kEsc});
    setup.Args.clear();
    for (const std::string& a : c.Args) setup.Args.push_back(a[0] == '@' ? p + a.substr(1) : a);
    if (c.InPictures) {
      WritePaletteFiles(pics);
      setup.WorkingDirectory = p;
    }
    ViewerRun run = Start(setup);
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_EQ(run.Waits.size(), 1u);
    EXPECT_EQ(run.Waits[0].BaseDirectory, c.BaseDirectory);
    EXPECT_EQ(run.Waits[0].CurrentEntry, c.Entry);
    EXPECT_EQ(run.Waits[0].VsyncEnabled, c.Vsync);
    const bool listed = c.BaseDirectory == p || c.BaseDirectory == ".";
    EXPECT_EQ(run.Shots[0].Video, FilledScreen(listed ? uint8_t(7 + c.Entry) : 0));
  }
  EXPECT_EQ(app::DirectoryOfFile("/X.DAT"), "/");
  EXPECT_EQ(app::NameOfFile("/X.DAT"), "X.DAT");
}

// F301: each palette file comes from the current directory, or from the viewed directory when the
// current one has no file of that name; with neither, the BIOS colours stay and stderr says so.
TEST_F(ViewerTest, PaletteFilesComeFromTheCurrentDirectoryElseTheViewedOne) {
  const Dac bios = [] {
    Dac dac;
    pc::DefaultPalette256(dac.data());
    return dac;
  }();
  const struct {
    const char* Name;
    bool CurrentHasFirst, ViewedHasBoth;
    Dac First, Second;  // the DAC before and after Space
    bool Warned;
  } cases[] = {
      {"current directory's files win", true, true, Dac1(), Dac2(), false},
      {"viewed directory's files", false, true, DacGrf(), Dac2(), false},
      {"neither has the first: the BIOS colours, and stderr says so", false, false, bios, Dac2(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir current, viewed;
    viewed.Write("A.SCR", Scr(7));
    if (c.CurrentHasFirst) current.Write("paleta1.pal", JascPal(Palette1Entry));
    current.Write("paleta2.pal", JascPal(Palette2Entry));
    if (c.ViewedHasBoth) {
      viewed.Write("PALETA1.PAL", JascPal(GrfPaletteEntry));  // names resolve as on DOS
      viewed.Write("paleta2.pal", JascPal(Palette1Entry));
    }
    RunSetup setup = ScriptFor({kSpace, kEsc});
    setup.Args = {viewed.Path()};
    setup.WorkingDirectory = current.Path();
    testing::internal::CaptureStderr();
    ViewerRun run = Start(setup);
    const std::string stderr_text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_EQ(run.Shots.size(), 2u);
    EXPECT_EQ(run.Shots[0].Video, FilledScreen(7));
    EXPECT_EQ(run.Shots[0].Dac, c.First);
    EXPECT_EQ(run.Shots[1].Dac, c.Second);
    EXPECT_EQ(stderr_text, c.Warned ? "viewer: no paleta1.pal in the current directory or in " +
                                          viewed.Path() + ": colours are the VGA defaults\n"
                                    : "");
  }
}

}  // namespace
}  // namespace viewer_test
