// SPDX-License-Identifier: GPL-3.0-or-later
// Exported folders taken back: the folder of either sidecar version, pictures added to a PCK's
// folder (in number order, top offset 0, reported), and the gaps and losses that are refused.
// Export over an earlier export: what it wrote is replaced, edits are kept unless --force, stale
// pictures go, and the game's own directory works as OUTDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "support/png_inspect.h"
#include "toolkit/file_listing.h"
#include "toolkit/sha256.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteEveryKind(game_);
    game_.Write("paleta1.pal", JascPalette(PaletteValues()));
  }
  void TearDown() override { app::ResetProgramState(); }
  RunResult Run(const std::string& args) { return Dosgfx(work_.Path(), args); }

  test_support::TempDir game_;  // the graphics files
  test_support::TempDir work_;  // dosgfx's current directory, and where the exports go
};

// Pillow sets one pixel of an exported PNG to `index`.
void EditPng(const std::string& cwd, const std::string& png, int index) {
  const std::string command = "cd '" + cwd + "' && /usr/bin/python3 -c \"from PIL import Image\n" +
                              "im = Image.open('" + png + "'); im.load()\n" +
                              "im.putpixel((0, 0), " + std::to_string(index) + ")\n" + "im.save('" +
                              png + "')\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Turns an export of `name` in `out` into the layout and sidecar of version 1: the folder bears
// the file's name and nothing records a digest.
void MakeVersion1(const std::string& out, const std::string& name) {
  fs::rename(out + "/" + name + ".d", out + "/" + name);
  Json sidecar = Json::parse(ReadText(out + "/" + name + ".json"));
  sidecar["version"] = 1;
  sidecar.erase("source_sha256");
  sidecar.erase("tab_sha256");
  for (Json& image : sidecar["images"]) {
    image.erase("sha256");
    if (image["file"].is_string()) {
      std::string file = image["file"];
      image["file"] = name + file.substr(file.find('/'));
    }
  }
  std::ofstream(out + "/" + name + ".json") << sidecar.dump(2);
}

TEST_F(FolderTest, AFolderOfEitherVersionImportsTheSame) {
  for (const char* name : {"MANY.PCK", "FLOOR.DAT"}) {
    SCOPED_TRACE(name);
    const std::string tiles = std::string(name) == "FLOOR.DAT" ? "--tiles " : "";
    ASSERT_EQ(Run("export " + tiles + "-o v2 '" + game_.File(name) + "'").Code, 0);
    ASSERT_EQ(Run("export " + tiles + "-o v1 '" + game_.File(name) + "'").Code, 0);
    MakeVersion1(work_.File("v1"), name);
    const std::string n = name;
    Bytes first;
    for (const std::string& input :
         {"v2/" + n + ".d", "v2/" + n + ".json", "v1/" + n, "v1/" + n + "/", "v1/" + n + ".json"}) {
      SCOPED_TRACE(input);
      fs::remove(work_.File(n));
      const RunResult r = Run("import -o " + n + " " + input);
      ASSERT_EQ(r.Code, 0) << r.Err;
      EXPECT_EQ(r.Out.find("added"), std::string::npos) << r.Out;
      if (first.empty()) first = work_.Read(n);
      EXPECT_TRUE(work_.Read(n) == first) << "not the same bytes";
    }
    // The tiles come back byte for byte (the PCK's runs of the fixture are not canonical ones).
    if (n == "FLOOR.DAT") {
      EXPECT_TRUE(first == game_.Read(n));
    }
  }
}

TEST_F(FolderTest, PicturesAddedToAPckFolderComeLastInNumberOrder) {
  ASSERT_EQ(Run("export -o out '" + game_.File("MANY.PCK") + "'").Code, 0);
  // Two new sprites, copies of sprites 2 and 1, the later one named with fewer digits.
  fs::copy_file(work_.File("out/MANY.PCK.d/001.png"), work_.File("out/MANY.PCK.d/301.png"));
  fs::copy_file(work_.File("out/MANY.PCK.d/002.png"), work_.File("out/MANY.PCK.d/0300.png"));
  RunResult r = Run("import -o NEW.PCK out/MANY.PCK.d");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("from 302 pictures (2 added)"), std::string::npos) << r.Out;
  ASSERT_NE(ViewerLoad(game_.Path(), "MANY.PCK", 1), decoding::kLoadFailed);
  const Bytes first = SpritePixels(0);
  ASSERT_NE(ViewerLoad(game_.Path(), "MANY.PCK", 2), decoding::kLoadFailed);
  const Bytes second = SpritePixels(0);
  for (uint16_t i : {300, 301}) {
    SCOPED_TRACE(i);
    ASSERT_NE(ViewerLoad(work_.Path(), "NEW.PCK", i), decoding::kLoadFailed);
    EXPECT_TRUE(SpritePixels(0) == (i == 300 ? second : first));
    EXPECT_EQ(decoding::Store.Sprites[0].TopOffset, 0);  // not the copied sprite's offset
  }
  EXPECT_EQ(decoding::Store.TabEntryCount, 302);

  // --json counts them too.
  r = Run("import --json -o NEW.PCK out/MANY.PCK.json");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(Json::parse(r.Out)["added"], 2);
}

