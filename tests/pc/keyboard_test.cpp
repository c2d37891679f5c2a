// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in keyboard interrupt: storing at the ring's tail within the BIOS's ring bounds, and
// dropping keys when the ring is full.
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include "pc/memory.h"
#include "pc/virtual_pc.h"

namespace {

using pc_test::VirtualPc;

TEST_F(VirtualPc, DeliverKeyWordStoresAtTheTailOrDrops) {
  struct Case {
    uint16_t Head, Tail;
    bool Stored;
    uint16_t NewTail;
  };
  const Case cases[] = {
      {0x1E, 0x1E, true, 0x20},   // empty ring
      {0x20, 0x3C, true, 0x1E},   // last slot: the tail wraps from the end pointer to the start
      {0x1E, 0x3C, false, 0x3C},  // full: tail + 2 wraps onto the head
      {0x24, 0x22, false, 0x22},  // full in the middle
      {0x24, 0x20, true, 0x22},   // one slot left before the head
  };
  for (const Case& c : cases) {
    pc::ResetMachine();
    pc::MemWriteWord(pc::kBdaKeyboardHead, c.Head);
    pc::MemWriteWord(pc::kBdaKeyboardTail, c.Tail);
    EXPECT_EQ(c.Stored, pc::DeliverKeyWord(0x4B00)) << c.Head << "/" << c.Tail;
    EXPECT_EQ(c.NewTail, pc::MemReadWord(pc::kBdaKeyboardTail)) << c.Head << "/" << c.Tail;
    EXPECT_EQ(c.Stored ? 0x4B00 : 0, pc::MemReadWord(0x400u + c.Tail)) << c.Head << "/" << c.Tail;
    EXPECT_EQ(c.Head, pc::MemReadWord(pc::kBdaKeyboardHead));
  }
}

TEST_F(VirtualPc, FullRingHoldsFifteenKeysAndDropsTheRest) {
  for (uint16_t i = 0; i < 15; i++) EXPECT_TRUE(pc::DeliverKeyWord(0x1000 + i)) << i;
  EXPECT_FALSE(pc::DeliverKeyWord(0x2000));
  EXPECT_FALSE(pc::DeliverKeyWord(0x2001));
  EXPECT_EQ(0x3C, pc::MemReadWord(pc::kBdaKeyboardTail));
  for (uint16_t i = 0; i < 15; i++) EXPECT_EQ(0x1000 + i, pc::MemReadWord(0x41E + 2 * i));
  EXPECT_EQ(0, pc::MemReadWord(0x43C));  // the free slot
}

TEST_F(VirtualPc, RingBoundsComeFromTheBiosPointers) {
  pc::MemWriteWord(pc::kBdaKeyboardBufferStart, 0x1E);
  pc::MemWriteWord(pc::kBdaKeyboardBufferEnd, 0x24);  // three slots
  pc::MemWriteWord(pc::kBdaKeyboardHead, 0x20);
  pc::MemWriteWord(pc::kBdaKeyboardTail, 0x20);
  EXPECT_TRUE(pc::DeliverKeyWord(1));
  EXPECT_TRUE(pc::DeliverKeyWord(2));
  EXPECT_EQ(0x1E, pc::MemReadWord(pc::kBdaKeyboardTail));
  EXPECT_FALSE(pc::DeliverKeyWord(3));
}

}  // namespace
