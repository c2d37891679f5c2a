// SPDX-License-Identifier: GPL-3.0-or-later
// DOS file and directory services of the stand-in PC, on host files: path resolution with DOS name
// rules, handle-based byte I/O, directory search, the current directory. Owns nothing but the
// search results a caller holds; this is the one place outside the host and the devices that
// touches the host's files.
#include "pc/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "paths/paths.h"
#include "pc/dos_names.h"
#include "pc/dos_search.h"
#include "pc/host.h"

namespace pc {

namespace {

DosReadHook read_hook = nullptr;

// What an errno becomes depends on the operation that saw it.
enum class Op { kOther, kRead, kWrite };

uint16_t DosErrorFromErrno(int err, Op op) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENXIO:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case EEXIST:
      return kDosFileExists;
    case EINVAL:
      return op == Op::kOther ? kDosSeekError : kDosInvalidAccess;
    case EIO:
      if (op == Op::kRead) return kDosReadFault;
      if (op == Op::kWrite) return kDosWriteFault;
      return kDosGeneralFailure;
    default:
      if (op == Op::kRead) return kDosReadFault;
      if (op == Op::kWrite) return kDosWriteFault;
      return kDosGeneralFailure;
  }
}

// The names of a host directory ("" for the current one), for a kept listing.
void ReadListing(const std::string& directory, DosListing* listing) {
  DIR* d = opendir(directory.empty() ? "." : directory.c_str());
  if (d == nullptr) {
    const int err = errno;
    listing->Error = err == ENOENT || err == ENOTDIR ? static_cast<uint16_t>(kDosPathNotFound)
                                                     : DosErrorFromErrno(err, Op::kOther);
    return;
  }
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") listing->Names.push_back(name);
  }
  closedir(d);
}

// The entry of `directory` (host path, "" for the current one) that DOS would find for `name`: the
// exact name if it exists, else the first case-insensitive match in name order. Empty when none.
std::string FindComponent(const std::string& directory, const std::string& name) {
  struct stat st;
  const std::string dir = directory.empty() ? std::string(".") : directory;
  if (lstat((directory + name).c_str(), &st) == 0) return name;
  if (const DosListing* listing = KeptListing(directory, ReadListing)) {
    const auto same = listing->ByFoldedName.find(FoldedName(name));
    if (same == listing->ByFoldedName.end()) return std::string();
    std::string best = same->second.front();
    for (const std::string& candidate : same->second) {
      if (NameBefore(candidate, best)) best = candidate;
    }
    return best;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::string();
  std::string best;
  bool found = false;
  while (const dirent* e = readdir(d)) {
    const std::string candidate = e->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!EqualNoCase(candidate, name)) continue;
    if (!found || NameBefore(candidate, best)) {
      best = candidate;
      found = true;
    }
  }
  closedir(d);
  return best;
}

// F12: hidden names are excluded from the search; only regular files are listed and opened.
bool IsHiddenName(const std::string& name) {
  return !name.empty() && name[0] == '.';
}

uint32_t ClampSize(off_t size) {
  if (size < 0) return 0;
  if (static_cast<uint64_t>(size) > UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(size);
}

// Opens a host path and refuses anything that is not a regular file (directories, FIFOs and
// devices), so that no open can block and no directory is read as a file.
uint16_t OpenRegular(const std::string& host_path, int flags, DosHandle* handle) {
  *handle = kNoHandle;
  const int fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return DosErrorFromErrno(errno, Op::kOther);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  *handle = fd;
  return kDosOk;
}

}  // namespace

// F1: paths use '/' and are cut to 255 characters; components resolve case-insensitively.
std::string ResolvePath(const std::string& dos_path) {
  const std::string path = CutPath(dos_path);
  std::string result;
  bool lost = false;  // an earlier component matched nothing: keep the rest as written
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty() && part != "." && part != ".." && !lost) {
      const std::string found = FindComponent(result, part);
      if (found.empty()) {
        lost = true;
        result += part;
      } else {
        result += found;
      }
    } else {
      result += part;
    }
    if (slash == std::string::npos) break;
    result += '/';
    start = slash + 1;
  }
  return result;
}

size_t FileNameStart(const std::string& path) {
  return paths::NameStart(path);
}

uint16_t DosOpen(const std::string& path, bool write, DosHandle* handle) {
  return OpenRegular(ResolvePath(path), write ? O_WRONLY : O_RDONLY, handle);
}

uint16_t HostOpenForReading(const std::string& host_path, DosHandle* handle) {
  return OpenRegular(host_path, O_RDONLY, handle);
}

uint16_t DosCreate(const std::string& path, DosHandle* handle) {
  return OpenRegular(ResolvePath(path), O_RDWR | O_CREAT | O_TRUNC, handle);
}

uint16_t DosCreateNew(const std::string& path, DosHandle* handle) {
  return OpenRegular(ResolvePath(path), O_RDWR | O_CREAT | O_EXCL, handle);
}

