// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's entry point on Linux: --help and --version without a window; otherwise the SDL
// monitor is opened, the stand-in PC powered on with the host's NumLock state in the BIOS keyboard
// flags, and the viewer run on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/viewer.h"
#include "host/monitor.h"
#include "pc/host.h"
#include "pc/machine_state.h"
#include "pc/process_start.h"

namespace {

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
  // F510: usage, version and messages under the name it was started by ("dosgfx-viewer").
  const std::string name = pc::ProgramNameOf(argc > 0 ? argv[0] : nullptr, "viewer");
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return Print(app::ViewerUsage(name).c_str());
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return Print(app::ViewerVersion(name).c_str());
  }

  // F317: --watch, the first or the second parameter, is the monitor's; the program never sees
  // it, so its first parameter is the directory as before.
  bool watch = false;
  for (int i = 1; i <= 2 && i < argc && !watch; ++i) {
    if (std::strcmp(argv[i], "--watch") != 0) continue;
    watch = true;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }

  std::string error;
  // The title names what the program shows as soon as it says (F310).
  if (!host::OpenMonitor("viewer", &error)) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  if (watch && !host::WatchFiles(&error)) {
    std::fprintf(stderr, "%s: cannot watch for changes: %s\n", name.c_str(), error.c_str());
    host::CloseMonitor();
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
