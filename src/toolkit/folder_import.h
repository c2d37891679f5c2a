// SPDX-License-Identifier: GPL-3.0-or-later
// The folder import: `dosgfx import -o GAMEDIR EXPORTDIR...` takes every sidecar of the export
// folders (or every sidecar named) back into GAMEDIR, each file by import's own steps, in worker
// processes; unchanged files are left untouched, files changed on both sides refused.
#pragma once
#include <string>
#include <vector>

#include "toolkit/cli.h"

namespace toolkit {

struct FolderImportSettings {
  std::string GameDir;
  Arguments Options;  // the command line, for the settings of each file's import
  int Jobs = 1;
  bool Force = false;   // import over a game file that changed since the export
  bool DryRun = false;  // decide and report, write nothing
  bool Backup = false;  // keep each replaced game file as NAME~
  bool Json = false;
};

// Runs the folder import of the INPUTs (folders that export wrote, or sidecars); returns the exit
// code.
int RunFolderImport(const FolderImportSettings& settings, const std::vector<std::string>& inputs);

}  // namespace toolkit