TEST_F(FolderTest, GapsAndLostPicturesAreRefusedByNumber) {
  ASSERT_EQ(Run("export -o out '" + game_.File("MANY.PCK") + "'").Code, 0);
  struct Case {
    std::vector<std::string> Add, Remove;
    std::string Message;
  };
  const Case cases[] = {
      {{"300.png", "302.png"},
       {},
       "dosgfx: out/MANY.PCK.d/301.png: is missing, yet 302.png follows: pictures added after its "
       "last picture 299.png are numbered on without a gap\n"},
      {{},
       {"005.png"},
       "dosgfx: out/MANY.PCK.d/005.png: picture 5 is missing (listed in out/MANY.PCK.json)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    for (const std::string& name : c.Add) {
      fs::copy_file(work_.File("out/MANY.PCK.d/001.png"), work_.File("out/MANY.PCK.d/" + name));
    }
    for (const std::string& name : c.Remove) {
      fs::rename(work_.File("out/MANY.PCK.d/" + name), work_.File(name));
    }
    const RunResult r = Run("import -o NEW.PCK out/MANY.PCK.d");
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Err, c.Message);
    EXPECT_FALSE(fs::exists(work_.File("NEW.PCK")));
    for (const std::string& name : c.Add) fs::remove(work_.File("out/MANY.PCK.d/" + name));
    for (const std::string& name : c.Remove) {
      fs::rename(work_.File(name), work_.File("out/MANY.PCK.d/" + name));
    }
  }
}

TEST_F(FolderTest, ExportKeepsEditsAndReplacesWhatItWrote) {
  const std::string export_args =
      "export -o out '" + game_.File("SUN.SCR") + "' '" + game_.File("MANY.PCK") + "'";
  ASSERT_EQ(Run(export_args).Code, 0);
  auto before = Listing(work_.File("out"));

  // Again, nothing changed: every PNG and sidecar is left as it is, not even rewritten.
  RunResult r = Run(export_args);
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("SUN.SCR: 1 PNG (0 written, 1 unchanged), out/SUN.SCR.json"),
            std::string::npos)
      << r.Out;
  EXPECT_TRUE(Listing(work_.File("out")) == before);

  // The game file changes: what export wrote is replaced freely.
  game_.Write("SUN.SCR", Ramp(64000, 77));
  r = Run(export_args);
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("SUN.SCR: 1 PNG, out/SUN.SCR.json"), std::string::npos) << r.Out;

  // An edited PNG is refused, and nothing of its file is written: not the other PNGs of the
  // PCK (whose game file changed too), not its sidecar. The other file is still exported.
  WritePck(game_, "MANY.PCK", 290);
  game_.Write("SUN.SCR", Ramp(64000, 78));
  fs::copy_file(work_.File("out/MANY.PCK.d/001.png"), work_.File("out/MANY.PCK.d/002.png"),
                fs::copy_options::overwrite_existing);
  before = Listing(work_.File("out"));
  r = Run(export_args);
  EXPECT_EQ(r.Code, 3);
  EXPECT_EQ(r.Err,
            "dosgfx: out/MANY.PCK.d/002.png: its bytes are not the ones out/MANY.PCK.json "
            "recorded (edited since the export): not replaced; --force replaces it\n");
  auto after = Listing(work_.File("out"));
  for (const auto& [file, state] : before) {
    if (file.rfind("MANY.PCK", 0) == 0) {
      EXPECT_TRUE(after[file] == state) << file;
    }
  }
  EXPECT_FALSE(after["SUN.SCR.png"] == before["SUN.SCR.png"]);

  // --dry-run says so and changes nothing; --force replaces the edit and removes the stale PNGs
  // 290 to 299 of the previous export (but the empty 290 and 297, which have none), not a picture
  // the user added.
  fs::copy_file(work_.File("out/MANY.PCK.d/001.png"), work_.File("out/MANY.PCK.d/300.png"));
  before = Listing(work_.File("out"));
  r = Run(export_args + " --force --dry-run");
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("MANY.PCK: dry run, PNGs: 0 new, "), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(" 0 refused, 8 stale to remove; sidecar out/MANY.PCK.json"),
            std::string::npos)
      << r.Out;
  EXPECT_EQ(Listing(work_.File("out")), before);
  r = Run(export_args + " --force");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_FALSE(fs::exists(work_.File("out/MANY.PCK.d/299.png")));
  EXPECT_TRUE(fs::exists(work_.File("out/MANY.PCK.d/300.png")));
  ASSERT_NE(ViewerLoad(game_.Path(), "MANY.PCK", 2), decoding::kLoadFailed);
  EXPECT_TRUE(test_support::InspectPngFile(work_.File("out/MANY.PCK.d/002.png")).Pixels ==
              SpritePixels(0));
}

