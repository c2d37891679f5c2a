// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx check: each kind of problem the viewer would meet, found on a small file that has it and
// on no other; exit code 2 when anything is reported, 0 otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using decoding_test::Le16;
using decoding_test::SpkEnd;
using decoding_test::SpkLiteral;
using decoding_test::Tab;

// Runs the check command of dosgfx on small fixtures and compares its exit code, its text lines
// and its JSON with what each fixture should cause. A test writes its files into a temporary
// directory, passes their names to Dosgfx, and reads the output through Lines or the JSON parser.
// Codes reduces one file's JSON object to its problem codes, keeping order and repeats, so that
// comparing vectors also checks how many problems there are and in which order they come.
std::vector<std::string> Codes(const nlohmann::json& o) {
  std::vector<std::string> codes;
  for (const auto& p : o["problems"]) codes.push_back(p["code"]);
  return codes;
}

TEST(DosgfxCheck, EachProblemOnTheFileThatHasIt) {
  test_support::TempDir dir;
  const Bytes record = PckRecord(0, {0xFE, 2, 1, 2, 3});  // 7 bytes
  struct Case {
    std::string Name;
    // A PCK comes with the TAB of the same stem where the case needs one. Only the file called
    // Name goes on the command line.
    std::vector<std::pair<std::string, Bytes>> Files;  // the file itself first
    // The expected codes in report order. An empty list means the file must be reported as ok.
    std::vector<std::string> Codes;
  };
  // Several rows sit at a limit: 64,000 bytes pass for a SCR but 63,999 and 64,100 do not, and an
  // OBR of 255 x 257 = 65,535 pixels passes while 256 x 256 = 65,536 does not. In PAST.PCK the bad
  // entry is also the last sprite, so it gives a load failure as well as its own code. In OVER.PCK
  // offset 2 falls inside the 7-byte record and the second 0 shares it, hence the same code twice.
  const std::vector<Case> cases = {
      {"GOOD.SCR", {{"GOOD.SCR", Ramp(64000)}}, {}},
      {"SHORT.SCR", {{"SHORT.SCR", Ramp(63999)}}, {"scr-length"}},
      {"LONG.SCR", {{"LONG.SCR", Ramp(64100)}}, {"scr-length"}},
      {"BIG.OBR", {{"BIG.OBR", Concat({{1, 0, 1, 0}, Ramp(65536)})}}, {"picture-too-large"}},
      {"MAX.OBR", {{"MAX.OBR", Concat({{0, 255, 1, 1}, Ramp(65535)})}}, {}},
      {"BIG.GRF",
       {{"BIG.GRF", Concat({{0, 255, 0, 255, 0}, Bytes(768), Ramp(65536)})}},
       {"picture-too-large"}},
      {"CUT.OBR", {{"CUT.OBR", Concat({{0, 10, 0, 10}, Ramp(99)})}}, {"load-fails"}},
      {"ODD.DAT", {{"ODD.DAT", Ramp(4100)}}, {"dat-length"}},
      {"VERYLONGNAME.DAT", {{"VERYLONGNAME.DAT", Ramp(64)}}, {"name-too-long"}},
      {"TAIL.SPK",
       {{"TAIL.SPK", Concat({SpkLiteral(Ramp(320)), SpkEnd(), {1, 2, 3}})}},
       {"spk-data-after-end"}},
      {"CUT.SPK", {{"CUT.SPK", Concat({{0xFE, 0xFF, 160, 0}, Ramp(100)})}}, {"spk-run-cut"}},
      {"UNDEF.SPK",
       {{"UNDEF.SPK", Concat({{0x34, 0x12}, SpkLiteral(Ramp(320)), SpkEnd()})}},
       {"spk-undefined-code"}},
      {"NOTAB.PCK", {{"NOTAB.PCK", record}}, {"tab-missing"}},
      {"EMPTAB.PCK", {{"EMPTAB.PCK", record}, {"EMPTAB.TAB", {}}}, {"tab-empty"}},
      {"ODDTAB.PCK", {{"ODDTAB.PCK", record}, {"ODDTAB.TAB", {0, 0, 7}}}, {"tab-odd-length"}},
      {"BIGTAB.PCK", {{"BIGTAB.PCK", record}, {"BIGTAB.TAB", Bytes(1026)}}, {"tab-too-long"}},
      {"PAST.PCK",
       {{"PAST.PCK", record}, {"PAST.TAB", Tab({0, 500})}},
       {"load-fails", "entry-past-end"}},
      {"CUTREC.PCK",
       {{"CUTREC.PCK", Concat({record, {0, 0xFE}})}, {"CUTREC.TAB", Tab({0, 7})}},
       {"load-fails", "record-fails"}},
      {"OVER.PCK",
       {{"OVER.PCK", record}, {"OVER.TAB", Tab({0, 2, 0})}},
       {"records-overlap", "records-overlap"}},
  };
  // All cases go through a single run, so the results must come back in the order of the
  // arguments. The stems of the PCK files must stay distinct, or one case would pick up the TAB of
  // another.
  std::string args = "check --json";
  for (const Case& c : cases) {
    for (const auto& [name, bytes] : c.Files) dir.Write(name, bytes);
    args += " " + c.Name;
  }
  // This one is made by the fixture helper and not listed in the table, so it comes last in the
  // output and is checked on its own through all.back().
  WritePck(dir, "MANY.PCK", 300);
  args += " MANY.PCK";

  const RunResult run = Dosgfx(dir.Path(), args);
  // One faulty file is enough for exit code 2, even though the good files were checked in the same
  // run.
  EXPECT_EQ(run.Code, 2);
  const nlohmann::json all = nlohmann::json::parse(run.Out);
  // The count is asserted because the loop below indexes the array by case number.
  ASSERT_EQ(all.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(all[i]["name"], cases[i].Name);
    EXPECT_EQ(Codes(all[i]), cases[i].Codes) << all[i].dump(1);
    EXPECT_EQ(all[i]["ok"], cases[i].Codes.empty());
  }
  EXPECT_EQ(Codes(all.back()), std::vector<std::string>{"past-256"});

  // Text form: one line per problem, the name first; nothing to report gives exit 0.
  const RunResult text = Dosgfx(dir.Path(), "check PAST.PCK");
  EXPECT_EQ(Lines(text.Out),
            (std::vector<std::string>{
                "PAST.PCK: fails to load: its last sprite (1) does not load: its offset 500 lies "
                "past the end of the file (7 bytes)",
                "PAST.PCK: TAB entry 1 points at offset 500, past the end of the file (7 bytes)"}));
  // The two accepted files are run apart from the others, since any reported problem would turn
  // the exit code into 2.
  const RunResult clean = Dosgfx(dir.Path(), "check GOOD.SCR MAX.OBR");
  EXPECT_EQ(clean.Code, 0);
  EXPECT_EQ(Lines(clean.Out), (std::vector<std::string>{"GOOD.SCR: ok", "MAX.OBR: ok"}));
}

