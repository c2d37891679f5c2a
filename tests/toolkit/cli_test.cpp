// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of dosgfx: help, version, usage errors with exit code 1 and one failure line,
// and list in both forms.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

TEST(DosgfxCli, UsageErrorsExitWithOneAndNameTheProblem) {
  test_support::TempDir cwd;
  struct Case {
    const char* Args;
    const char* FirstLine;
  };
  for (const Case& c : {
           Case{"", "dosgfx: no command given"},
           Case{"frobnicate", "dosgfx: unknown command 'frobnicate'"},
           Case{"--frob", "dosgfx: unknown option '--frob'"},
           Case{"list", "dosgfx: list: no PATH given"},
           Case{"list --frob x", "dosgfx: list: unknown option '--frob'"},
           Case{"export -j", "dosgfx: export: option '--jobs' needs a value"},
           Case{"export -j 0 x",
                "dosgfx: export: -j needs a number of jobs from 1 to 1024, not '0'"},
           Case{"export -jx x",
                "dosgfx: export: -j needs a number of jobs from 1 to 1024, not 'x'"},
           Case{"export --tiles=1 x", "dosgfx: export: option '--tiles' takes no value"},
           Case{"sheet --columns 0 x",
                "dosgfx: sheet: --columns needs a number from 1 to 256, not '0'"},
           Case{"check -q x", "dosgfx: check: unknown option '-q'"},
       }) {
    SCOPED_TRACE(c.Args);
    const RunResult run = Dosgfx(cwd.Path(), c.Args);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Out, "");
    const std::vector<std::string> lines = Lines(run.Err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.FirstLine);
    EXPECT_EQ(lines[1].rfind("Usage: dosgfx ", 0), 0u) << lines[1];
  }
}

TEST(DosgfxCli, HelpAndVersion) {
  test_support::TempDir cwd;
  const RunResult version = Dosgfx(cwd.Path(), "--version");
  EXPECT_EQ(version.Code, 0);
  EXPECT_EQ(version.Out.rfind("dosgfx ", 0), 0u);
  const RunResult help = Dosgfx(cwd.Path(), "--help");
  EXPECT_EQ(help.Code, 0);
  for (const char* command : {"list", "check", "export", "sheet"}) {
    EXPECT_NE(help.Out.find(std::string("  ") + command), std::string::npos) << command;
    const RunResult one = Dosgfx(cwd.Path(), std::string(command) + " --help");
    EXPECT_EQ(one.Code, 0);
    EXPECT_EQ(one.Out.rfind(std::string("Usage: dosgfx ") + command, 0), 0u) << one.Out;
    EXPECT_EQ(one.Err, "");
  }
  // Standard output that cannot take the text is an output failure, never a silent success.
  const int status = std::system("'" DOSGFX_BINARY_DIR "/dosgfx' --help >/dev/full 2>/dev/null");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(DosgfxCli, ListGivesOneLinePerFileInCatalogueOrder) {
  test_support::TempDir dir;
  WriteEveryKind(dir);
  dir.Write("BROKEN.OBR", Bytes{0, 10});
  dir.Write("README.TXT", "not listed");
  const RunResult run = Dosgfx(dir.Path(), "list .");
  EXPECT_EQ(run.Code, 2);
  EXPECT_EQ(Lines(run.Err),
            std::vector<std::string>{"dosgfx: ./BROKEN.OBR: the header is cut short"});
  EXPECT_EQ(Lines(run.Out),
            (std::vector<std::string>{
                "./DETBLOB.DAT: DAT, tile width 16, 1 sprite, 16 x 40, palette vga-default, ok",
                "./FLOOR.DAT: DAT, tile width 32, 1 sprite, 32 x 70, palette vga-default, ok",
                "./ICONS.DAT: SPK, 1 sprite, 320 x 30, palette vga-default, ok",
                "./INTERWIN.DAT: DAT, tile width 160, 1 sprite, 160 x 320, palette vga-default, ok",
                "./ART.SPK: SPK, 1 sprite, 320 x 120, palette vga-default, ok",
                "./EMPTY.SPK: SPK, 1 sprite, 320 x 0, palette vga-default, ok",
                "./MANY.PCK: PCK, 256 sprites, 31 x 0..6, palette vga-default, ok",
                "./BROKEN.OBR: OBR, palette vga-default, fails to load: the header is cut short",
                "./PIC.OBR: OBR, 1 sprite, 50 x 20, palette vga-default, ok",
                "./PIC.GRF: GRF, 1 sprite, 40 x 30, palette own, ok",
                "./SUN.SCR: SCR, 1 sprite, 320 x 200, palette vga-default, ok",
                "./TAC01.SCR: SPK, 1 sprite, 320 x 200, palette vga-default, ok",
            }));

  const RunResult json = Dosgfx(dir.Path(), "list --json MANY.PCK PIC.GRF FLOOR.DAT");
  EXPECT_EQ(json.Code, 0);
  const nlohmann::json all = nlohmann::json::parse(json.Out);
  ASSERT_EQ(all.size(), 3u);
  for (const auto& o : all) {
    for (const char* key :
         {"path", "name", "kind", "tile_width", "tab_entries", "sprites", "width_min", "width_max",
          "height_min", "height_max", "palette", "ok", "reason"}) {
      EXPECT_TRUE(o.contains(key)) << key;
    }
  }
  EXPECT_EQ(all[0]["tab_entries"], 300);
  EXPECT_EQ(all[0]["sprites"], 256);
  EXPECT_EQ(all[1]["palette"], "own");
  EXPECT_EQ(all[2]["tile_width"], 32);
}

}  // namespace
}  // namespace toolkit_test
