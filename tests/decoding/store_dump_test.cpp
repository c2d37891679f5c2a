// SPDX-License-Identifier: GPL-3.0-or-later
// The store-dump tool, run as a user runs it: the built binary on fixture files, its exact output
// and exit codes.
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "decoding_fixture.h"

namespace decoding_test {
namespace {

// Runs the store-dump binary through the shell and compares its exit code, standard output and
// standard error with expected text. RunStoreDump collects all three into a ToolRun, and Crc turns
// expected pixels and palettes into the checksums that the dump prints in their place. Fixture
// files lie in dir_, while captured standard error goes to a separate scratch directory. Each run
// is a new process, so no store carries over from one run to the next.
struct ToolRun {
  int exit_code;
  std::string out;
  std::string err;
};

// The shell splits args into words, so one string can hold several parameters. Each run overwrites
// stderr.txt, so a scratch directory serves several runs in turn, but not two at once.
ToolRun RunStoreDump(const test_support::TempDir& scratch, const std::string& args) {
  const std::string err_file = scratch.File("stderr.txt");
  const std::string command =
      std::string(DOSGFX_BINARY_DIR "/store-dump") + " " + args + " 2>" + err_file;
  ToolRun run{-1, "", ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) run.out.append(buf, n);
  const int status = pclose(pipe);
  // -1 stands for a run that did not exit normally, as it does when popen fails.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after pclose has waited for the command, when its error text is complete.
  const Bytes err = scratch.Read("stderr.txt");
  run.err.assign(err.begin(), err.end());
  return run;
}

// Eight lower-case hex digits with leading zeros; empty input gives 00000000.
std::string Crc(const Bytes& bytes) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08lx",
                crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
  return text;
}

TEST_F(DecodingTest, StoreDumpPrintsResultsAndTheStore) {
  test_support::TempDir scratch;
  const Bytes literals = Ramp(31, 0, true);
  Write("A.OBR", {0x00, 0x02, 0x00, 0x02, 1, 2, 3, 4});
  Write("b.spk", {0xFF, 0xFF, 0x02, 0x00, 0xFE, 0xFF, 0x01, 0x00, 0x41, 0x42, 0xFD, 0xFF});
  Write("R.PCK", Concat({{0x01, 0xFF}, {0x03, 0xFE, 0x01}, literals, {0xFF}}));
  Write("R.TAB", Tab({0, 2}));
  // Six arguments give five result lines: reset prints none, and the load after it is numbered
  // from 0 again. The missing file gives -1, yet the exit code stays 0.
  const ToolRun run =
      RunStoreDump(scratch, dir_.Path() + " a.obr B.SPK missing.grf reset R.PCK:1 r.pck");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const std::string none = Crc({});
  EXPECT_EQ(run.out,
            "result 0\n"
            "result 1\n"
            "result -1\n"
            "result 0\n"
            "result 2\n"
            "kind 2 open R.PCK tab 2 count 3 frompicture 0 palette " +
                Crc(Bytes(768, 0)) +
                "\n"
                "sprite 0 31 1 0 3 0 " +
                Crc(literals) +
                "\n"
                "sprite 1 31 0 31 1 0 " +
                none +
                "\n"
                "sprite 2 31 1 31 3 0 " +
                Crc(literals) + "\n");

  // A picture with its own palette; no load at all prints the empty store.
  Write("P.GRF", Concat({{0x00, 0x00, 0x00, 0x00, 0x00}, Bytes(768, 255), {7}}));
  // Palette bytes of 255 are expected back as 63.
  EXPECT_EQ(RunStoreDump(scratch, dir_.Path() + " P.GRF").out,
            "result 0\nkind 4 open P.GRF tab 0 count 1 frompicture 1 palette " +
                Crc(Bytes(768, 63)) + "\nsprite 0 1 1 0 0 0 " + Crc({7}) + "\n");
  EXPECT_EQ(RunStoreDump(scratch, dir_.Path()).out,
            "kind 0 open - tab 0 count 0 frompicture 0 palette " + Crc(Bytes(768, 0)) + "\n");
}

TEST_F(DecodingTest, StoreDumpUsage) {
  test_support::TempDir scratch;
  // The number after the colon must be present, numeric, not negative and below 65536.
  struct Case {
    std::string args;
    int exit_code;
    bool usage_on_stdout;
  } cases[] = {
      {"", 2, false},
      {"--help", 0, true},
      {dir_.Path() + " --help", 0, true},
      {dir_.Path() + " A.OBR:x", 2, false},
      {dir_.Path() + " A.OBR:65536", 2, false},
      {dir_.Path() + " A.OBR:", 2, false},
      {dir_.Path() + " A.OBR:-1", 2, false},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunStoreDump(scratch, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args;
    if (c.usage_on_stdout) {
      // rfind from position 0 matches only at the start of the output.
      EXPECT_EQ(run.out.rfind("usage: store-dump DIR", 0), 0u) << c.args;
    } else {
      EXPECT_EQ(run.out, "") << c.args;  // no load is made before the arguments are checked
      EXPECT_NE(run.err.find("usage: store-dump DIR"), std::string::npos) << c.args;
    }
  }
}

}  // namespace
}  // namespace decoding_test
