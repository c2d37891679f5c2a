// SPDX-License-Identifier: GPL-3.0-or-later
// File and directory services: the pending I/O result, byte and text files, fatal errors in the
// converter's mode, search, command line and standard output.
#include "machine/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos_files.h"
#include "pc/runtime.h"
#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// Exercises the file services on real files in a temporary directory, with the pending I/O result
// as the thread through the tests. A failing operation records a code, and byte operations on any
// file then do nothing until TakeIoResult hands the code over and clears it. The tests therefore
// take the result after each expected failure, and a final 0 shows that the steps before it
// recorded nothing. Where an error may end the program, the operations run inside pc::RunProgram
// and are judged by the exit code.
class FilesTest : public ::testing::Test {
 protected:
  // The state of the file services is not part of the fixture and outlives a test, so it is reset
  // on both sides: a result left pending here would make the next test's operations do nothing.
  void SetUp() override { machine::StartFiles(); }
  void TearDown() override { machine::StartFiles(); }
  TempDir dir_;
};

TEST_F(FilesTest, PendingResultBlocksByteOperationsUntilTaken) {
  dir_.Write("data.bin", std::vector<uint8_t>{10, 20, 30, 40});
  // Two variables, to show that the pending result is shared: the failure on one blocks the other.
  machine::ByteFile missing, file;
  (void)machine::OpenForReading(missing, dir_.File("missing.bin"));
  EXPECT_FALSE(machine::IsOpen(missing));
  // With a result pending, nothing happens: the open is skipped and reads deliver nothing.
  (void)machine::OpenForReading(file, dir_.File("data.bin"));
  EXPECT_FALSE(machine::IsOpen(file));
  // Taking the result also clears it, so the second call gives 0 and the next open goes ahead.
  EXPECT_EQ(machine::TakeIoResult(), pc::kDosFileNotFound);
  EXPECT_EQ(machine::TakeIoResult(), 0);

  (void)machine::OpenForReading(file, dir_.File("DATA.BIN"));
  ASSERT_TRUE(machine::IsOpen(file));
  EXPECT_EQ(machine::Length(file), 4u);
  uint8_t buf[8] = {};
  // Three of the four bytes are read, so the next request for five finds one left and returns 1.
  EXPECT_EQ(machine::ReadBytes(file, buf, 3), 3u);
  EXPECT_EQ(machine::Position(file), 3u);
  EXPECT_FALSE(machine::AtEnd(file));
  EXPECT_EQ(machine::ReadBytes(file, buf + 3, 5), 1u);  // fewer at the end: no error
  EXPECT_TRUE(machine::AtEnd(file));
  EXPECT_EQ(machine::TakeIoResult(), 0);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{10, 20, 30, 40}));

  machine::SetPosition(file, 1);
  (void)machine::OpenForReading(missing, dir_.File("missing.bin"));  // a result pending again
  EXPECT_EQ(machine::ReadBytes(file, buf, 2), 0u);
  // Zero is only the answer given while a result is pending. The real position is still 1, as the
  // read after TakeIoResult shows by starting with 20, the second byte.
  EXPECT_EQ(machine::Position(file), 0u);
  machine::Close(file);  // does nothing while a result is pending
  EXPECT_TRUE(machine::IsOpen(file));
  EXPECT_EQ(machine::TakeIoResult(), pc::kDosFileNotFound);
  EXPECT_EQ(machine::ReadBytes(file, buf, 2), 2u);  // the position set before is kept
  EXPECT_EQ(buf[0], 20);
  machine::Close(file);
  EXPECT_FALSE(machine::IsOpen(file));
  EXPECT_EQ(machine::TakeIoResult(), 0);
}