TEST_F(FolderTest, APngThatNoSidecarRecordsIsRefused) {
  ASSERT_EQ(Run("export -o out '" + game_.File("SUN.SCR") + "'").Code, 0);
  fs::remove(work_.File("out/SUN.SCR.json"));
  // The same bytes as export writes: nothing to lose.
  RunResult r = Run("export -o out '" + game_.File("SUN.SCR") + "'");
  EXPECT_EQ(r.Code, 0) << r.Err;
  fs::remove(work_.File("out/SUN.SCR.json"));
  game_.Write("SUN.SCR", Ramp(64000, 9));
  r = Run("export -o out '" + game_.File("SUN.SCR") + "'");
  EXPECT_EQ(r.Code, 3);
  EXPECT_EQ(r.Err,
            "dosgfx: out/SUN.SCR.png: no sidecar out/SUN.SCR.json records it: not replaced; "
            "--force replaces it\n");
  EXPECT_FALSE(fs::exists(work_.File("out/SUN.SCR.json")));
}

TEST_F(FolderTest, AnExportThatFailsRecordsAndPromisesNoSidecar) {
  // A sidecar records only PNGs that are on disk: when one cannot be written (a directory in its
  // place), neither the sidecar nor a line naming one appears, and an earlier sidecar stays as it
  // was. A file that cannot be read promises none either, with or without --dry-run.
  struct Case {
    const char* Name;
    std::string Args;
    std::string InTheWay;  // a directory made where a PNG goes
    bool Earlier;          // exported once before, and the game file changed since
    int Code;
    std::string Sidecar;  // the sidecar that must not be written (or must stay as it was)
  };
  for (const Case& c : {
           Case{"a picture", "-o out '" + game_.File("SUN.SCR") + "'", "out/SUN.SCR.png", false,
                3, "out/SUN.SCR.json"},
           Case{"a PCK over an earlier export", "-o out '" + game_.File("MANY.PCK") + "'",
                "out/MANY.PCK.d/005.png", true, 3, "out/MANY.PCK.json"},
           Case{"a missing file", "-o out '" + game_.File("NOSUCH.OBR") + "'", "", false, 2,
                "out/NOSUCH.OBR.json"},
       }) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(work_.File("out"));
    std::string earlier;
    if (c.Earlier) {
      ASSERT_EQ(Run("export " + c.Args).Code, 0);
      earlier = ReadText(work_.File(c.Sidecar));
      WritePck(game_, "MANY.PCK", 290);
    }
    if (!c.InTheWay.empty()) {
      fs::remove(work_.File(c.InTheWay));
      fs::create_directories(work_.File(c.InTheWay));
    }
    for (const std::string dry : {" --dry-run ", " "}) {
      SCOPED_TRACE(dry);
      // A dry run reads what is in the way, but only the write finds out that it cannot go.
      if (dry != " " && !c.InTheWay.empty()) continue;
      const RunResult r = Run("export" + dry + c.Args);
      EXPECT_EQ(r.Code, c.Code) << r.Err;
      EXPECT_EQ(r.Out.find(c.Sidecar), std::string::npos) << r.Out;
      if (c.Earlier) {
        EXPECT_TRUE(ReadText(work_.File(c.Sidecar)) == earlier);
      } else {
        EXPECT_FALSE(fs::exists(work_.File(c.Sidecar)));
      }
    }
  }
}