TEST(DosgfxCheck, FilesPastTheViewersCatalogue) {
  test_support::TempDir dir;
  for (int i = 0; i < 513; ++i) {
    // Padding to three digits makes the order by name equal to the order by number, so P000 is
    // entry 1 and P512 is entry 513.
    char name[16];
    std::snprintf(name, sizeof name, "P%03d.OBR", i);
    // The smallest useful picture: 1 x 1, a four-byte header and one pixel. The files have no
    // fault of their own, so only their place in the directory can be reported.
    dir.Write(name, Bytes{0, 1, 0, 1, 7});
  }
  const RunResult run = Dosgfx(dir.Path(), "check .");
  EXPECT_EQ(run.Code, 2);
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 513u);
  // P511 is entry 512, the last one that still fits.
  EXPECT_EQ(lines[511], "./P511.OBR: ok");
  EXPECT_EQ(lines[512],
            "./P512.OBR: it is entry 513 of its directory, past the viewer's 512-name catalogue");
  // A file named on its own has its place in its directory too, under any case of its name.
  const RunResult named = Dosgfx(dir.Path(), "check P511.OBR P512.OBR p512.obr");
  EXPECT_EQ(named.Code, 2);
  EXPECT_EQ(Lines(named.Out),
            (std::vector<std::string>{
                "P511.OBR: ok",
                "P512.OBR: it is entry 513 of its directory, past the viewer's 512-name catalogue",
                "p512.obr: it is entry 513 of its directory, past the viewer's 512-name "
                "catalogue"}));
}

