// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs on Windows: there is no fork to give each worker its own loader and image store, so the
// jobs run one after another in this process, in job order. The results are the same as with any
// number of workers on Linux; only the time differs.
#include <windows.h>

#include "toolkit/workers.h"

namespace toolkit {

int ProcessorCount() {
  const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n >= 1 ? static_cast<int>(n) : 1;
}

// F407: -j is accepted and checked as on Linux; the jobs run in this process.
std::vector<std::string> RunJobs(size_t count, int, const std::function<std::string(size_t)>& job,
                                 std::vector<bool>* lost, const std::function<void(size_t)>& done) {
  std::vector<std::string> results(count);
  lost->assign(count, false);
  for (size_t i = 0; i < count; ++i) {
    results[i] = job(i);
    if (done) done(i + 1);
  }
  return results;
}

}  // namespace toolkit