TEST_F(FolderTest, ExportIntoTheGamesOwnDirectory) {
  // Every kind, PCK and tiles included: no folder bears a game file's name.
  for (const char* tiles : {"", "--tiles "}) {
    const RunResult r = Dosgfx(game_.Path(), std::string("export ") + tiles + ".");
    ASSERT_EQ(r.Code, 0) << tiles << r.Err;
  }
  EXPECT_TRUE(fs::is_directory(game_.File("MANY.PCK.d")));
  EXPECT_TRUE(fs::is_directory(game_.File("FLOOR.DAT.d")));
  EXPECT_TRUE(fs::is_regular_file(game_.File("MANY.PCK")));
  // The catalogue is as before: PNGs, sidecars and folders are not graphics files.
  EXPECT_EQ(Dosgfx(game_.Path(), "list .").Out.find(".png"), std::string::npos);
  // And back, in place: only the edited file is written.
  EditPng(game_.Path(), "MANY.PCK.d/001.png", 9);
  const RunResult r = Dosgfx(game_.Path(), "import -o . .");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find(".: 11 files, 1 imported, 10 unchanged, 0 refused, 0 failed"),
            std::string::npos)
      << r.Out;
}

TEST_F(FolderTest, AGameFileThatIsNotThereIsWrittenThoughItsPicturesAreUnchanged) {
  // Nothing edited: an import into an empty directory writes every file (the same pictures), and
  // one into a game whose file, or a PCK's TAB alone, is gone writes that one again.
  ASSERT_EQ(Run("export -o out '" + game_.Path() + "'").Code, 0);
  fs::create_directories(work_.File("fresh"));
  RunResult r = Run("import -o fresh out");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("fresh: 11 files, 11 imported (11 new), 0 unchanged"), std::string::npos)
      << r.Out;
  for (const char* name : {"SUN.SCR", "PIC.GRF", "PIC.OBR", "FLOOR.DAT", "ART.SPK", "EMPTY.SPK"}) {
    EXPECT_TRUE(work_.Read(std::string("fresh/") + name) == game_.Read(name)) << name;
  }
  const uint16_t imported = ViewerLoad(work_.File("fresh"), "MANY.PCK", 299);
  ASSERT_NE(imported, decoding::kLoadFailed);
  const Bytes last = SpritePixels(imported);
  EXPECT_TRUE(last == SpritePixels(ViewerLoad(game_.Path(), "MANY.PCK", 299)));
  for (const char* gone : {"SUN.SCR", "MANY.TAB"}) {
    SCOPED_TRACE(gone);
    const auto before = Listing(work_.File("fresh"));
    fs::remove(work_.File(std::string("fresh/") + gone));
    r = Run("import -o fresh out");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("fresh: 11 files, 1 imported"), std::string::npos) << r.Out;
    EXPECT_TRUE(fs::exists(work_.File(std::string("fresh/") + gone)));
    auto after = Listing(work_.File("fresh"));
    for (const char* kept : {"PIC.OBR", "FLOOR.DAT", "ART.SPK"}) {
      EXPECT_TRUE(after[kept] == before.at(kept)) << kept;
    }
  }
}