TEST(DosgfxCheck, RepeatedProblemsOfOneFileAreOneLineWithTheirRanges) {
  test_support::TempDir dir;
  const Bytes record = PckRecord(0, {0xFE, 2, 1, 2, 3});  // 7 bytes
  // A TAB of `count` entries at offset 0, with those of `past` at 20,000.
  const auto tab = [](uint16_t count, std::vector<uint16_t> past) {
    Bytes out;
    for (uint16_t i = 0; i < count; ++i) {
      const bool is_past = std::find(past.begin(), past.end(), i) != past.end();
      // 20,000 is far past the 7-byte file. All the other entries are 0 and so name the same
      // record, which is why the cases built with this helper also expect a line about a shared
      // record.
      const Bytes w = Le16(is_past ? 20000 : 0);
      out.insert(out.end(), w.begin(), w.end());
    }
    return out;
  };
  std::vector<uint16_t> range;
  // Entries 3 to 31 are one unbroken run that includes the last entry of the 32-entry TAB, so the
  // file also fails to load.
  for (uint16_t i = 3; i <= 31; ++i) range.push_back(i);
  struct Case {
    std::string Name;
    Bytes Pck, Tab;
    std::vector<std::string> Lines;  // what follows "NAME: " in each line
  };
  // Three or more neighbours become a range, while two stay apart: 6, 7, 8, 10, 11 reads "6 to 8,
  // 10 and 11". At most five parts are shown and the rest are counted: the seven odd entries of
  // SEVEN.PCK give five and "2 more", its eight even ones five and "3 more". SPREAD.PCK and
  // SEVEN.PCK have no load failure, because their last entry points at a good record. In CUT.PCK
  // offset 7 is the first byte after the good record.
  const std::vector<Case> cases = {
      {"RANGE.PCK",
       record,
       tab(32, range),
       {"fails to load: its last sprite (31) does not load: its offset 20,000 lies past the end "
        "of the file (7 bytes)",
        "TAB entries 3 to 31 point past the end of the file (7 bytes)",
        "sprites 0 to 2 share the record at offset 0"}},
      {"SPREAD.PCK",
       record,
       tab(12, {1, 3, 4, 5, 9}),
       {"TAB entries 1, 3 to 5 and 9 point past the end of the file (7 bytes)",
        "sprites 0, 2, 6 to 8, 10 and 11 share the record at offset 0"}},
      {"SEVEN.PCK",
       record,
       tab(15, {1, 3, 5, 7, 9, 11, 13}),
       {"TAB entries 1, 3, 5, 7, 9 and 2 more point past the end of the file (7 bytes)",
        "sprites 0, 2, 4, 6, 8 and 3 more share the record at offset 0"}},
      {"CUT.PCK",
       Concat({record, {0, 0xFE}}),
       Tab({0, 7, 7, 7}),
       {"fails to load: its last sprite (3) does not load: the record is cut short after a run "
        "code (no count)",
        "sprites 1 to 3 do not load: the record is cut short after a run code (no count)",
        "sprites 1 to 3 share the record at offset 7"}},
      {"INSIDE.PCK",
       record,
       Tab({0, 2, 3}),
       {"the records of sprites 1 and 2 begin inside that of sprite 0 (offset 0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    dir.Write(c.Name, c.Pck);
    // The TAB takes the name up to the dot, so RANGE.PCK is paired with RANGE.TAB.
    dir.Write(c.Name.substr(0, c.Name.find('.')) + ".TAB", c.Tab);
    const RunResult run = Dosgfx(dir.Path(), "check " + c.Name);
    EXPECT_EQ(run.Code, 2);
    std::vector<std::string> expected;
    for (const std::string& line : c.Lines) expected.push_back(c.Name + ": " + line);
    // The whole output is compared, so an extra line for a single entry would fail the test as
    // surely as a missing one.
    EXPECT_EQ(Lines(run.Out), expected);
  }
  // In JSON, each line is one problem with the entries it is about.
  const nlohmann::json all =
      nlohmann::json::parse(Dosgfx(dir.Path(), "check --json SPREAD.PCK").Out);
  ASSERT_EQ(all[0]["problems"].size(), 2u);
  EXPECT_EQ(all[0]["problems"][0]["code"], "entry-past-end");
  // JSON lists each index by itself, where the text form writes "3 to 5".
  EXPECT_EQ(all[0]["problems"][0]["indices"], nlohmann::json::parse("[1, 3, 4, 5, 9]"));
  EXPECT_EQ(all[0]["problems"][0]["warning"], false);
}

TEST(DosgfxCheck, ASpriteTallerThanItsCellIsAWarningOnly) {
  test_support::TempDir dir;
  // Top offset and rows: 10 + 23 fill the 33-row cell; 10 + 25 and 3 + 33 reach below it.
  const auto sprite = [](uint8_t top, size_t rows) {
    // The run of one and the bytes after it together make 31 x rows pixels: for 23 rows, 1 + 712 =
    // 713.
    return PckRecord(top, Concat({{0xFE, 1}, Ramp(31 * rows - 1, 1, true)}));
  };
  const Bytes a = sprite(10, 23), b = sprite(10, 25), c = sprite(3, 33);
  // The sprites that fit (0 and 2) alternate with the tall ones (1 and 3), so the warning has to
  // pick out the right indices. Each TAB entry below is the sum of the sizes before it, which
  // keeps the records from overlapping and adding a problem of their own.
  dir.Write("TALL.PCK", Concat({a, b, a, c}));
  dir.Write("TALL.TAB",
            Tab({0, static_cast<uint16_t>(a.size()), static_cast<uint16_t>(a.size() + b.size()),
                 static_cast<uint16_t>(2 * a.size() + b.size())}));
  const RunResult run = Dosgfx(dir.Path(), "check TALL.PCK");
  // A warning alone leaves the exit code at 0, and "ok" stays true in the JSON below.
  EXPECT_EQ(run.Code, 0);
  // The 36 is the largest reach of the two: 3 + 33 = 36 against 10 + 25 = 35.
  EXPECT_EQ(Lines(run.Out), (std::vector<std::string>{
                                "TALL.PCK: warning: sprites 1 and 3 are taller than their 33-row "
                                "cells (top offset and height up to 36 rows): drawn over the "
                                "cells below"}));
  const nlohmann::json all = nlohmann::json::parse(Dosgfx(dir.Path(), "check --json TALL.PCK").Out);
  EXPECT_EQ(all[0]["ok"], true);
  EXPECT_EQ(Codes(all[0]), std::vector<std::string>{"taller-than-cell"});
  EXPECT_EQ(all[0]["problems"][0]["warning"], true);
  EXPECT_EQ(all[0]["problems"][0]["indices"], nlohmann::json::parse("[1, 3]"));
  // With a problem beside it, the exit code is the problem's.
  dir.Write("TALL.TAB", Concat({dir.Read("TALL.TAB"), Le16(20000)}));
  // The added fifth entry points at 20,000, past the end of a file of a little over 3,000 bytes,
  // so this run has a real problem as well as the warning.
  EXPECT_EQ(Dosgfx(dir.Path(), "check TALL.PCK").Code, 2);
}

}  // namespace
}  // namespace toolkit_test
