// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page dosgfx(1): groff formats it without a warning, and it names every command,
// every option of every command's --help, every problem code of check and every sidecar key; the
// README's synopsis of a command is its usage line.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

const std::string kManPage = DOSGFX_SOURCE_DIR "/man/dosgfx.1";

// The man page's text with its escapes for "-" undone.
std::string ManText() {
  std::string text = ReadText(kManPage);
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
    text.erase(at, 1);
  }
  return text;
}

TEST(DosgfxManPage, FormatsWithoutWarnings) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is missing";
  test_support::TempDir dir;
  const std::string command =
      "groff -ww -z -man '" + kManPage + "' >'" + dir.File("log") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadText(dir.File("log")), "");
}

// The kind of a name with several extensions comes from the loader's fixed order of kinds, not
// from the extensions' places in the name; the page says so, as the loader does it.
TEST(DosgfxManPage, TheKindOfANameIsTheLoadersFixedOrder) {
  const std::string man = ManText();
  EXPECT_EQ(man.find("first extension"), std::string::npos);
  EXPECT_NE(man.find(".BR .SPK \", \" .PCK \", \" .SCR \", \" .GRF \", \" .DAT \" and \" .OBR ,\n"
                     "tried in this fixed order"),
            std::string::npos);
  test_support::TempDir dir;
  struct Case {
    const char* Name;
    const char* Kind;
  };
  for (const Case& c : {Case{"A.OBR.GRF", "GRF"}, Case{"MIX.PCK.SPK", "SPK"},
                        Case{"B.DAT.SCR", "SCR"}, Case{"C.OBR.DAT", "DAT"}}) {
    dir.Write(c.Name, Bytes(64000, 1));
    const std::string out = Dosgfx(dir.Path(), std::string("list ") + c.Name).Out;
    EXPECT_EQ(out.rfind(std::string(c.Name) + ": " + c.Kind, 0), 0u) << out;
  }
}

TEST(DosgfxManPage, NamesEveryCommandOptionProblemAndKey) {
  const std::string man = ManText();
  ASSERT_FALSE(man.empty());
  test_support::TempDir cwd;
  const std::regex option("(--[a-z]+|-[a-z]) ");
  for (const char* command : {"list", "check", "export", "sheet", "import", "palette"}) {
    EXPECT_NE(man.find(std::string(".SS ") + command), std::string::npos) << command;
    const std::string help = Dosgfx(cwd.Path(), std::string(command) + " --help").Out;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
      const std::string name = (*it)[1];
      EXPECT_NE(man.find(name), std::string::npos) << command << " " << name;
    }
  }
  for (const char* code :
       {"load-fails", "path-too-long", "name-too-long", "past-catalogue", "tab-missing",
        "tab-empty", "tab-odd-length", "tab-too-long", "entry-past-end", "record-fails", "past-256",
        "records-overlap", "taller-than-cell", "spk-data-after-end", "spk-run-cut",
        "spk-undefined-code", "dat-length", "picture-too-large", "scr-length"}) {
    EXPECT_NE(man.find(std::string(".B ") + code), std::string::npos) << code;
  }
  for (const char* key : {"format", "version",    "source",     "source_sha256",
                          "kind",   "tile_width", "palette",    "transparent_index",
                          "tab",    "tab_sha256", "tiles",      "images",
                          "index",  "file",       "sha256",     "width",
                          "height", "top_offset", "tab_offset", "empty",
                          "error"}) {
    EXPECT_NE(man.find(key), std::string::npos) << key;
  }
}

// The README's synopsis lines are the commands' own usage lines (import's README lines spell out
// its two forms, which its usage line folds into one).
TEST(DosgfxReadme, SynopsisIsEachCommandsUsageLine) {
  const std::string readme = ReadText(DOSGFX_SOURCE_DIR "/README.md");
  ASSERT_FALSE(readme.empty());
  test_support::TempDir cwd;
  for (const char* command : {"list", "check", "export", "sheet"}) {
    std::string args = command;
    args += " --help";
    const std::string help = Dosgfx(cwd.Path(), args).Out;
    const std::string prefix = "Usage: ";
    ASSERT_EQ(help.rfind(prefix, 0), 0u) << help;
    std::string line = "\n    ";
    line += help.substr(prefix.size(), help.find('\n') - prefix.size());
    line += '\n';
    EXPECT_NE(readme.find(line), std::string::npos) << line;
  }
}

// The README's example of list is what `dosgfx list samples` prints in the top directory: the
// samples listed by their whole path from elsewhere, with the top directory's path taken out.
TEST(DosgfxReadme, ListExampleIsWhatListPrints) {
  const std::string readme = ReadText(DOSGFX_SOURCE_DIR "/README.md");
  test_support::TempDir cwd;
  const std::string top = DOSGFX_SOURCE_DIR "/";
  std::string args = "list '";
  args += top;
  args += "samples'";
  std::string out = Dosgfx(cwd.Path(), args).Out;
  for (size_t at = out.find(top); at != std::string::npos; at = out.find(top, at)) {
    out.erase(at, top.size());
  }
  size_t examples = 0;
  for (size_t at = readme.find("\n      samples/"); at != std::string::npos;
       at = readme.find("\n      samples/", at + 1)) {
    const size_t start = at + 7;
    std::string line = readme.substr(start, readme.find('\n', start) - start);
    line += '\n';
    EXPECT_NE(out.find(line), std::string::npos) << line << "not in:\n" << out;
    ++examples;
  }
  EXPECT_EQ(examples, 3u);
}

// The README's failure lines are what export says of the files they name: a cut OBR header, a PCK
// without its TAB, and a directory where a PNG would go.
TEST(DosgfxReadme, FailureLinesAreWhatExportSays) {
  const std::string readme = ReadText(DOSGFX_SOURCE_DIR "/README.md");
  test_support::TempDir dir;
  dir.MakeDir("pics");
  dir.Write("pics/BROKEN.OBR", Bytes{0, 10});
  dir.Write("pics/ROBOTS.PCK", ReadText(DOSGFX_SOURCE_DIR "/samples/ROBOTS.PCK"));
  dir.Write("pics/SUNSET.SCR", ReadText(DOSGFX_SOURCE_DIR "/samples/SUNSET.SCR"));
  dir.MakeDir("out");
  dir.MakeDir("out/SUNSET.SCR.png");
  const RunResult run = Dosgfx(dir.Path(), "export -o out pics");
  EXPECT_EQ(run.Code, 3);
  const std::string start = "\n    dosgfx: ";
  size_t lines = 0;
  for (size_t at = readme.find(start); at != std::string::npos; at = readme.find(start, at + 1)) {
    const size_t from = at + 5;
    std::string line = readme.substr(from, readme.find('\n', from) - from);
    line += '\n';
    EXPECT_NE(run.Err.find(line), std::string::npos) << line << "not in:\n" << run.Err;
    ++lines;
  }
  EXPECT_EQ(lines, 3u);
}

}  // namespace
}  // namespace toolkit_test
