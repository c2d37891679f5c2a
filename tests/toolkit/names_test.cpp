// SPDX-License-Identifier: GPL-3.0-or-later
// Names are bytes: names that are not UTF-8 (Latin-1, CP437 folders) go through list, check,
// export and import, in text as they are and in JSON as UTF-8 text with U+FFFD plus their exact
// bytes in hex; the UTF-8 repair itself on a table of well-formed and ill-formed sequences.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "paths/utf8_text.h"
#include "toolkit/json_names.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using Json = nlohmann::json;
const std::string kFffd = "\xEF\xBF\xBD";

TEST(JsonNames, IllFormedSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string In;
    std::string Out;
  };
  for (const Case& c : {
           Case{"ROBOT.OBR", "ROBOT.OBR"},
           Case{"\xC3\xA9.OBR", "\xC3\xA9.OBR"},         // é in UTF-8 stays
           Case{"\xE9.OBR", kFffd + ".OBR"},             // é in Latin-1
           Case{"\x82\x8A", kFffd + kFffd},              // lone continuation bytes
           Case{"\xC0\xAF", kFffd + kFffd},              // overlong '/'
           Case{"\xE0\x80\xAF", kFffd + kFffd + kFffd},  // overlong, three bytes
           Case{"\xED\xA0\x80", kFffd + kFffd + kFffd},  // a surrogate
           Case{"\xE2\x82", kFffd},                      // cut after two of three
           Case{"\xE2\x82"
                "A",
                kFffd + "A"},                                        // cut, then ASCII
           Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},             // a four-byte character
           Case{"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
           Case{"\xFF\xFE", kFffd + kFffd},
           Case{std::string("a\0b", 3), std::string("a\0b", 3)},
       }) {
    SCOPED_TRACE(toolkit::HexBytes(c.In));
    EXPECT_EQ(paths::ValidUtf8(c.In), c.Out);
    EXPECT_EQ(paths::IsUtf8(c.In), c.In == c.Out);
    std::string back;
    ASSERT_TRUE(toolkit::FromHexBytes(toolkit::HexBytes(c.In), &back));
    EXPECT_EQ(back, c.In);
  }
  std::string unused;
  EXPECT_FALSE(toolkit::FromHexBytes("e", &unused));
  EXPECT_FALSE(toolkit::FromHexBytes("zz", &unused));
  EXPECT_FALSE(toolkit::FromHexBytes("E9", &unused));  // upper case is not what HexBytes writes
}

TEST(JsonNames, BytesComeBackOnlyWhileTheTextShowsThem) {
  nlohmann::ordered_json o;
  toolkit::PutName(o, "path", "u/\xE9.OBR");
  toolkit::PutName(o, "name", "plain.OBR");
  EXPECT_EQ(o["path"], "u/" + kFffd + ".OBR");
  EXPECT_EQ(o["path_bytes"], "752fe92e4f4252");
  EXPECT_FALSE(o.contains("name_bytes"));
  std::string name;
  ASSERT_TRUE(toolkit::GetName(o, "path", &name));
  EXPECT_EQ(name, "u/\xE9.OBR");
  // A text edited since names what the editor meant.
  o["path"] = "u/e.OBR";
  ASSERT_TRUE(toolkit::GetName(o, "path", &name));
  EXPECT_EQ(name, "u/e.OBR");
  EXPECT_FALSE(toolkit::GetName(o, "missing", &name));
}

// The probe's folder: a Latin-1 name beside an ASCII one.
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("u/\xE9.OBR", Obr(20, 10));
    dir_.Write("u/SUNSET.SCR", Ramp(64000, 3));
  }
  test_support::TempDir dir_;
};

