// SPDX-License-Identifier: GPL-3.0-or-later
// Zip archives of a tree of files, as the web page hands an export over in one download: each
// file deflated with zlib (or stored where deflating does not make it smaller), its name in
// UTF-8 with '/' between folders, its modification time in the archive's DOS form.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace toolkit {

struct ZipFile {
  std::string Name;  // the path inside the archive, '/' between folders
  std::vector<uint8_t> Bytes;
  std::time_t Modified = 0;  // shown in local time; before 1980 counts as 1980-01-01 00:00
};

// The archive of `files`, in the order given. False with the reason when it cannot be made (more
// than 65,535 files, or a file or the whole archive of 4 GB or more, which need the zip format's
// 64-bit extension; a name longer than 65,535 bytes).
bool MakeZipArchive(const std::vector<ZipFile>& files, std::vector<uint8_t>* archive,
                    std::string* error);

// Every regular file under `directory`, in byte order of their paths, named by their paths
// below it.
bool ReadFileTree(const std::string& directory, std::vector<ZipFile>* files, std::string* error);

}  // namespace toolkit
