// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer program: its module order and main program. RunViewer runs it on whatever host is
// installed on the stand-in PC and returns the exit code. ViewerUsage and ViewerVersion are the
// texts that the entry point prints for --help and --version, under the name the program was
// started by.
#pragma once
#include <cstdint>
#include <string>

namespace app {

int RunViewer(int argc, const char* const* argv);

std::string ViewerUsage(const std::string& program_name);
std::string ViewerVersion(const std::string& program_name);

// The directory of a file named by the first parameter, as typed: the part before the last '/'
// ("." when there is none, "/" for a file at the root).
std::string DirectoryOfFile(const std::string& path);
// The name after the last '/'.
std::string NameOfFile(const std::string& path);

}  // namespace app
