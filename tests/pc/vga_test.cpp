// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in VGA: DAC indexes, wrap and 6-bit values; the BIOS default colours and mode set; the
// retrace timing of input status register 1 on the virtual clock.
#include "pc/vga.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/bios.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/vga_dac.h"
#include "pc/vga_status.h"
#include "pc/virtual_pc.h"

namespace {

using pc_test::RecordingHost;
using pc_test::VirtualPc;

TEST(VgaDac, WritesWrapAfterEntry255AndKeepLowSixBits) {
  pc::VgaDac dac;
  pc::DacReset(dac);
  pc::DacSetWriteIndex(dac, 254);
  const uint8_t written[9] = {0xC1, 0x42, 0x03, 0xFF, 0x3F, 0x80, 0x15, 0x2A, 0x7F};
  for (uint8_t v : written) pc::DacWriteData(dac, v);
  const uint8_t entry254[3] = {0x01, 0x02, 0x03}, entry255[3] = {0x3F, 0x3F, 0x00},
                entry0[3] = {0x15, 0x2A, 0x3F};
  EXPECT_EQ(0, std::memcmp(&dac.Entries[254 * 3], entry254, 3));
  EXPECT_EQ(0, std::memcmp(&dac.Entries[255 * 3], entry255, 3));
  EXPECT_EQ(0, std::memcmp(&dac.Entries[0], entry0, 3));
  EXPECT_EQ(1, dac.WriteIndex);

  pc::DacSetReadIndex(dac, 255);
  const uint8_t expected[6] = {0x3F, 0x3F, 0x00, 0x15, 0x2A, 0x3F};
  for (uint8_t v : expected) EXPECT_EQ(v, pc::DacReadData(dac));
  EXPECT_EQ(1, dac.ReadIndex);
}

TEST(VgaDac, AnEntryChangesOnlyWhenItsBlueArrives) {
  pc::VgaDac dac;
  pc::DacReset(dac);
  pc::DacSetWriteIndex(dac, 7);
  pc::DacWriteData(dac, 10);
  pc::DacWriteData(dac, 20);
  EXPECT_EQ(0, dac.Entries[21]);
  // A new index starts a new entry: the half-written one is lost.
  pc::DacSetWriteIndex(dac, 7);
  for (uint8_t v : {1, 2, 3}) pc::DacWriteData(dac, v);
  EXPECT_EQ(1, dac.Entries[21]);
  EXPECT_EQ(2, dac.Entries[22]);
  EXPECT_EQ(3, dac.Entries[23]);
}

TEST(VgaDac, EveryByteValueIsStoredAsItsLowSixBits) {
  pc::VgaDac dac;
  pc::DacReset(dac);
  pc::DacSetWriteIndex(dac, 0);
  for (int i = 0; i < 768; i++) pc::DacWriteData(dac, static_cast<uint8_t>(i));
  for (int i = 0; i < 768; i++) ASSERT_EQ(i & 0x3F, dac.Entries[i]) << i;
}

TEST_F(VirtualPc, DacPortsReachTheDacAndReportItsState) {
  pc::PortOut8(0x3C8, 3);
  EXPECT_EQ(0x00, pc::PortIn8(0x3C7));
  EXPECT_EQ(3, pc::PortIn8(0x3C8));
  for (uint8_t v : {63, 32, 1}) pc::PortOut8(0x3C9, v);
  pc::PortOut8(0x3C7, 3);
  EXPECT_EQ(0x03, pc::PortIn8(0x3C7));
  EXPECT_EQ(63, pc::PortIn8(0x3C9));
  EXPECT_EQ(32, pc::PortIn8(0x3C9));
  EXPECT_EQ(1, pc::PortIn8(0x3C9));
  EXPECT_EQ(63, pc::DacEntries()[9]);
}

TEST(VgaDac, DefaultPaletteHasTheBiosColours) {
  uint8_t palette[768];
  pc::DefaultPalette256(palette);
  struct Case {
    int Entry;
    uint8_t R, G, B;
  };
  const Case cases[] = {
      {0, 0, 0, 0},     {1, 0, 0, 42},    {6, 42, 21, 0},    {7, 42, 42, 42},   {8, 21, 21, 21},
      {14, 63, 63, 21}, {15, 63, 63, 63}, {16, 0, 0, 0},     {17, 5, 5, 5},     {23, 24, 24, 24},
      {31, 63, 63, 63}, {32, 0, 0, 63},   {33, 16, 0, 63},   {36, 63, 0, 63},   {40, 63, 0, 0},
      {44, 63, 63, 0},  {48, 0, 63, 0},   {52, 0, 63, 63},   {55, 0, 16, 63},   {56, 31, 31, 63},
      {80, 45, 45, 63}, {104, 0, 0, 28},  {116, 28, 28, 0},  {128, 14, 14, 28}, {152, 20, 20, 28},
      {176, 0, 0, 16},  {200, 8, 8, 16},  {224, 11, 11, 16}, {247, 11, 12, 16}, {248, 0, 0, 0},
      {255, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.R, palette[c.Entry * 3]) << c.Entry;
    EXPECT_EQ(c.G, palette[c.Entry * 3 + 1]) << c.Entry;
    EXPECT_EQ(c.B, palette[c.Entry * 3 + 2]) << c.Entry;
  }
  for (int i = 0; i < 768; i++) ASSERT_LE(palette[i], 63) << i;
}

TEST(VgaDac, TextPaletteIsTheEgaTable) {
  uint8_t palette[192];
  pc::DefaultPaletteText(palette);
  struct Case {
    int Entry;
    uint8_t R, G, B;
  };
  // rgbRGB: 0x01 blue, 0x06 red and green, 0x14 brown (EGA colour 6), 0x3F white.
  const Case cases[] = {{0, 0, 0, 0},      {1, 0, 0, 42},      {6, 42, 42, 0},
                        {0x14, 42, 21, 0}, {0x38, 21, 21, 21}, {0x3F, 63, 63, 63}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.R, palette[c.Entry * 3]) << c.Entry;
    EXPECT_EQ(c.G, palette[c.Entry * 3 + 1]) << c.Entry;
    EXPECT_EQ(c.B, palette[c.Entry * 3 + 2]) << c.Entry;
  }
}

