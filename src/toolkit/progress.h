// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line of a long command: "dosgfx: export: 120 of 3,000 files" on standard error,
// rewritten in place as the files are done, once the command has run for more than a second;
// only when standard error is a terminal and the command is not quiet.
#pragma once
#include <cstddef>
#include <string>

namespace toolkit {

// One command's progress through `total` things, named `unit` ("files", "pictures"). At most one
// is shown at a time; the line is cleared when it ends.
class Progress {
 public:
  Progress(const std::string& command, const std::string& unit, size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` of them are done. Draws the line when the command has run for more than a second,
  // at most ten times a second, and never for the last one (the command ends then).
  void Done(size_t done);

 private:
  std::string command_;
  std::string unit_;
  size_t total_;
  bool shown_ = false;
  double started_;
  double drawn_ = 0;
};

// Clears the progress line, if one is shown, so that a failure line starts at the left margin;
// it comes back at the next step.
void ClearProgressLine();

}  // namespace toolkit
