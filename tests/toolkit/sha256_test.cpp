// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 against the published FIPS 180 examples, and against coreutils' sha256sum on every
// length around the padding's boundaries, added in one piece and in every split into two; each
// with the portable compression and with the processor's SHA instructions (where it has them).
#include "toolkit/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

constexpr toolkit::Sha256Engine kEngines[] = {toolkit::Sha256Engine::kPortable,
                                              toolkit::Sha256Engine::kBest};

TEST(Sha256, PublishedExamples) {
  struct Case {
    std::string Message;
    const char* Digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const toolkit::Sha256Engine engine : kEngines) {
    SCOPED_TRACE(static_cast<int>(engine));
    for (const Case& c : cases) {
      EXPECT_EQ(toolkit::Sha256Hex(c.Message.data(), c.Message.size(), engine), c.Digest)
          << c.Message.size() << " bytes";
    }
    // The million a's added in pieces of 7 bytes.
    toolkit::Sha256 pieces(engine);
    for (int i = 0; i < 142857; ++i) pieces.Add("aaaaaaa", 7);
    pieces.Add("a", 1);
    EXPECT_EQ(pieces.HexDigest(), cases[4].Digest);
  }
}

TEST(Sha256, EveryLengthAndSplitAgreesWithSha256sum) {
  test_support::TempDir dir;
  Bytes message(200);
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 151 + 7);
  // Lengths around one and two blocks and the 56-byte point where the length no longer fits.
  for (size_t length : {1, 54, 55, 56, 57, 63, 64, 65, 111, 119, 120, 127, 128, 129, 200}) {
    SCOPED_TRACE(length);
    const std::string path = dir.Write("m", Bytes(message.begin(), message.begin() + length));
    FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char digest[65] = {};
    ASSERT_EQ(std::fread(digest, 1, 64, pipe), 64u);
    pclose(pipe);
    for (const toolkit::Sha256Engine engine : kEngines) {
      EXPECT_EQ(toolkit::Sha256Hex(message.data(), length, engine), digest);
      for (size_t split = 0; split <= length; ++split) {
        toolkit::Sha256 two(engine);
        two.Add(message.data(), split);
        two.Add(message.data() + split, length - split);
        ASSERT_EQ(two.HexDigest(), digest) << "split at " << split;
      }
    }
  }
}

TEST(Sha256, HexDigestsAreRecognised) {
  const std::string good(64, 'a');
  EXPECT_TRUE(toolkit::IsSha256Hex(good));
  EXPECT_TRUE(toolkit::IsSha256Hex(toolkit::Sha256Hex("x", 1)));
  for (const std::string& bad :
       {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "A",
        std::string(63, 'a') + "g", std::string()}) {
    EXPECT_FALSE(toolkit::IsSha256Hex(bad)) << bad;
  }
}

}  // namespace
}  // namespace toolkit_test