TEST_F(FolderTest, AGameFileThatIsAlreadyTheImportIsRecordedNotRefused) {
  // An import that ended between the game file and its sidecar (a kill), or one file imported by
  // itself, leaves the game file as this import would write it and the sidecar as export wrote
  // it: the next folder import records it, writes nothing, and refuses nothing.
  ASSERT_EQ(Run("export -o out '" + game_.Path() + "'").Code, 0);
  fs::copy(game_.Path(), work_.File("game"));
  EditPng(work_.Path(), "out/SUN.SCR.png", 9);
  EditPng(work_.Path(), "out/MANY.PCK.d/001.png", 9);
  EditPng(work_.Path(), "out/ART.SPK.png", 9);
  for (const char* name : {"SUN.SCR", "MANY.PCK"}) {
    ASSERT_EQ(Run(std::string("import -o game/") + name + " out/" + name + ".json").Code, 0);
  }
  const auto before = Listing(work_.File("game"));
  RunResult r = Run("import -o game out");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("game: 11 files, 1 imported, 10 unchanged, 0 refused"), std::string::npos)
      << r.Out;
  auto after = Listing(work_.File("game"));
  for (const char* name : {"SUN.SCR", "MANY.PCK", "MANY.TAB"}) {
    EXPECT_TRUE(after[name] == before.at(name)) << name;
  }
  EXPECT_FALSE(after["ART.SPK"] == before.at("ART.SPK"));
  // Recorded: the next import finds everything unchanged without reading a picture again.
  const Json sidecar = Json::parse(ReadText(work_.File("out/SUN.SCR.json")));
  const std::string game = ReadText(work_.File("game/SUN.SCR"));
  EXPECT_EQ(sidecar["source_sha256"], toolkit::Sha256Hex(game.data(), game.size()));
  r = Run("import -o game out");
  EXPECT_NE(r.Out.find("game: 11 files, 0 imported, 11 unchanged"), std::string::npos) << r.Out;
  // A game file that is other than the import would write is still refused.
  EditPng(work_.Path(), "out/SUN.SCR.png", 10);
  work_.Write("game/SUN.SCR", Ramp(64000, 40));
  r = Run("import -o game out");
  EXPECT_EQ(r.Code, 3);
  EXPECT_NE(r.Err.find("game/SUN.SCR: changed since the export"), std::string::npos) << r.Err;
}

TEST_F(FolderTest, AFolderImportTakesBackWhatChangedAndRecordsIt) {
  ASSERT_EQ(Run("export -o out '" + game_.Path() + "'").Code, 0);
  EditPng(work_.Path(), "out/SUN.SCR.png", 9);
  EditPng(work_.Path(), "out/MANY.PCK.d/001.png", 9);
  const auto exported = Listing(work_.File("out"));
  // -j 1 and -j 4 into copies of the game: the same files and the same sidecars.
  for (const char* jobs : {"1", "4"}) {
    fs::remove_all(work_.File(std::string("game") + jobs));
    fs::remove_all(work_.File(std::string("out") + jobs));
    fs::copy(game_.Path(), work_.File(std::string("game") + jobs));
    fs::copy(work_.File("out"), work_.File(std::string("out") + jobs), fs::copy_options::recursive);
    const RunResult r =
        Run(std::string("import -j ") + jobs + " --json -o game" + jobs + " out" + jobs);
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Json report = Json::parse(r.Out);
    ASSERT_EQ(report.size(), 11u);
    size_t imported = 0;
    for (const Json& entry : report) {
      std::vector<std::string> keys;
      for (const auto& [key, value] : entry.items()) keys.push_back(key);
      EXPECT_EQ(keys, (std::vector<std::string>{"action", "added", "backup", "changed", "errors",
                                                "import", "ok", "output", "pictures", "sidecar"}));
      EXPECT_EQ(entry["ok"], true);
      if (entry["action"] == "unchanged") {
        EXPECT_EQ(entry["changed"], 0);
        EXPECT_EQ(entry["import"], Json());
        continue;
      }
      ++imported;
      EXPECT_EQ(entry["action"], "replace") << entry;
      EXPECT_EQ(entry["changed"], 1) << entry;
      EXPECT_EQ(entry["import"]["kind"],
                entry["output"] == std::string("game") + jobs + "/SUN.SCR" ? "SCR" : "PCK")
          << entry;
    }
    EXPECT_EQ(imported, 2u);
  }
  for (const char* file : {"SUN.SCR", "MANY.PCK", "MANY.TAB"}) {
    EXPECT_EQ(work_.Read(std::string("game1/") + file), work_.Read(std::string("game4/") + file));
  }
  for (const char* file : {"SUN.SCR.json", "MANY.PCK.json"}) {
    EXPECT_EQ(work_.Read(std::string("out1/") + file), work_.Read(std::string("out4/") + file));
  }
  // The sidecar records the game file as written and the edited PNG as it is.
  const Json sidecar = Json::parse(ReadText(work_.File("out1/SUN.SCR.json")));
  const std::string game = ReadText(work_.File("game1/SUN.SCR"));
  const std::string png = ReadText(work_.File("out1/SUN.SCR.png"));
  EXPECT_EQ(sidecar["source_sha256"], toolkit::Sha256Hex(game.data(), game.size()));
  EXPECT_EQ(sidecar["images"][0]["sha256"], toolkit::Sha256Hex(png.data(), png.size()));
  const Json pck = Json::parse(ReadText(work_.File("out1/MANY.PCK.json")));
  const std::string tab = ReadText(work_.File("game1/MANY.TAB"));
  EXPECT_EQ(pck["tab_sha256"], toolkit::Sha256Hex(tab.data(), tab.size()));
  EXPECT_EQ(pck["images"][5]["tab_offset"], uint8_t(tab[10]) | uint8_t(tab[11]) << 8);
  EXPECT_TRUE(Listing(work_.File("out")) == exported);  // the copies were imported, not these
}

