// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs run in worker processes. The loader and the image store are static, one per process, so
// N files are decoded at once by N forked processes, each taking the next job from a shared
// counter and sending its result text back through a pipe; the results come back in job order.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

// Runs job(0) .. job(count - 1) in `workers` processes (1: in this process, without a fork) and
// returns their results by job. A job whose worker ended before it sent its result has no result
// (*lost set for it). `done`, when given, is told in this process how many results are in, as
// they come.
std::vector<std::string> RunJobs(size_t count, int workers,
                                 const std::function<std::string(size_t)>& job,
                                 std::vector<bool>* lost,
                                 const std::function<void(size_t)>& done = nullptr);

// The number of processors online (at least 1).
int ProcessorCount();

}  // namespace toolkit
