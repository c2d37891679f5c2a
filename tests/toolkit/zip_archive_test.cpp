// SPDX-License-Identifier: GPL-3.0-or-later
// The zip writer that hands an export over in the web page, read back by another reader
// (Python's zipfile, which checks every CRC and size): names, bytes, the method chosen for each
// file, UTF-8 names, times; the tree reader's order; the bounds of the format it refuses.
#include "toolkit/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// What Python's zipfile reads from `archive`, one line per entry:
// "name|bytes' sha256|method|UTF-8 flag|year-month-day hour:minute:second".
std::string ReadBack(const TempDir& dir, const std::string& archive) {
  // testzip gives None only when no entry fails its CRC; otherwise the assert ends the script with
  // a non-zero status, which the check of std::system below turns into a test failure.
  const std::string script = dir.Write(
      "read.py",
      "import hashlib, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    print('%s|%s|%d|%d|%04d-%02d-%02d %02d:%02d:%02d' % ((i.filename,\n"
      "          hashlib.sha256(z.read(i)).hexdigest(), i.compress_type, (i.flag_bits >> 11) & 1)\n"
      "          + i.date_time))\n");
  const std::string out = dir.File("read.txt");
  const std::string command =
      "/usr/bin/python3 " + script + " " + archive + " >" + out + " 2>" + dir.File("read.err");
  EXPECT_EQ(std::system(command.c_str()), 0)
      << std::string(dir.Read("read.err").begin(), dir.Read("read.err").end());
  const std::vector<uint8_t> text = dir.Read("read.txt");
  return std::string(text.begin(), text.end());
}

// The expected digest comes from sha256sum, so no hashing code of the toolkit takes part. Its
// output starts with the 64 hex digits; the file name after them is cut off.
std::string Sha256(const TempDir& dir, const std::vector<uint8_t>& bytes) {
  dir.Write("hashed", bytes);
  const std::string command = "sha256sum " + dir.File("hashed") + " >" + dir.File("hash.txt");
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::vector<uint8_t> text = dir.Read("hash.txt");
  return std::string(text.begin(), text.begin() + 64);
}

TEST(ZipArchive, AnotherReaderGetsEveryFileBack) {
  TempDir dir;
  std::vector<uint8_t> noise(5000);
  // The fixed seed gives the same 5000 bytes in each run, with no pattern for deflate to shorten,
  // so that entry has to end up stored.
  std::mt19937 random(7);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  // 2000-01-02 03:04:06 in local time: the DOS form keeps even seconds.
  std::tm when = {};
  // tm_year counts from 1900 and tm_mon from 0, so this is January 2000. Second 7 is held as 7 / 2
  // = 3 units of two seconds and reads back as 06. With tm_isdst at -1, mktime works out daylight
  // saving itself.
  when.tm_year = 100, when.tm_mon = 0, when.tm_mday = 2, when.tm_hour = 3, when.tm_min = 4;
  when.tm_sec = 7, when.tm_isdst = -1;
  const std::time_t moment = std::mktime(&when);
  const std::vector<toolkit::ZipFile> files = {
      {"ROBOT.OBR.png", std::vector<uint8_t>(20000, 'A'), moment},  // deflated
      {"ROBOTS.PCK/000.png", noise, moment},                        // stored: deflate grows it
      {"empty.json", {}, 0},                                        // before 1980
      {"caf\xC3\xA9/d\xC3\xA9j\xC3\xA0.png", std::vector<uint8_t>(300, 'z'), moment},  // UTF-8
  };
  std::vector<uint8_t> archive;
  std::string error;
  ASSERT_TRUE(toolkit::MakeZipArchive(files, &archive, &error)) << error;
  const std::string path = dir.Write("out.zip", archive);
  std::ostringstream expected;
  // Method 8 is deflate and 0 is stored, which the empty file gets too. Time 0 is earlier than the
  // DOS form can hold and comes back as its first moment, 1980-01-01 00:00:00.
  expected << "ROBOT.OBR.png|" << Sha256(dir, files[0].Bytes) << "|8|0|2000-01-02 03:04:06\n"
           << "ROBOTS.PCK/000.png|" << Sha256(dir, noise) << "|0|0|2000-01-02 03:04:06\n"
           << "empty.json|" << Sha256(dir, {}) << "|0|0|1980-01-01 00:00:00\n"
           << "caf\xC3\xA9/d\xC3\xA9j\xC3\xA0.png|" << Sha256(dir, files[3].Bytes)
           << "|8|1|2000-01-02 03:04:06\n";
  EXPECT_EQ(ReadBack(dir, path), expected.str());
}

TEST(ZipArchive, AnEmptyArchiveIsJustTheEndRecord) {
  std::vector<uint8_t> archive;
  std::string error;
  ASSERT_TRUE(toolkit::MakeZipArchive({}, &archive, &error));
  // 22 bytes: the four-byte signature, then 18 zeros, since the entry counts, the directory's size
  // and offset and the comment length are all 0.
  const std::vector<uint8_t> end = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0,
                                    0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(archive, end);
}

TEST(ZipArchive, RefusesWhatNeedsTheFormatsExtensions) {
  std::vector<uint8_t> archive;
  std::string error;
  std::vector<toolkit::ZipFile> many(65536);
  for (size_t i = 0; i < many.size(); ++i) many[i].Name = std::to_string(i);
  EXPECT_FALSE(toolkit::MakeZipArchive(many, &archive, &error));
  EXPECT_EQ(error, "more than 65,535 files for one archive");
  // The entry count is a 16-bit field. Dropping one of the 65536 files leaves 65535, the largest
  // count that fits, so both sides of the limit are tried.
  many.pop_back();
  EXPECT_TRUE(toolkit::MakeZipArchive(many, &archive, &error)) << error;
  // The name length is a 16-bit field as well, so 65536 bytes are one too many.
  EXPECT_FALSE(toolkit::MakeZipArchive({{std::string(65536, 'n'), {}, 0}}, &archive, &error));
  EXPECT_EQ(error, "a name of more than 65,535 bytes");
}

TEST(ZipArchive, TreeInByteOrderOfItsPaths) {
  TempDir dir;
  dir.Write("out/b.png", std::string("b"));
  dir.Write("out/B/000.png", std::string("0"));
  dir.Write("out/a.json", std::string("{}"));
  dir.Write("out/B/001.png", std::string("1"));
  std::vector<toolkit::ZipFile> files;
  std::string error;
  // Names are relative to the folder given, and the directory B gets no entry of its own. Capital
  // B (0x42) sorts before a (0x61), so its files come first although b.png was written before
  // them.
  ASSERT_TRUE(toolkit::ReadFileTree(dir.File("out"), &files, &error)) << error;
  std::vector<std::string> names;
  for (const auto& f : files)
    names.push_back(f.Name + "=" + std::string(f.Bytes.begin(), f.Bytes.end()));
  EXPECT_EQ(names,
            (std::vector<std::string>{"B/000.png=0", "B/001.png=1", "a.json={}", "b.png=b"}));
  EXPECT_FALSE(toolkit::ReadFileTree(dir.File("missing"), &files, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
