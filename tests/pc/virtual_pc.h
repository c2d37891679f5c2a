// SPDX-License-Identifier: GPL-3.0-or-later
// Test fixture for the stand-in PC: a powered-on PC on the virtual clock, and a host that records
// what the PC asks of it and delivers key words at chosen moments.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/machine_state.h"

namespace pc_test {

class RecordingHost : public pc::Host {
 public:
  struct Run {
    uint64_t At;
    uint64_t Deadline;
    pc::WaitReason Reason;
  };

  void ShowFrame() override { frames.push_back(pc::ClockNow()); }

  // Sleeps to the deadline, or to the first scheduled key due by then, which it delivers.
  void RunUntil(uint64_t deadline_ns, pc::WaitReason reason) override {
    runs.push_back(Run{pc::ClockNow(), deadline_ns, reason});
    if (next_key < keys.size() && keys[next_key].first <= deadline_ns) {
      pc::SleepUntil(keys[next_key].first);
      pc::DeliverKeyWord(keys[next_key].second);
      next_key++;
      if (on_key != nullptr) on_key();
      return;
    }
    pc::SleepUntil(deadline_ns);
  }

  void VideoModeChanged(uint8_t mode) override { modes.push_back(mode); }

  void ScheduleKey(uint64_t at_ns, uint16_t key_word) { keys.emplace_back(at_ns, key_word); }

  std::vector<uint64_t> frames;
  std::vector<Run> runs;
  std::vector<uint8_t> modes;
  std::vector<std::pair<uint64_t, uint16_t>> keys;
  size_t next_key = 0;
  void (*on_key)() = nullptr;  // called after each delivered key
};

// A fresh PC on the virtual clock at `kStart`, with no host installed.
class VirtualPc : public ::testing::Test {
 protected:
  static constexpr uint64_t kStart = 0;
  void SetUp() override {
    pc::SetHost(nullptr);
    pc::UseVirtualClock(kStart);
    pc::ResetMachine();
  }
  void TearDown() override {
    pc::SetHost(nullptr);
    pc::UseRealClock();
  }
};

}  // namespace pc_test