Json ParseOrFail(const std::string& text) {
  const Json doc = Json::parse(text, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << text;
  return doc;
}

TEST_F(NamesTest, ListAndCheckJsonKeepTheBytes) {
  for (const char* command : {"list", "check"}) {
    SCOPED_TRACE(command);
    const RunResult run = Dosgfx(dir_.Path(), std::string(command) + " --json u");
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const Json doc = ParseOrFail(run.Out);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["path"], "u/" + kFffd + ".OBR");
    EXPECT_EQ(doc[0]["path_bytes"], toolkit::HexBytes("u/\xE9.OBR"));
    EXPECT_EQ(doc[0]["name_bytes"], toolkit::HexBytes("\xE9.OBR"));
    EXPECT_EQ(doc[1]["path"], "u/SUNSET.SCR");
    EXPECT_FALSE(doc[1].contains("path_bytes"));
  }
  // Text is the bytes as they are.
  const RunResult text = Dosgfx(dir_.Path(), "list u");
  EXPECT_EQ(text.Code, 0);
  EXPECT_EQ(Lines(text.Out)[0].rfind("u/\xE9.OBR: OBR, 1 sprite, 20 x 10", 0), 0u) << text.Out;
}

TEST_F(NamesTest, ExportWritesEveryFileAndSidecarForAnyJobCount) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string out = std::string("o") + jobs;
    const RunResult run =
        Dosgfx(dir_.Path(), "export --json -j " + std::string(jobs) + " -o " + out + " u");
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const Json doc = ParseOrFail(run.Out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["sidecar_bytes"], toolkit::HexBytes(out + "/\xE9.OBR.json"));
    EXPECT_EQ(doc[0]["written"], 1);
    EXPECT_EQ(doc[1]["written"], 1);
    const Json sidecar = ParseOrFail(ReadText(dir_.File(out + "/\xE9.OBR.json")));
    EXPECT_EQ(sidecar["source_bytes"], toolkit::HexBytes("\xE9.OBR"));
    EXPECT_EQ(sidecar["images"][0]["file_bytes"], toolkit::HexBytes("\xE9.OBR.png"));
    EXPECT_FALSE(dir_.Read(out + "/SUNSET.SCR.png").empty());
    EXPECT_FALSE(dir_.Read(out + "/SUNSET.SCR.json").empty());
    // The sidecar leads back to the picture by its bytes.
    // (Appended piece by piece: GCC 12 at -O3 misreads a literal + temporary string as an overlap.)
    std::string output = "B";
    output += jobs;
    output += ".OBR";
    std::string args = "import -o " + output;
    args += " '" + out + "/\xE9.OBR.json'";
    const RunResult back = Dosgfx(dir_.Path(), args);
    EXPECT_EQ(back.Code, 0) << back.Err;
    EXPECT_EQ(dir_.Read(output), Obr(20, 10));
  }
}

TEST_F(NamesTest, PaletteOfALatin1DirectoryAndImportReport) {
  const std::string latin = "d\xE9";
  dir_.Write(latin + "/ROBOT.OBR", Obr(8, 4));
  dir_.Write(latin + "/paleta1.pal", JascPalette(PaletteValues()));
  const RunResult run = Dosgfx(dir_.Path(), "export -o o '" + latin + "'");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Out, latin + "/ROBOT.OBR: 1 PNG, o/ROBOT.OBR.json\n");
  const Json sidecar = ParseOrFail(ReadText(dir_.File("o/ROBOT.OBR.json")));
  EXPECT_EQ(sidecar["palette"], "file:d" + kFffd + "/paleta1.pal");
  EXPECT_EQ(sidecar["palette_bytes"], toolkit::HexBytes("file:" + latin + "/paleta1.pal"));

  const RunResult import = Dosgfx(dir_.Path(), "import --json -o 'Z\xE9.OBR' o/ROBOT.OBR.png");
  EXPECT_EQ(import.Code, 0) << import.Err;
  const Json report = ParseOrFail(import.Out);
  EXPECT_EQ(report["output"], "Z" + kFffd + ".OBR");
  EXPECT_EQ(report["output_bytes"], toolkit::HexBytes("Z\xE9.OBR"));
  EXPECT_EQ(dir_.Read("Z\xE9.OBR"), Obr(8, 4));
}

}  // namespace
}  // namespace toolkit_test