// Reads of many sizes and jumps in both directions must look as if each went straight to the file,
// whatever has been buffered.
TEST_F(FilesTest, ReadingAheadKeepsPositionsAndCountsOfTheFile) {
  std::vector<uint8_t> bytes(10000);
  // The i * 7 part repeats every 256 bytes, and i / 256 shifts each repeat by one, so data from a
  // wrong block is noticed: byte 0 is 0, byte 256 is 1 and byte 4096 is 16.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  dir_.Write("big.dat", bytes);
  machine::ByteFile file;
  (void)machine::OpenForReading(file, dir_.File("big.dat"));
  // Must hold the longest read below, 5000 bytes.
  std::vector<uint8_t> buf(6000);
  // Reads at the current position; expect_from does not seek, it only says where in the source the
  // bytes should come from. Just the bytes delivered are compared, so short reads work too.
  auto read = [&](uint32_t count, uint32_t expect_from, uint32_t expect_count) {
    const uint32_t got = machine::ReadBytes(file, buf.data(), count);
    EXPECT_EQ(got, expect_count) << "read " << count << " at " << expect_from;
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got, bytes.begin() + expect_from))
        << "read " << count << " at " << expect_from;
  };
  read(1, 0, 1);
  EXPECT_EQ(machine::Position(file), 1u);
  machine::SetPosition(file, 0);  // a step back inside what was read ahead
  read(3, 0, 3);
  read(4093, 3, 4093);  // up to a block boundary
  EXPECT_FALSE(machine::AtEnd(file));
  EXPECT_EQ(machine::Position(file), 4096u);
  read(5000, 4096, 5000);  // longer than a block
  EXPECT_EQ(machine::Position(file), 9096u);
  machine::SetPosition(file, 9095);
  read(1, 9095, 1);
  // Only 10000 - 9096 = 904 bytes remain, so the request for 1000 is cut short and ends exactly at
  // the end of the file.
  read(1000, 9096, 904);
  EXPECT_TRUE(machine::AtEnd(file));
  EXPECT_EQ(machine::Position(file), 10000u);
  machine::SetPosition(file, 100);
  EXPECT_FALSE(machine::AtEnd(file));
  read(2, 100, 2);
  // A position past the end is accepted without an error, as the final result of 0 confirms.
  machine::SetPosition(file, 20000);  // past the end: nothing to read
  EXPECT_EQ(machine::ReadBytes(file, buf.data(), 5), 0u);
  EXPECT_TRUE(machine::AtEnd(file));
  machine::Close(file);
  EXPECT_EQ(machine::TakeIoResult(), 0);
}

TEST_F(FilesTest, OperationsOnAClosedFileRecordFileNotOpen) {
  uint8_t buf[4] = {};
  // Not empty, so that the ReadLine entry proves the string is cleared even when the file is not
  // open.
  std::string line = "left over";
  using Op = void (*)(machine::ByteFile&, machine::TextFile&, uint8_t*, std::string&);
  // Lambdas without captures convert to plain function pointers, so the files, buffer and line
  // come in as parameters. Both end tests answer true on a closed file, which lets a loop that
  // reads up to the end stop.
  const Op ops[] = {
      [](machine::ByteFile& f, machine::TextFile&, uint8_t* b, std::string&) {
        EXPECT_EQ(machine::ReadBytes(f, b, 4), 0u);
      },
      [](machine::ByteFile& f, machine::TextFile&, uint8_t* b, std::string&) {
        EXPECT_EQ(machine::WriteBytes(f, b, 4), 0u);
      },
      [](machine::ByteFile& f, machine::TextFile&, uint8_t*, std::string&) {
        machine::SetPosition(f, 0);
      },
      [](machine::ByteFile& f, machine::TextFile&, uint8_t*, std::string&) {
        EXPECT_EQ(machine::Length(f), 0u);
      },
      [](machine::ByteFile& f, machine::TextFile&, uint8_t*, std::string&) {
        EXPECT_TRUE(machine::AtEnd(f));
      },
      [](machine::ByteFile& f, machine::TextFile&, uint8_t*, std::string&) { machine::Close(f); },
      [](machine::ByteFile&, machine::TextFile& t, uint8_t*, std::string& l) {
        machine::ReadLine(t, l);
        EXPECT_EQ(l, "");
      },
      [](machine::ByteFile&, machine::TextFile& t, uint8_t*, std::string&) {
        EXPECT_TRUE(machine::TextAtEnd(t));
      },
      [](machine::ByteFile&, machine::TextFile& t, uint8_t*, std::string&) {
        machine::CloseText(t);
      },
  };
  for (size_t i = 0; i < std::size(ops); ++i) {
    // New variables for each operation, never opened. Taking the result below also clears it,
    // otherwise the next operation would be blocked and its own error not seen.
    machine::ByteFile file;
    machine::TextFile text;
    ops[i](file, text, buf, line);
    EXPECT_EQ(machine::TakeIoResult(), 103) << "operation " << i;
  }
}

