// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes of the toolkit: mkstemp in the target's directory, write, close, rename; the
// temporary name in hand is kept where a signal handler can remove it.
#include "toolkit/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "paths/paths.h"
#include "toolkit/directory_steps.h"

namespace toolkit {

namespace {

// The temporary file being written, for the signal handler: set before the file is created and
// cleared after the rename or the removal.
char pending_temporary[4096];
volatile sig_atomic_t has_pending_temporary = 0;
// The second temporary file of a pair write.
char pending_second[4096];
volatile sig_atomic_t has_pending_second = 0;
// The lock file of a pair write, while it is held.
char pending_lock[4096];
volatile sig_atomic_t has_pending_lock = 0;
mode_t creation_mode = 0644;

constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

void RemoveAndReraise(int signal_number) {
  if (has_pending_temporary) unlink(pending_temporary);
  if (has_pending_second) unlink(pending_second);
  if (has_pending_lock) unlink(pending_lock);
  has_pending_temporary = 0;
  has_pending_second = 0;
  has_pending_lock = 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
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
  const std::string temporary = paths::Join(paths::DirectoryOf(path), ".dosgfx-XXXXXX");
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

// Pair writes into one directory take turns under an exclusive lock (flock) on the hidden
// file .dosgfx.lock there, which the holder removes when it lets go. A waiter may have locked a
// file that was removed meanwhile: it then sees that the name no longer leads to its file and
// tries again on the new one. -1 with the reason when the lock cannot be had.
int TakePairLock(const std::string& directory, std::string* error) {
  const std::string path = paths::Join(directory, kPairLockName);
  if (path.size() >= sizeof pending_lock) {
    *error = "cannot write: the path is too long";
    return -1;
  }
  while (true) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      *error = Reason(("cannot take the lock " + path).c_str(), errno);
      return -1;
    }
    int locked = 0;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat held, named;
    if (locked != 0 || fstat(fd, &held) != 0) {
      *error = Reason(("cannot take the lock " + path).c_str(), errno);
      close(fd);
      return -1;
    }
    if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      sigset_t all, previous;
      sigfillset(&all);
      sigprocmask(SIG_BLOCK, &all, &previous);
      std::memcpy(pending_lock, path.c_str(), path.size() + 1);
      has_pending_lock = 1;
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      return fd;
    }
    close(fd);  // removed by the holder before us: lock the file that has the name now
  }
}

// Removes the lock file while it is still held, then lets go.
void ReleasePairLock(int fd) {
  Forget(pending_lock, &has_pending_lock, true);
  close(fd);
}

}  // namespace

std::string WhyNotReplaceable(const std::string& path) {
  // Opened for writing without writing, as the converter tests its output: a file this user may
  // not write is kept (root may write anything, as with the converter).
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return std::string();
  }
  // Not there, or under a name that is not a directory: nothing to keep; the write names why.
  if (errno == ENOENT || errno == ENOTDIR) return std::string();
  return Reason("exists and cannot be replaced", errno);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
  *error = WhyNotReplaceable(path);
  if (!error->empty()) return false;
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

bool WriteStandardOutput(const void* data, size_t size, std::string* error) {
  if ((size > 0 && std::fwrite(data, 1, size, stdout) != size) || std::fflush(stdout) != 0) {
    *error = std::string("write failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool KeepBackup(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const std::string backup = path + "~";
  // A new link under a hidden name, then renamed onto the backup: an older backup is replaced in
  // one step, and a failure leaves it as it was.
  const std::string link_name = paths::Join(
      paths::DirectoryOf(path), ".dosgfx-backup-" + std::to_string(static_cast<long>(getpid())));
  unlink(link_name.c_str());
  if (link(path.c_str(), link_name.c_str()) == 0) {
    if (rename(link_name.c_str(), backup.c_str()) == 0) return true;
    *error = Reason(("cannot keep it as " + backup).c_str(), errno);
    unlink(link_name.c_str());
    return false;
  }
  if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP && errno != ENOSYS) {
    *error = Reason(("cannot keep it as " + backup).c_str(), errno);
    return false;
  }
  // No hard links here: a copy of its bytes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes;
  bool read_ok = fd >= 0;
  for (char buffer[65536]; read_ok;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      read_ok = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  const int read_errno = errno;
  if (fd >= 0) close(fd);
  if (!read_ok) {
    *error = Reason("cannot be read for its backup", read_errno);
    return false;
  }
  std::string why;
  if (!WriteWholeFile(backup, bytes.data(), bytes.size(), &why)) {
    *error = "cannot keep it as " + backup + ": " + why;
    return false;
  }
  return true;
}

bool WriteWholeFilePair(const std::string& first_path, const void* first, size_t first_size,
                        const std::string& second_path, const void* second, size_t second_size,
                        std::string* failed_path, std::string* error) {
  for (const std::string* path : {&first_path, &second_path}) {
    *failed_path = *path;
    *error = WhyNotReplaceable(*path);
    if (!error->empty()) return false;
  }
  *failed_path = first_path;
  const int lock = TakePairLock(paths::DirectoryOf(first_path), error);
  if (lock < 0) return false;
  std::string first_name, second_name;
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
  ReleasePairLock(lock);
  return ok;
}

PathState DirectoryState(const std::string& path, std::string* why) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return PathState::Directory;
    *why = "exists and is not a directory";
    return PathState::Blocked;
  }
  const int stat_errno = errno;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link that leads nowhere: neither followed nor replaced.
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    *why = stat_errno == ENOENT && n >= 0
               ? "is a symbolic link to " + std::string(target, static_cast<size_t>(n)) +
                     ", which does not exist"
               : Reason("is a symbolic link that cannot be followed", stat_errno);
    return PathState::Blocked;
  }
  return PathState::Missing;
}

bool CreateOneDirectory(const std::string& path, std::string* why) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    *why = Reason("cannot create the directory", errno);
    return false;
  }
  return true;
}

}  // namespace toolkit