uint16_t DosRead(DosHandle handle, void* destination, uint32_t count, uint32_t* delivered) {
  *delivered = 0;
  if (handle < 0) return kDosInvalidHandle;
  BetweenReads();
  uint8_t* out = static_cast<uint8_t*>(destination);
  while (*delivered < count) {
    const ssize_t n = read(handle, out + *delivered, count - *delivered);
    const int read_errno = errno;
    if (read_hook != nullptr) read_hook(handle, n > 0 ? static_cast<uint32_t>(n) : 0);
    if (n < 0) {
      if (read_errno == EINTR) continue;
      return DosErrorFromErrno(read_errno, Op::kRead);
    }
    if (n == 0) break;  // end of file: a short count, not an error
    *delivered += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

uint16_t DosWrite(DosHandle handle, const void* source, uint32_t count, uint32_t* written) {
  *written = 0;
  if (handle < 0) return kDosInvalidHandle;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  while (*written < count) {
    const ssize_t n = write(handle, in + *written, count - *written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk is a short count, as DOS reports it, not an error.
      if (errno == ENOSPC || errno == EFBIG) break;
      return DosErrorFromErrno(errno, Op::kWrite);
    }
    if (n == 0) break;
    *written += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

uint16_t DosSeek(DosHandle handle, int64_t offset, int whence, uint32_t* position) {
  *position = 0;
  if (handle < 0) return kDosInvalidHandle;
  if (whence < 0 || whence > 2) return kDosInvalidFunction;
  static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t at = lseek(handle, static_cast<off_t>(offset), kWhence[whence]);
  if (at < 0) return DosErrorFromErrno(errno, Op::kOther);
  *position = ClampSize(at);
  return kDosOk;
}

uint16_t DosFileLength(DosHandle handle, uint32_t* length) {
  *length = 0;
  if (handle < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(handle, &st) != 0) return DosErrorFromErrno(errno, Op::kOther);
  *length = ClampSize(st.st_size);
  return kDosOk;
}

uint16_t DosClose(DosHandle handle) {
  if (handle < 0) return kDosInvalidHandle;
  // On Linux the descriptor is released even when close reports an error; never retry it.
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, Op::kOther);
  return kDosOk;
}

uint16_t DosDelete(const std::string& path) {
  const std::string host_path = ResolvePath(path);
  struct stat st;
  if (lstat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (unlink(host_path.c_str()) != 0) return DosErrorFromErrno(errno, Op::kOther);
  return kDosOk;
}

uint16_t DosRename(const std::string& from, const std::string& to) {
  if (rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) != 0) {
    return DosErrorFromErrno(errno, Op::kOther);
  }
  return kDosOk;
}

bool DosSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(ResolvePath(a).c_str(), &sa) != 0) return false;
  if (stat(ResolvePath(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

uint16_t DosFindFirst(const std::string& pattern, uint8_t attributes, DosSearch* search) {
  *search = DosSearch();
  const std::string cut = CutPath(pattern);
  const size_t name_start = paths::NameStart(cut);
  const std::string dir_part = cut.substr(0, name_start);
  std::string name_pattern = cut.substr(name_start);
  if (name_pattern == "*.*") name_pattern = "*";  // DOS: every name, with or without a dot
  const std::string host_dir = ResolvePath(dir_part);
  std::vector<DosFound> found;
  // Each candidate name: from the kept listing (only the names equal but for case when the pattern
  // has no wildcard), else from a fresh read of the directory.
  auto consider = [&](const std::string& name) {
    if (!MatchPattern(name_pattern, name)) return;
    if (IsHiddenName(name) && !(attributes & kAttrHidden)) return;
    // stat follows symlinks: a link to a regular file counts as one; a broken link or a loop
    // fails here and is not listed.
    struct stat st;
    if (stat((host_dir + name).c_str(), &st) != 0) return;
    uint8_t attr = IsHiddenName(name) ? kAttrHidden : 0;
    if (S_ISREG(st.st_mode)) {
      attr |= kAttrArchive;
    } else if (S_ISDIR(st.st_mode) && (attributes & kAttrDirectory)) {
      attr |= kAttrDirectory;
    } else {
      return;
    }
    found.push_back({name, attr, S_ISREG(st.st_mode) ? ClampSize(st.st_size) : 0});
  };
  if (const DosListing* listing = KeptListing(host_dir, ReadListing)) {
    if (listing->Error != kDosOk) return listing->Error;
    if (name_pattern.find_first_of("*?") == std::string::npos) {
      const auto same = listing->ByFoldedName.find(FoldedName(name_pattern));
      if (same != listing->ByFoldedName.end()) {
        for (const std::string& name : same->second) consider(name);
      }
    } else {
      for (const std::string& name : listing->Names) consider(name);
    }
    return StartSearchResults(found, search);
  }
  DIR* d = opendir(host_dir.empty() ? "." : host_dir.c_str());
  if (d == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return kDosPathNotFound;
    return DosErrorFromErrno(errno, Op::kOther);
  }
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") consider(name);
  }
  closedir(d);
  return StartSearchResults(found, search);
}

void SetDosReadHook(DosReadHook hook) {
  read_hook = hook;
}

// F2: the absolute host path, without a drive letter.
std::string DosCurrentDirectory() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

}  // namespace pc