TEST_F(FilesTest, WritingCreatesEmptiesAndReopens) {
  dir_.Write("out.obr", "previous contents");
  machine::ByteFile file;
  (void)machine::CreateForWriting(file, dir_.File("OUT.OBR"));
  ASSERT_TRUE(machine::IsOpen(file));
  EXPECT_EQ(machine::WriteBytes(file, "abc", 3), 3u);
  // The old contents were 17 bytes long, so a length of 3 shows that creating the file emptied it,
  // although the name was given in another case.
  EXPECT_EQ(machine::Length(file), 3u);
  // Opening a file variable that is open closes it first.
  (void)machine::OpenForReading(file, dir_.File("out.obr"));
  uint8_t buf[8] = {};
  // Reading back all three bytes shows that the implicit close wrote them out first.
  EXPECT_EQ(machine::ReadBytes(file, buf, 8), 3u);
  machine::Close(file);
  EXPECT_EQ(machine::TakeIoResult(), 0);

  (void)machine::CreateNewForWriting(file, dir_.File("out.obr"));
  // An existing file is refused and the variable stays closed, unlike CreateForWriting above,
  // which empties the file.
  EXPECT_FALSE(machine::IsOpen(file));
  EXPECT_EQ(machine::TakeIoResult(), pc::kDosFileExists);
  (void)machine::CreateNewForWriting(file, dir_.File("new.tmp"));
  EXPECT_TRUE(machine::IsOpen(file));
  machine::Close(file);
  EXPECT_TRUE(machine::SameFile(dir_.File("NEW.TMP"), dir_.File("new.tmp")));
  // The target exists and holds "abc" while new.tmp is empty, so an empty out.obr afterwards
  // proves that the rename replaced it.
  machine::Rename(dir_.File("new.tmp"), dir_.File("out.obr"));
  EXPECT_EQ(machine::TakeIoResult(), 0);
  EXPECT_TRUE(dir_.Read("out.obr").empty());
  machine::Delete(dir_.File("out.obr"));
  EXPECT_EQ(machine::TakeIoResult(), 0);
  machine::Delete(dir_.File("out.obr"));
  EXPECT_EQ(machine::TakeIoResult(), pc::kDosFileNotFound);
}

TEST_F(FilesTest, TextFilesReadLineByLine) {
  using Lines = std::vector<std::string>;
  // With the CR at offset 4095 and the LF at 4096, the pair is split by a 4096-byte buffer. The
  // line is also far over 255 characters, so the end has to be found while skipping.
  const std::string long_line(4095, 'x');  // its CR and LF fall on either side of a buffer refill
  struct Case {
    std::string contents;
    Lines lines;
  } cases[] = {
      {"JASC-PAL\r\n0100\r\n256\r\n", {"JASC-PAL", "0100", "256"}},
      {"a\nb\r\nc", {"a", "b", "c"}},  // the last line may lack its end
      {"\n\r\n", {"", ""}},
      {"", {}},
      {"in\rside\n", {"in\rside"}},  // a CR alone does not end a line
      // Lines are cut to 255 characters, the rest skipped up to the line's end.
      {long_line + "\r\nnext\n", {long_line.substr(0, 255), "next"}},
      {std::string(9000, 'y'), {std::string(255, 'y')}},
      {std::string(255, 'z') + "\r\nnext", {std::string(255, 'z'), "next"}},
      {std::string(256, 'z') + "\r\n\r\n", {std::string(255, 'z'), ""}},
  };
  for (const Case& c : cases) {
    dir_.Write("t.pal", c.contents);
    machine::TextFile text;
    (void)machine::OpenText(text, dir_.File("T.PAL"));
    Lines got;
    std::string line;
    // No case has more than three lines; the guard ends the loop if the end of the text is never
    // reported.
    for (int guard = 0; guard < 10 && !machine::TextAtEnd(text); ++guard) {
      machine::ReadLine(text, line);
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines) << c.contents.substr(0, 20);
    // The assignment yields line itself, so ReadLine gets a string with old text in it and must
    // empty it. Reading at the end records no error either, as the result taken below is 0.
    machine::ReadLine(text, line = "stale");
    EXPECT_EQ(line, "");  // at the end: an empty line
    machine::CloseText(text);
    EXPECT_EQ(machine::TakeIoResult(), 0);
  }
  machine::TextFile text;
  (void)machine::OpenText(text, dir_.File("missing.pal"));
  // Taken before the next open, which would otherwise be skipped and leave this code in place of
  // the one for a directory.
  EXPECT_EQ(machine::TakeIoResult(), pc::kDosFileNotFound);
  (void)machine::OpenText(text, dir_.Path());  // a directory
  EXPECT_EQ(machine::TakeIoResult(), pc::kDosAccessDenied);
}

// Programs run through the runtime so that a fatal error comes back as an exit code.
std::string fixture_path;
// Gives back the exit code, whether the action called pc::Halt or a fatal error ended it. The
// actions capture nothing, so they get their path from the global fixture_path.
int RunFatal(pc::Action main) {
  const char* argv[] = {"converter"};
  return pc::RunProgram(1, argv, nullptr, 0, main);
}

