// SPDX-License-Identifier: GPL-3.0-or-later
// F513: the progress line: carriage return, the text, spaces over what a longer line left;
// cleared with spaces, so that it needs nothing of the terminal but the carriage return.
#include "toolkit/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "toolkit/cli.h"

namespace toolkit {

namespace {

constexpr double kFirstAfter = 1.0;   // seconds of work before the line appears
constexpr double kRedrawEvery = 0.1;  // seconds between two drawings

size_t shown_width = 0;  // the width of the line on the terminal, 0 when none is shown

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void ClearProgressLine() {
  if (shown_width == 0) return;
  std::string blank = "\r";
  blank.append(shown_width, ' ');
  blank.push_back('\r');
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
  shown_width = 0;
}

Progress::Progress(const std::string& command, const std::string& unit, size_t total)
    : command_(command),
      unit_(unit),
      total_(total),
      shown_(!Quiet() && total > 1 && isatty(fileno(stderr)) == 1),
      started_(Now()) {}

Progress::~Progress() {
  if (shown_) ClearProgressLine();
}

void Progress::Done(size_t done) {
  if (!shown_ || done >= total_) return;
  const double now = Now();
  if (now - started_ <= kFirstAfter || now - drawn_ < kRedrawEvery) return;
  drawn_ = now;
  const std::string text = ProgramName() + ": " + command_ + ": " + GroupedNumber(done) + " of " +
                           GroupedNumber(total_) + " " + unit_;
  std::string line = "\r" + text;
  if (text.size() < shown_width) line.append(shown_width - text.size(), ' ');
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown_width = text.size() > shown_width ? text.size() : shown_width;
}

}  // namespace toolkit
