// SPDX-License-Identifier: GPL-3.0-or-later
// Loads of files that behave as no picture does: a file that grows while it is read (as one still
// being copied in), and run-length files of many megabytes that never end their records. The load
// stays within the pixel pool and reads a bounded number of bytes.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "decoding/run_length.h"
#include "decoding_fixture.h"
#include "pc/dos_files.h"

namespace decoding_test {
namespace {

using decoding::LoadImage;
using decoding::Store;

constexpr uint16_t kFailed = decoding::kLoadFailed;
constexpr uint32_t kPool = decoding::kPixelPoolSize;

// What the read hook does: appends `Chunk` to `Path` after every host read until `Left` bytes have
// been appended, and counts the bytes every read delivered.
struct Growth {
  std::string Path;
  Bytes Chunk;
  size_t Left = 0;
  uint64_t Delivered = 0;
};
Growth growth;

void AfterRead(pc::DosHandle, uint32_t delivered) {
  growth.Delivered += delivered;
  if (growth.Left == 0 || growth.Chunk.empty()) return;
  const int fd = open(growth.Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = write(fd, growth.Chunk.data(), growth.Chunk.size());
  close(fd);
  if (n > 0) growth.Left -= std::min(growth.Left, static_cast<size_t>(n));
}

class HostileFileTest : public DecodingTest {
 protected:
  void SetUp() override {
    DecodingTest::SetUp();
    growth = Growth();
    pc::SetDosReadHook(AfterRead);
  }
  void TearDown() override {
    pc::SetDosReadHook(nullptr);
    DecodingTest::TearDown();
  }
};

TEST_F(HostileFileTest, AFileThatGrowsDuringTheLoadStaysWithinThePool) {
  const Bytes dat = Ramp(1040000);  // 32,500 rows of 32, 8,576 bytes short of the pool's end
  struct Case {
    const char* What;
    const char* Name;
    uint16_t Selector;
    Bytes File;
    Bytes Chunk;  // appended after every read, 8 MiB in all
    uint16_t Result;
  } cases[] = {
      // The rows are those of the length measured when the load began.
      {"DAT", "X.DAT", 0, dat, Ramp(8192), 0},
      // The runs follow the file as it grows, until one would pass the pool's end.
      {"SPK", "X.SPK", 0, SpkLiteral(Ramp(1000000)), SpkLiteral(Ramp(8192)), kFailed},
      {"PCK", "X.PCK", 0, Concat({{0x00, 0xFE, 0x00}, Ramp(1000000, 1, true)}), Ramp(8192, 1, true),
       kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetUp();
    Write(c.Name, c.File);
    Write("X.TAB", Tab({0}));
    growth.Path = dir_.File(c.Name);
    growth.Chunk = c.Chunk;
    growth.Left = 8 << 20;
    EXPECT_EQ(LoadImage(c.Name, c.Selector), c.Result);
    EXPECT_LT(growth.Left, size_t{8} << 20) << "the file grew during the load";
    if (c.Result == 0) {
      EXPECT_EQ(Sprite(0).Height, c.File.size() / 32);
      EXPECT_TRUE(Pixels(0) == c.File);
    }
    EXPECT_LE(uint64_t{Sprite(0).PixelOffset} + uint32_t{Sprite(0).Width} * Sprite(0).Height,
              kPool);
    TearDown();
  }
}

// A sparse file of `size` zero bytes.
void WriteZeros(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

TEST_F(HostileFileTest, RunLengthLoadsReadABoundedNumberOfBytes) {
  // The costliest codes that still reach the pool: one record of 4,095 runs FE 01 x (one pixel
  // each, four byte reads with the step back) and its 0xFF, listed 256 times in the TAB, fills the
  // pool exactly and is decoded whole by every sprite.
  Bytes costly = {0x00};
  for (int r = 0; r < 4095; ++r) costly.insert(costly.end(), {0xFE, 0x01, uint8_t(r % 200)});
  costly.push_back(0xFF);
  struct Case {
    const char* What;
    const char* Name;
    Bytes File;  // empty: 5 MiB of zeros (undefined codes only, no end marker)
    uint16_t Result;
    uint16_t Height;  // of every sprite
  } cases[] = {
      {"SPK of zeros", "Z.SPK", {}, 0, 0},
      {"PCK of zeros, 512 records at 0", "Z.PCK", {}, 255, 0},
      {"PCK of the costliest codes, 256 records at 0", "Z.PCK", costly, 255, 4096 / 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetUp();
    if (c.File.empty()) {
      WriteZeros(dir_.File(c.Name), 5 << 20);
      Write("Z.TAB", Bytes(1024, 0));
    } else {
      Write(c.Name, c.File);
      Write("Z.TAB", Bytes(512, 0));
    }
    EXPECT_EQ(LoadImage(c.Name, decoding::kAllSprites), c.Result);
    for (uint16_t i = 0; i < Store.SpriteCount; ++i) ASSERT_EQ(Sprite(i).Height, c.Height) << i;
    // The budget, the TAB and one block of read-ahead.
    EXPECT_LE(growth.Delivered, decoding::kRunLengthBudget + 1024 + 4096);
    TearDown();
  }
}

}  // namespace
}  // namespace decoding_test
