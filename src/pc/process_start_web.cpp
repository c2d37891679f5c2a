// SPDX-License-Identifier: GPL-3.0-or-later
// The first step of every entry point in the web build. The page's runtime has its standard
// streams and no signals; it starts with a file creation mask of 0777, which would create every
// output without any permission (unreadable even to the page), so the mask is set to 022, what a
// shell gives a program on Linux.
#include <sys/stat.h>

#include "pc/process_start.h"

namespace pc {

void PrepareProcess(int*, char***) {
  umask(022);
}

// As on Linux: the page starts each program with its own name as argv[0].
std::string ProgramNameOf(const char* argv0, const char* fallback) {
  const std::string path = argv0 == nullptr ? std::string() : std::string(argv0);
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? std::string(fallback) : name;
}

}  // namespace pc
