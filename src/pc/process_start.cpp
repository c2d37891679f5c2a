// SPDX-License-Identifier: GPL-3.0-or-later
// The first step of every entry point (F100): standard descriptors made safe, SIGPIPE ignored;
// and the name the program was started by.
#include "pc/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace pc {

void PrepareProcess(int*, char***) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself, since the ones below it are open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

std::string ProgramNameOf(const char* argv0, const char* fallback) {
  const std::string path = argv0 == nullptr ? std::string() : std::string(argv0);
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? std::string(fallback) : name;
}

}  // namespace pc
