// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's entry point on Linux: --help and --version without a window; otherwise the SDL
// monitor is opened, the stand-in PC powered on with the host's NumLock state in the BIOS keyboard
// flags, and the viewer run on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/viewer.h"
#include "host/monitor.h"
#include "machine/files.h"
#include "pc/host.h"
#include "pc/machine_state.h"
#include "pc/process_start.h"

namespace {

// The directory the viewer shows, for the window title: the first parameter as typed (the
// directory part of it when it names a file), or the current directory.
std::string ShownDirectory(int argc, char** argv) {
  if (argc > 1) {
    const std::string first = argv[1];
    return machine::FileExists(first) ? app::DirectoryOfFile(first) : first;
  }
  const std::string current = machine::CurrentDirectory();  // UTF-8 on every host
  return current.empty() ? "." : current;
}

// Prints `text` as the program's whole output; exit code 0, or 1 when it could not be written (a
// full disk, a pipe that nobody reads).
int Print(const char* text) {
  std::fputs(text, stdout);
  const size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  pc::PrepareProcess(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return Print(app::ViewerUsage());
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return Print(app::ViewerVersion());
  }

  std::string error;
  if (!host::OpenMonitor("viewer \u2014 " + ShownDirectory(argc, argv), &error)) {
    std::fprintf(stderr, "viewer: cannot open a window: %s\n", error.c_str());
    return 1;
  }
  pc::ResetMachine();
  host::SyncNumLockFromHost();
  pc::SetHost(host::MonitorHost());
  const int code = app::RunViewer(argc, argv);
  pc::SetHost(nullptr);
  host::CloseMonitor();
  return code;
}
