// SPDX-License-Identifier: GPL-3.0-or-later
// Host paths seen by the host itself rather than through the DOS services: what a path names, told
// by the host's own file status (a DOS directory search cannot see a file in a directory that may
// be searched but not listed, nor a FIFO or device, nor a path longer than DOS paths are), and a
// short name for a directory whose own path is too long for the DOS services.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

enum class PathKind : uint8_t {
  Missing,       // nothing of that name (or it cannot be reached)
  Directory,     // a directory, or a link to one
  NotDirectory,  // a file of any type: regular, FIFO, device, socket
};

// The exact name first; else, for a path that DOS paths can hold, the name resolved as a file
// name is on open (case-insensitively, component by component).
PathKind HostPathKind(const std::string& path);

// `directory` when the DOS services can reach every file of it (its path and a name of 12
// characters within the 255-character cut); otherwise, where the host has one, a short path that
// names the same directory for as long as the process runs or until the next call (on Linux
// /proc/self/fd/N of the directory held open), else `directory` as it is.
std::string ReachableDirectory(const std::string& directory);

}  // namespace pc
