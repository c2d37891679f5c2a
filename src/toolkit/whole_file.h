// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs written whole: the bytes go to a new temporary file in the target's directory, which is
// renamed onto the target only once it is complete and closed. A failure, or a signal that ends
// the process, removes the temporary file; an existing target stays as it was until the rename.
#pragma once
#include <cstddef>
#include <string>

namespace toolkit {

// Empty when `path` may be written over: it does not exist, or this user may open it for writing;
// else the reason ("exists and cannot be replaced: Permission denied"). A write-protected file is
// never replaced, by the writes below either.
std::string WhyNotReplaceable(const std::string& path);

// The lock file of pair writes, in the pair's directory.
constexpr const char* kPairLockName = ".dosgfx.lock";

// Writes `size` bytes as the file `path` (replacing a file of that name, unless it is
// write-protected). False with the reason in *error; nothing is then left behind and an existing
// `path` is unchanged.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error);

// The name that stands for standard output where an output is named ("-o -").
constexpr const char kStandardOutputName[] = "-";

// Writes `size` bytes to standard output and flushes it. False with the reason when it cannot
// take them (a full disk, a pipe that nobody reads).
bool WriteStandardOutput(const void* data, size_t size, std::string* error);

// Two files written whole together (a PCK and its TAB), in one directory: both temporary files are
// written and closed first, then `first_path` and `second_path` are renamed into place one right
// after the other. Pair writes into one directory take turns under an exclusive lock on the
// hidden file kPairLockName there (removed again by its holder), so that the two files are always
// from one run, whatever runs at the same time. False with the path that failed and the reason;
// nothing temporary is left behind. A failure of the second rename leaves the first file already
// replaced.
bool WriteWholeFilePair(const std::string& first_path, const void* first, size_t first_size,
                        const std::string& second_path, const void* second, size_t second_size,
                        std::string* failed_path, std::string* error);

// Keeps the file `path`, if there is one, as `path` + "~" (replacing an older backup): the very
// file under a second name (a hard link, so bytes, mode and times are the ones it had), or a copy
// of its bytes where the file system has no hard links. True when there was nothing to keep;
// false with the reason when the backup cannot be made.
bool KeepBackup(const std::string& path, std::string* error);

// Creates the directory `path` and any missing parents. False with the reason when it cannot, or
// when something that is not a directory has that name.
bool MakeDirectories(const std::string& path, std::string* error);

// Installs the handlers that remove the temporary file in hand when SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU or SIGXFSZ ends the process (the signal then takes
// its default action), and reads the umask that new outputs are created with.
void InstallTemporaryFileCleanup();

}  // namespace toolkit
