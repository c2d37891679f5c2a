// SPDX-License-Identifier: GPL-3.0-or-later
// The inputs of list, check, export and sheet: a directory whose search pattern the file services
// would cut, or a file whose opened path they would cut, is a failure with its reason and exit
// code 2, never an empty success or a load of another file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// A relative directory path of exactly `length` characters (components of at most 200).
std::string DirectoryOfLength(size_t length) {
  std::string path;
  while (path.size() < length) {
    if (!path.empty()) path += '/';
    const size_t room = length - path.size();
    path += std::string(room > 200 ? 200 : room, 'd');
    if (length - path.size() == 1) path += 'd';  // no component after a lone '/'
  }
  return path;
}

TEST(DosgfxInputs, PathsThatTheFileServicesWouldCutAreRefused) {
  test_support::TempDir dir;
  const std::string fits = DirectoryOfLength(200);
  const std::string pattern_cut = DirectoryOfLength(251);  // "/*.DAT" makes 257
  const std::string file_cut = DirectoryOfLength(245);     // pattern 251, "/ROBOT.OBR" 255
  for (const std::string& d : {fits, pattern_cut, file_cut}) dir.Write(d + "/ROBOT.OBR", Obr(4, 2));
  dir.Write(file_cut + "/ABCDEFGH.OBR", Obr(4, 2));  // 245 + 1 + 12 = 258
  ASSERT_EQ(pattern_cut.size(), 251u);

  struct Case {
    std::string Args;
    int Code;
    std::string Err;  // the one failure line's start; empty: none
    std::string Out;  // standard output's start
  };
  const std::string pattern_reason =
      ": the directory's path has 251 characters: its search pattern (257) would pass the 255 "
      "characters the file services take, so it cannot be listed\n";
  const std::string file_reason =
      "/ABCDEFGH.OBR: its path as the viewer opens it has 258 characters, more than the 255 the "
      "file services take (a cut path names another file)\n";
  for (const Case& c : {
           Case{"list " + fits, 0, "", fits + "/ROBOT.OBR: OBR, 1 sprite, 4 x 2"},
           Case{"list " + pattern_cut, 2, "dosgfx: " + pattern_cut + pattern_reason, ""},
           Case{"check " + pattern_cut, 2, "", pattern_cut + pattern_reason.substr(0, 30)},
           Case{"export -o out " + pattern_cut, 2, "dosgfx: " + pattern_cut + pattern_reason, ""},
           Case{"sheet -o s.png " + pattern_cut, 2, "dosgfx: " + pattern_cut + pattern_reason, ""},
           Case{"list " + file_cut, 2, "dosgfx: " + file_cut + file_reason,
                file_cut + "/ROBOT.OBR: OBR"},
           Case{"list " + file_cut + "/ABCDEFGH.OBR", 2, "dosgfx: " + file_cut + file_reason, ""},
       }) {
    SCOPED_TRACE(c.Args);
    const RunResult run = Dosgfx(dir.Path(), c.Args);
    EXPECT_EQ(run.Code, c.Code) << run.Err;
    if (c.Err.empty()) {
      EXPECT_EQ(run.Err, "");
    } else {
      EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << run.Err;
    }
    EXPECT_EQ(run.Out.rfind(c.Out, 0), 0u) << run.Out;
  }
  // In JSON the refused directory is one entry that says why.
  const RunResult json = Dosgfx(dir.Path(), "list --json " + pattern_cut);
  EXPECT_EQ(json.Code, 2);
  const nlohmann::json doc = nlohmann::json::parse(json.Out, nullptr, false);
  ASSERT_TRUE(doc.is_array() && doc.size() == 1) << json.Out;
  EXPECT_EQ(doc[0]["ok"], false);
  EXPECT_EQ(doc[0]["reason"].get<std::string>().rfind("the directory's path has 251", 0), 0u);
}

}  // namespace
}  // namespace toolkit_test
