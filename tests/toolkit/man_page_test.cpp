// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page dosgfx(1): groff formats it without a warning, and it names every command,
// every option of every command's --help, every problem code of check and every sidecar key.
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

TEST(DosgfxManPage, NamesEveryCommandOptionProblemAndKey) {
  const std::string man = ManText();
  ASSERT_FALSE(man.empty());
  test_support::TempDir cwd;
  const std::regex option("(--[a-z]+|-[a-z]) ");
  for (const char* command : {"list", "check", "export", "sheet", "import"}) {
    EXPECT_NE(man.find(std::string(".SS ") + command), std::string::npos) << command;
    const std::string help = Dosgfx(cwd.Path(), std::string(command) + " --help").Out;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
      const std::string name = (*it)[1];
      EXPECT_NE(man.find(name), std::string::npos) << command << " " << name;
    }
  }
  for (const char* code :
       {"load-fails", "name-too-long", "past-catalogue", "tab-missing", "tab-empty",
        "tab-odd-length", "tab-too-long", "entry-past-end", "record-fails", "past-256",
        "records-overlap", "spk-data-after-end", "spk-run-cut", "spk-undefined-code", "dat-length",
        "picture-too-large", "scr-length"}) {
    EXPECT_NE(man.find(std::string(".B ") + code), std::string::npos) << code;
  }
  for (const char* key : {"format", "version", "source", "kind", "tile_width", "palette",
                          "transparent_index", "tab", "tiles", "images", "index", "file", "width",
                          "height", "top_offset", "tab_offset", "empty", "error"}) {
    EXPECT_NE(man.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace toolkit_test
