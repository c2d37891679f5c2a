// SPDX-License-Identifier: GPL-3.0-or-later
// Worker processes: fork, a job counter in shared memory, one result pipe per worker read with
// poll. Records on a pipe: job index and length (32 bits each, host order), then the text.
#include "toolkit/workers.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace toolkit {

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void WorkerMain(std::atomic<uint32_t>* next, size_t count, int fd,
                             const std::function<std::string(size_t)>& job) {
  while (true) {
    const uint32_t i = next->fetch_add(1);
    if (i >= count) break;
    std::string result;
    try {
      result = job(i);
    } catch (...) {
      break;  // never back into the parent's code: the job is reported lost
    }
    const uint32_t header[2] = {i, static_cast<uint32_t>(result.size())};
    if (!WriteAll(fd, header, sizeof header) || !WriteAll(fd, result.data(), result.size())) {
      break;
    }
  }
  close(fd);
  _exit(0);  // no exit actions or stdio flushes of the parent's state
}

// Takes the complete records off the front of `buffer`; returns how many.
size_t TakeRecords(std::string* buffer, std::vector<std::string>* results, std::vector<bool>* got) {
  size_t at = 0, taken = 0;
  while (buffer->size() - at >= 8) {
    uint32_t header[2];
    std::memcpy(header, buffer->data() + at, sizeof header);
    if (buffer->size() - at - 8 < header[1]) break;
    if (header[0] < results->size() && !(*got)[header[0]]) {
      (*results)[header[0]] = buffer->substr(at + 8, header[1]);
      (*got)[header[0]] = true;
      ++taken;
    }
    at += 8 + header[1];
  }
  buffer->erase(0, at);
  return taken;
}

}  // namespace

int ProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n >= 1 ? static_cast<int>(n) : 1;
}

std::vector<std::string> RunJobs(size_t count, int workers,
                                 const std::function<std::string(size_t)>& job,
                                 std::vector<bool>* lost, const std::function<void(size_t)>& done) {
  std::vector<std::string> results(count);
  lost->assign(count, false);
  size_t finished = 0;
  const auto tell = [&](size_t more) {
    finished += more;
    if (done && more > 0) done(finished);
  };
  if (workers > static_cast<int>(count)) workers = static_cast<int>(count);
  void* shared = workers > 1 ? mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE,
                                    MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                             : MAP_FAILED;
  if (workers <= 1 || shared == MAP_FAILED) {
    for (size_t i = 0; i < count; ++i) {
      results[i] = job(i);
      tell(1);
    }
    return results;
  }
  auto* next = new (shared) std::atomic<uint32_t>(0);
  std::fflush(nullptr);  // nothing buffered is written twice by the children

  std::vector<pid_t> pids;
  std::vector<int> fds;
  for (int w = 0; w < workers; ++w) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) break;
    const pid_t pid = fork();
    if (pid < 0) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      break;
    }
    if (pid == 0) {
      close(pipe_fds[0]);
      for (int fd : fds) close(fd);
      WorkerMain(next, count, pipe_fds[1], job);
    }
    close(pipe_fds[1]);
    pids.push_back(pid);
    fds.push_back(pipe_fds[0]);
  }

  std::vector<bool> got(count, false);
  std::vector<std::string> buffers(fds.size());
  std::vector<bool> open(fds.size(), true);
  size_t open_count = fds.size();
  while (open_count > 0) {
    std::vector<pollfd> polled;
    std::vector<size_t> which;
    for (size_t w = 0; w < fds.size(); ++w) {
      if (!open[w]) continue;
      polled.push_back({fds[w], POLLIN, 0});
      which.push_back(w);
    }
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t k = 0; k < polled.size(); ++k) {
      if (polled[k].revents == 0) continue;
      const size_t w = which[k];
      char chunk[65536];
      const ssize_t n = read(fds[w], chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        open[w] = false;
        --open_count;
        close(fds[w]);
        continue;
      }
      buffers[w].append(chunk, static_cast<size_t>(n));
      tell(TakeRecords(&buffers[w], &results, &got));
    }
  }
  for (pid_t pid : pids) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Jobs that no worker reached (every fork failed, or the workers ended early) run here.
  const uint32_t reached = next->load();
  for (size_t i = 0; i < count; ++i) {
    if (got[i]) continue;
    if (i >= reached || pids.empty()) {
      results[i] = job(i);
      tell(1);
    } else {
      (*lost)[i] = true;
    }
  }
  munmap(shared, sizeof(std::atomic<uint32_t>));
  return results;
}

}  // namespace toolkit