TEST_F(VirtualPc, ModeSetClearsTheScreenLoadsColoursAndTellsTheHost) {
  RecordingHost host;
  pc::SetHost(&host);
  EXPECT_EQ(0x03, pc::CurrentVideoMode());
  for (uint32_t i = 0; i < 0x10000; i++) pc::MemWriteByte(pc::kVideoMemory + i, 0x5A);
  pc::PortOut8(0x3C8, 100);  // indexes left anywhere

  pc::BiosSetVideoMode(0x13);
  EXPECT_EQ(0x13, pc::CurrentVideoMode());
  uint8_t expected[768];
  pc::DefaultPalette256(expected);
  EXPECT_EQ(0, std::memcmp(expected, pc::DacEntries(), 768));
  for (uint32_t i = 0; i < 0x10000; i++) ASSERT_EQ(0, pc::MemReadByte(pc::kVideoMemory + i)) << i;
  // The DAC reads back from entry 0 after a mode set.
  pc::PortOut8(0x3C7, 0);
  EXPECT_EQ(expected[0], pc::PortIn8(0x3C9));

  pc::MemWriteByte(pc::kVideoMemory, 9);
  pc::BiosSetVideoMode(0x93);  // bit 7: keep video memory
  EXPECT_EQ(9, pc::MemReadByte(pc::kVideoMemory));

  pc::BiosSetVideoMode(0x03);
  EXPECT_EQ(0x03, pc::CurrentVideoMode());
  uint8_t text[192];
  pc::DefaultPaletteText(text);
  EXPECT_EQ(0, std::memcmp(text, pc::DacEntries(), 192));
  EXPECT_EQ(0x0720, pc::MemReadWord(pc::kTextMemory));
  EXPECT_EQ(0x0720, pc::MemReadWord(pc::kTextMemory + 0x7FFE));

  pc::BiosSetVideoMode(0x12);  // a mode this VGA does not have: nothing happens
  EXPECT_EQ(0x03, pc::CurrentVideoMode());
  EXPECT_EQ((std::vector<uint8_t>{0x13, 0x13, 0x03}), host.modes);
}

