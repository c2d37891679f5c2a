// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx check: each kind of problem the viewer would meet, found on a small file that has it and
// on no other; exit code 2 when anything is reported, 0 otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using decoding_test::Le16;
using decoding_test::SpkEnd;
using decoding_test::SpkLiteral;
using decoding_test::Tab;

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
    std::vector<std::pair<std::string, Bytes>> Files;  // the file itself first
    std::vector<std::string> Codes;
  };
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
  std::string args = "check --json";
  for (const Case& c : cases) {
    for (const auto& [name, bytes] : c.Files) dir.Write(name, bytes);
    args += " " + c.Name;
  }
  WritePck(dir, "MANY.PCK", 300);
  args += " MANY.PCK";

  const RunResult run = Dosgfx(dir.Path(), args);
  EXPECT_EQ(run.Code, 2);
  const nlohmann::json all = nlohmann::json::parse(run.Out);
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
  const RunResult clean = Dosgfx(dir.Path(), "check GOOD.SCR MAX.OBR");
  EXPECT_EQ(clean.Code, 0);
  EXPECT_EQ(Lines(clean.Out), (std::vector<std::string>{"GOOD.SCR: ok", "MAX.OBR: ok"}));
}

TEST(DosgfxCheck, FilesPastTheViewersCatalogue) {
  test_support::TempDir dir;
  for (int i = 0; i < 513; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%03d.OBR", i);
    dir.Write(name, Bytes{0, 1, 0, 1, 7});
  }
  const RunResult run = Dosgfx(dir.Path(), "check .");
  EXPECT_EQ(run.Code, 2);
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 513u);
  EXPECT_EQ(lines[511], "./P511.OBR: ok");
  EXPECT_EQ(lines[512],
            "./P512.OBR: it is entry 513 of its directory, past the viewer's 512-name catalogue");
}

}  // namespace
}  // namespace toolkit_test
