// SPDX-License-Identifier: GPL-3.0-or-later
// Only the host reaches SDL: no file of the program modules or of the stand-in PC includes an SDL
// header, so they stay free of the window system and run on the scripted host in tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(SdlBoundary, OnlyTheHostIncludesSdl) {
  const std::filesystem::path src = std::filesystem::path(DOSGFX_SOURCE_DIR) / "src";
  int files = 0;
  for (const char* module : {"app", "decoding", "presentation", "machine", "converter", "pc"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src / module)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const size_t include = line.find("#include");
        if (include == std::string::npos) continue;
        EXPECT_EQ(line.find("SDL", include), std::string::npos)
            << entry.path().string() << ":" << number << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 20);  // the modules were found at all
}

}  // namespace