// The one place that pins the retrace period; other tests count in pc::RetraceStart frames.
TEST(VgaStatus, RetraceComesAtTheModeThirteenRate) {
  // A frame is 800 x 449 dots at 25.175 MHz: 14,268,123.138 ns, 70.086 Hz. Frame k begins at
  // k x 359,200 / 25,175,000 s rounded up to whole ns, so that no rounding adds up over a run.
  struct Case {
    uint64_t Frame;
    uint64_t StartNs;
  } cases[] = {
      {0, 0},
      {1, 14268124},
      {2, 28536247},
      {1000, 14268123139},
      {70086, 999995678253},  // the frames of about one second
      {1000000, 14268123138034},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::RetraceStart(c.Frame), c.StartNs) << c.Frame;
    EXPECT_EQ(pc::FrameAt(c.StartNs), c.Frame) << c.Frame;
    if (c.Frame > 0) {
      EXPECT_EQ(pc::FrameAt(c.StartNs - 1), c.Frame - 1) << c.Frame;
    }
  }
  EXPECT_EQ(pc::RetracePulseNs(), 63555u);  // 2 lines of 800 dots
}

TEST(VgaStatus, RetraceBitIsOnDuringThePulseAndStickyAfterIt) {
  const uint64_t p = pc::RetraceStart(1), pulse = pc::RetracePulseNs();
  struct Read {
    uint64_t At;
    uint8_t Bit;
  };
  struct Case {
    const char* Name;
    std::vector<Read> Reads;
  };
  const Case cases[] = {
      {"pulse on, then over", {{0, 8}, {pulse / 2, 8}, {pulse - 1, 8}, {pulse, 0}, {p - 1, 0}}},
      {"pulse missed by the poller", {{pulse + 1, 0}, {p + pulse + 10, 8}, {p + pulse + 11, 0}}},
      {"several frames missed: one report",
       {{1000000, 0}, {5 * p + 1000000, 8}, {5 * p + 1000001, 0}, {6 * p, 8}}},
      {"sticky report, then the next pulse", {{p - 1, 0}, {p + pulse + 5, 8}, {2 * p + 1, 8}}},
  };
  for (const Case& c : cases) {
    pc::VgaStatus status;
    pc::StatusReset(status, c.Reads.front().At);
    for (const Read& r : c.Reads) {
      uint8_t value = pc::StatusRead(status, r.At);
      EXPECT_EQ(r.Bit, value & pc::kStatusRetrace) << c.Name << " at " << r.At;
      EXPECT_EQ(r.Bit ? 1 : 0, value & pc::kStatusDisplayDisabled) << c.Name;
    }
  }
}

TEST(VgaStatus, NextChangeIsThePulseEndOrTheNextRetrace) {
  const uint64_t p = pc::RetraceStart(1), pulse = pc::RetracePulseNs();
  EXPECT_EQ(pulse, pc::StatusNextChange(0));
  EXPECT_EQ(p, pc::StatusNextChange(pulse));
  EXPECT_EQ(pc::RetraceStart(2), pc::StatusNextChange(p + pulse + 3));
}

// The retrace wait of the presentation: while bit 3 is 0, then while it is 1.
int WaitVerticalRetrace() {
  int reads = 0;
  do reads++;
  while (!(pc::PortIn8(0x3DA) & 8));
  do reads++;
  while (pc::PortIn8(0x3DA) & 8);
  return reads;
}

TEST_F(VirtualPc, RetraceWaitsSleepToEachRetraceAndShowOneFrameEach) {
  RecordingHost host;
  pc::SetHost(&host);
  WaitVerticalRetrace();  // ends with the pulse under way at power-on
  size_t frames_before = host.frames.size();
  for (int i = 0; i < 32; i++) {
    int reads = WaitVerticalRetrace();
    EXPECT_LE(reads, 4) << "a wait that polls more is spinning";
  }
  EXPECT_EQ(pc::RetraceStart(32) + pc::RetracePulseNs(), pc::ClockNow());
  ASSERT_EQ(frames_before + 32, host.frames.size());
  // Each frame is shown as its retrace begins.
  for (int i = 0; i < 32; i++) EXPECT_EQ(pc::RetraceStart(i + 1), host.frames[frames_before + i]);
  for (const RecordingHost::Run& run : host.runs) {
    EXPECT_EQ(pc::WaitReason::Retrace, run.Reason);
    EXPECT_GT(run.Deadline, run.At);
  }
}

TEST_F(VirtualPc, RetraceWaitWithoutHostAdvancesTheClock) {
  for (int i = 0; i < 32; i++) WaitVerticalRetrace();
  // The first wait ends with the pulse under way at power-on.
  EXPECT_EQ(pc::RetraceStart(31) + pc::RetracePulseNs(), pc::ClockNow());
}

}  // namespace