TEST_F(FolderTest, BackupDryRunAndPreview) {
  ASSERT_EQ(Run("export -o out '" + game_.Path() + "'").Code, 0);
  EditPng(work_.Path(), "out/SUN.SCR.png", 9);
  EditPng(work_.Path(), "out/MANY.PCK.d/001.png", 9);
  fs::copy(game_.Path(), work_.File("game"));
  struct stat old_scr, old_tab;
  ASSERT_EQ(stat(work_.File("game/SUN.SCR").c_str(), &old_scr), 0);
  ASSERT_EQ(stat(work_.File("game/MANY.TAB").c_str(), &old_tab), 0);
  const Bytes scr = work_.Read("game/SUN.SCR");
  const auto before = Listing(work_.Path());

  // A dry run, of the folder and of one file: what would happen, and nothing on disk changes.
  for (const std::string& args :
       {std::string("import --dry-run -o game out"),
        std::string("import --dry-run -o game/SUN.SCR out/SUN.SCR.png"),
        std::string("import --dry-run --backup -o NEW.SCR out/SUN.SCR.png")}) {
    SCOPED_TRACE(args);
    const RunResult r = Run(args);
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find(args.find("NEW") != std::string::npos ? "NEW.SCR: would be written as SCR"
                                                               : "game/SUN.SCR: would be replaced "
                                                                 "with SCR"),
              std::string::npos)
        << r.Out;
    auto now = Listing(work_.Path());
    for (auto it = now.begin(); it != now.end();) {
      it = it->first.rfind(".run", 0) == 0 ? now.erase(it) : std::next(it);
    }
    EXPECT_TRUE(now == before);
  }

  // --backup keeps the replaced file as NAME~: the very file, under its second name.
  RunResult r = Run("import --backup -o game out");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("game/SUN.SCR: SCR, 64,000 bytes from 1 picture; indices taken exactly, "
                       "every used entry as in the palette; the old one kept as game/SUN.SCR~"),
            std::string::npos)
      << r.Out;
  for (const auto& [name, old] :
       {std::pair{"game/SUN.SCR~", old_scr}, {"game/MANY.TAB~", old_tab}}) {
    struct stat st;
    ASSERT_EQ(stat(work_.File(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_ino, old.st_ino) << name;
    EXPECT_EQ(st.st_mtim.tv_nsec, old.st_mtim.tv_nsec) << name;
  }
  EXPECT_EQ(work_.Read("game/SUN.SCR~"), scr);
  EXPECT_NE(work_.Read("game/SUN.SCR"), scr);
  EXPECT_FALSE(fs::exists(work_.File("game/ART.SPK~")));  // unchanged: nothing to keep
  // The catalogue does not take a backup for a graphics file.
  EXPECT_EQ(Run("list game").Out.find("~"), std::string::npos);

  // --preview: the screens the viewer shows of the result, with the palette it would show them
  // in (here the current directory's), and no OUTPUT.
  work_.Write("paleta1.pal", JascPalette(PaletteValues()));
  r = Run("import --preview p.png -o NEW.PCK out/MANY.PCK.d");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_FALSE(fs::exists(work_.File("NEW.PCK")));
  const test_support::PngFile p = test_support::InspectPngFile(work_.File("p.png"));
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.ColourType, 3);
  EXPECT_EQ(p.Width, 320u);
  EXPECT_EQ(p.Height, 200u * 5);  // 300 sprites: five pages of 60
  EXPECT_EQ(p.Palette, PaletteValues());
  // Sprite 61 is in the second page's first row, second cell, from its top offset.
  ASSERT_NE(ViewerLoad(work_.File("game"), "MANY.PCK", 61), decoding::kLoadFailed);
  const decoding::SpriteEntry e = decoding::Store.Sprites[0];
  const Bytes sprite = SpritePixels(0);
  for (uint32_t y = 0; y < e.Height && e.TopOffset + y < 33; ++y) {
    for (uint32_t x = 0; x < e.Width; ++x) {
      ASSERT_EQ(p.Pixels[(200 + e.TopOffset + y) * 320 + 32 + x], sprite[y * e.Width + x])
          << x << ", " << y;
    }
  }
  EXPECT_EQ(p.Pixels[200 * 320 + 319], 255);  // the background
  // "-": the same PNG on standard output, and nothing else there.
  r = Run("import --preview - -o NEW.PCK out/MANY.PCK.d");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(r.Out == ReadText(work_.File("p.png")));
  // A tall DAT strip: one screen as tall as the strip.
  r = Run("import --preview strip.png -o INTERWIN.DAT out/INTERWIN.DAT.png");
  ASSERT_EQ(r.Code, 0) << r.Err;
  const test_support::PngFile strip = test_support::InspectPngFile(work_.File("strip.png"));
  EXPECT_EQ(strip.Height, 320u);
  ASSERT_NE(ViewerLoad(game_.Path(), "INTERWIN.DAT", decoding::kAllSprites), decoding::kLoadFailed);
  const Bytes dat = SpritePixels(0);
  for (uint32_t y = 0; y < 320; y += 7) {
    EXPECT_EQ(Bytes(strip.Pixels.begin() + y * 320, strip.Pixels.begin() + y * 320 + 160),
              Bytes(dat.begin() + y * 160, dat.begin() + y * 160 + 160))
        << y;
  }
}

