// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes of the toolkit: mkstemp in the target's directory, write, close, rename; the
// temporary name in hand is kept where a signal handler can remove it.
#include "toolkit/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace toolkit {

namespace {

// The temporary file being written, for the signal handler: set before the file is created and
// cleared after the rename or the removal.
char pending_temporary[4096];
volatile sig_atomic_t has_pending_temporary = 0;
// The second temporary file of a pair write.
char pending_second[4096];
volatile sig_atomic_t has_pending_second = 0;
mode_t creation_mode = 0644;

constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

void RemoveAndReraise(int signal_number) {
  if (has_pending_temporary) unlink(pending_temporary);
  if (has_pending_second) unlink(pending_second);
  has_pending_temporary = 0;
  has_pending_second = 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Reason(const char* what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

bool WriteAll(int fd, const uint8_t* data, size_t size, int* error_number) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error_number = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void InstallTemporaryFileCleanup() {
  const mode_t mask = umask(0);
  umask(mask);
  creation_mode = static_cast<mode_t>(0666 & ~mask);
  for (int signal_number : kCleanupSignals) {
    struct sigaction old_action;
    if (sigaction(signal_number, nullptr, &old_action) != 0) continue;
    if (old_action.sa_handler == SIG_IGN) continue;  // ignored by whoever started us: stays so
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveAndReraise;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

namespace {

// Creates, writes and closes one temporary file beside `path` in `slot` (the handler's name
// buffer); *name is its name. Signals are blocked while the name is handed
// over.
bool WriteTemporary(const std::string& path, const void* data, size_t size, char* slot,
                    volatile sig_atomic_t* flag, std::string* name, std::string* error) {
  const std::string temporary = DirectoryOf(path) + "/.dosgfx-XXXXXX";
  if (temporary.size() >= sizeof pending_temporary) {
    *error = "cannot write: the path is too long";
    return false;
  }
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  std::memcpy(slot, temporary.c_str(), temporary.size() + 1);
  const int fd = mkostemp(slot, O_CLOEXEC);
  const int open_errno = errno;
  *flag = fd >= 0;
  *name = slot;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    *error = Reason("cannot create a file in its directory", open_errno);
    return false;
  }
  int error_number = 0;
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size, &error_number);
  if (!ok) *error = Reason("write failed", error_number);
  if (ok && fchmod(fd, creation_mode) != 0) {
    ok = false;
    *error = Reason("cannot set its permissions", errno);
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    *error = Reason("write failed", errno);
  }
  return ok;
}

void Forget(const std::string& name, volatile sig_atomic_t* flag, bool remove) {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  if (remove && *flag) unlink(name.c_str());
  *flag = 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
  std::string name;
  bool ok =
      WriteTemporary(path, data, size, pending_temporary, &has_pending_temporary, &name, error);
  if (ok && rename(name.c_str(), path.c_str()) != 0) {
    ok = false;
    *error = Reason("cannot replace it", errno);
  }
  Forget(name, &has_pending_temporary, !ok);
  return ok;
}

bool WriteWholeFilePair(const std::string& first_path, const void* first, size_t first_size,
                        const std::string& second_path, const void* second, size_t second_size,
                        std::string* failed_path, std::string* error) {
  std::string first_name, second_name;
  *failed_path = first_path;
  bool ok = WriteTemporary(first_path, first, first_size, pending_temporary, &has_pending_temporary,
                           &first_name, error);
  if (ok) {
    *failed_path = second_path;
    ok = WriteTemporary(second_path, second, second_size, pending_second, &has_pending_second,
                        &second_name, error);
  }
  if (ok) {
    // Both are complete: the two renames follow one another with nothing in between.
    *failed_path = first_path;
    ok = rename(first_name.c_str(), first_path.c_str()) == 0;
    if (!ok) {
      *error = Reason("cannot replace it", errno);
    } else {
      Forget(first_name, &has_pending_temporary, false);
      *failed_path = second_path;
      ok = rename(second_name.c_str(), second_path.c_str()) == 0;
      if (!ok) *error = Reason("cannot replace it", errno);
    }
  }
  Forget(first_name, &has_pending_temporary, !ok);
  Forget(second_name, &has_pending_second, !ok);
  return ok;
}

bool MakeDirectories(const std::string& path, std::string* error) {
  if (path.empty()) return true;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = "exists and is not a directory";
    return false;
  }
  const size_t slash = path.find_last_not_of('/') == std::string::npos
                           ? std::string::npos
                           : path.rfind('/', path.find_last_not_of('/'));
  if (slash != std::string::npos && slash > 0) {
    if (!MakeDirectories(path.substr(0, slash), error)) return false;
  }
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = Reason("cannot create the directory", errno);
    return false;
  }
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "exists and is not a directory";
    return false;
  }
  return true;
}

}  // namespace toolkit