// Exit codes 42 to 44 come from the actions' own Halt calls and prove that the program survived
// the file operation. The other rows expect the DOS error code itself, which the action never
// passes to Halt.
TEST_F(FilesTest, FatalModeStopsOnSystemErrorsOnly) {
  fixture_path = dir_.Write("in.bmp", "BM");
  struct Case {
    const char* what;
    pc::Action main;
    int exit_code;
  } cases[] = {
      {"short read",
       [] {
         machine::SetFatalIoErrors(true);
         machine::ByteFile f;
         (void)machine::OpenForReading(f, fixture_path);
         uint8_t buf[8];
         // The file holds two bytes and eight are asked for. A short read is no system error, so
         // the action goes on to its Halt.
         if (machine::ReadBytes(f, buf, 8) == 2) pc::Halt(42);
       },
       42},
      {"failed open is left to the caller",
       [] {
         machine::SetFatalIoErrors(true);
         machine::ByteFile f;
         (void)machine::OpenForReading(f, fixture_path + ".missing");
         // Even in fatal mode a failed open only leaves its result pending, so a program can
         // report a missing file in its own way.
         pc::Halt(machine::TakeIoResult() == pc::kDosFileNotFound ? 43 : 0);
       },
       43},
      {"write on a file open for reading",
       [] {
         machine::SetFatalIoErrors(true);
         machine::ByteFile f;
         (void)machine::OpenForReading(f, fixture_path);
         (void)machine::WriteBytes(f, "x", 1);
       },
       pc::kDosInvalidHandle},
      {"delete of a missing file",
       [] {
         machine::SetFatalIoErrors(true);
         machine::Delete(fixture_path + ".missing");
       },
       pc::kDosFileNotFound},
      {"same error without fatal mode",
       [] {
         machine::Delete(fixture_path + ".missing");
         pc::Halt(machine::TakeIoResult() == pc::kDosFileNotFound ? 44 : 0);
       },
       44},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left behind; the last row relies on fatal mode being off.
    machine::StartFiles();
    // Keeps whatever a stopped program writes to stderr out of the test's output; the text is not
    // checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunFatal(c.main), c.exit_code) << c.what;
    testing::internal::GetCapturedStderr();
  }
}

// The write-access probe and the host path, as the converter uses them before it creates its
// output: the probe opens nothing it keeps and leaves the file and the pending result as they were.
TEST_F(FilesTest, WriteAccessProbeAndHostPath) {
  dir_.Write("Out.OBR", "keep");
  dir_.MakeDir("Dir.OBR");
  struct Case {
    const char* Name;
    uint16_t Result;
  };
  const Case cases[] = {
      {"Out.OBR", 0},
      {"OUT.OBR", 0},  // found as DOS finds it
      {"none.OBR", machine::kFileNotFound},
      {"Dir.OBR", machine::kAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::TestWriteAccess(dir_.File(c.Name)), c.Result) << c.Name;
    // The probe returns its code directly, so nothing may be left pending even for the rows that
    // fail.
    EXPECT_EQ(machine::TakeIoResult(), 0) << c.Name;
  }
  EXPECT_EQ(dir_.Read("Out.OBR"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // An existing file comes back with its spelling on disk, a name without a match just as it was
  // given.
  EXPECT_EQ(machine::HostPath(dir_.File("OUT.obr")), dir_.File("Out.OBR"));
  EXPECT_EQ(machine::HostPath(dir_.File("new.OBR")), dir_.File("new.OBR"));
}

TEST_F(FilesTest, SearchCommandLineAndStandardOutput) {
  dir_.Write("b.dat", "1");
  dir_.Write("A.DAT", "1");
  machine::SearchRecord record;
  std::vector<std::string> names;
  for (uint16_t code = machine::FindFirst(dir_.Path() + "/*.dat", pc::kAttrArchive, record);
       code == 0; code = machine::FindNext(record)) {
    names.push_back(record.Name);
  }
  // The names come back in order although b.dat was created first, and the lowercase pattern also
  // finds A.DAT.
  EXPECT_EQ(names, (std::vector<std::string>{"A.DAT", "b.dat"}));
  EXPECT_NE(machine::FindFirst(dir_.Path() + "/*.spk", pc::kAttrArchive, record), 0);
  EXPECT_FALSE(machine::CurrentDirectory().empty());
  EXPECT_TRUE(std::filesystem::path(machine::CurrentDirectory()).is_absolute());

  const char* argv[] = {"viewer", "first", "/v"};
  pc::RunProgram(3, argv, nullptr, 0, [] {
    // The program name is not counted, so three arguments give 2. An index outside the list, here
    // 3 or -1, gives an empty string instead of failing.
    EXPECT_EQ(machine::ParamCount(), 2);
    EXPECT_EQ(machine::ParamStr(1), "first");
    EXPECT_EQ(machine::ParamStr(2), "/v");
    EXPECT_EQ(machine::ParamStr(3), "");
    EXPECT_EQ(machine::ParamStr(-1), "");
  });

  testing::internal::CaptureStdout();
  machine::WriteLine("converted");
  machine::WriteLine("");
  fflush(stdout);
  // Each line ends in CR and LF as under DOS, so an empty line is just that pair.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "converted\r\n\r\n");
}

}  // namespace