TEST_F(FolderTest, WhatAFolderImportRefusesAndSkips) {
  ASSERT_EQ(
      Run("export -o out '" + game_.File("SUN.SCR") + "' '" + game_.File("ART.SPK") + "'").Code, 0);
  fs::copy(game_.Path(), work_.File("game"));
  struct Case {
    std::string Args;
    std::string Setup;  // a shell command run first in the working directory
    int Code;
    std::string Err;  // its first line
  };
  const Case cases[] = {
      {"import --tiles -o game out", "", 1,
       "dosgfx: import: --tiles is for the import of one file, not of a folder into the "
       "directory game"},
      {"import -j 2 -o game/SUN.SCR out/SUN.SCR.png", "", 1,
       "dosgfx: import: --jobs is for a folder import (OUTPUT a directory)"},
      {"import -o game out", "echo '{}' > out/notes.json", 2,
       "dosgfx: out/notes.json: not a dosgfx export sidecar (\"format\" is not "
       "\"dosgfx-export\")"},
      {"import -o game out", "cp out/SUN.SCR.json out/OTHER.SCR.json", 2,
       "dosgfx: out/OTHER.SCR.json: is the sidecar of SUN.SCR, whose sidecar is named "
       "SUN.SCR.json"},
      {"import -o newgame/ out", "", 3,
       "dosgfx: newgame/: no such directory (the GAMEDIR of a folder import must exist)"},
      {"import -o game out missing", "", 2,
       "dosgfx: missing: cannot be opened: no such file or directory"},
      // A PCK whose TAB another PCK reads: the way to replace it is one that works (--tab is
      // for the import of one file).
      {"import -o game out",
       "cp game/MANY.PCK game/MANY.2.PCK && '" DOSGFX_BINARY_DIR
       "/dosgfx' export -q -o out game/MANY.2.PCK && rm game/MANY.2.PCK",
       3,
       "dosgfx: game/MANY.TAB: is the TAB of game/MANY.PCK as well, which would lose its "
       "sprites: import game/MANY.2.PCK by itself with --tab game/MANY.TAB to replace it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args + " after " + c.Setup);
    if (!c.Setup.empty()) {
      ASSERT_EQ(std::system(("cd '" + work_.Path() + "' && " + c.Setup).c_str()), 0);
    }
    const RunResult r = Run(c.Args);
    EXPECT_EQ(r.Code, c.Code) << r.Out;
    EXPECT_EQ(Lines(r.Err).empty() ? "" : Lines(r.Err)[0], c.Err);
    if (c.Code == 2) {
      // The other files are still done.
      EXPECT_NE(r.Out.find(" 2 unchanged"), std::string::npos) << r.Out;
    }
    fs::remove(work_.File("out/notes.json"));
    fs::remove(work_.File("out/OTHER.SCR.json"));
    fs::remove(work_.File("out/MANY.2.PCK.json"));
  }
}

}  // namespace
}  // namespace toolkit_test
