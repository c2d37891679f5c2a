// SPDX-License-Identifier: GPL-3.0-or-later
// Only the host reaches SDL: no file of the program modules or of the stand-in PC includes an SDL
// header, so they stay free of the window system and run on the scripted host in tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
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

bool IncludesSdl(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t include = line.find("#include");
    if (include != std::string::npos && line.find("SDL", include) != std::string::npos) return true;
  }
  return false;
}

// The web build has no SDL (emscripten would find its own SDL headers): every file of host that
// includes one is left out there (DOSGFX_WEB_LEFT_OUT of cmake/web.cmake) or replaced by its
// FOO_web.cpp, and a header that includes one is included by such files alone.
TEST(SdlBoundary, TheWebBuildLeavesOutEveryHostFileWithSdl) {
  const std::filesystem::path root(DOSGFX_SOURCE_DIR);
  std::ifstream cmake(root / "cmake" / "web.cmake");
  std::stringstream text;
  text << cmake.rdbuf();
  const std::string web = text.str();
  const size_t list = web.find("set(DOSGFX_WEB_LEFT_OUT");
  ASSERT_NE(list, std::string::npos);
  std::set<std::string> left_out;
  const std::string entries = web.substr(list, web.find(')', list) - list);
  const std::regex entry("host/([a-z0-9_]+\\.cpp)");
  for (std::sregex_iterator it(entries.begin(), entries.end(), entry), end; it != end; ++it) {
    left_out.insert((*it)[1]);
  }
  EXPECT_GE(left_out.size(), 4u);
  std::set<std::string> sdl_headers;
  const std::filesystem::path host = root / "src" / "host";
  for (const auto& file : std::filesystem::directory_iterator(host)) {
    const std::string name = file.path().filename().string();
    if (file.path().extension() == ".h" && IncludesSdl(file.path())) sdl_headers.insert(name);
  }
  int web_files = 0;
  for (const auto& file : std::filesystem::directory_iterator(host)) {
    const std::string name = file.path().filename().string();
    if (file.path().extension() != ".cpp" || name.find("_windows.cpp") != std::string::npos) {
      continue;
    }
    const std::string stem = name.substr(0, name.size() - 4);
    if (left_out.count(name) != 0 || std::filesystem::exists(host / (stem + "_web.cpp"))) continue;
    ++web_files;
    EXPECT_FALSE(IncludesSdl(file.path())) << name << " is in the web build and includes SDL";
    std::ifstream in(file.path());
    std::string line;
    while (std::getline(in, line)) {
      for (const std::string& header : sdl_headers) {
        EXPECT_EQ(line.find("#include \"host/" + header + "\""), std::string::npos)
            << name << " is in the web build and includes " << header << ", which includes SDL";
      }
    }
  }
  EXPECT_GE(web_files, 6);  // monitor_web.cpp, the key table and input, the screenshots, ...
}

}  // namespace
