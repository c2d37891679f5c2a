// SPDX-License-Identifier: GPL-3.0-or-later
// The zip writer: local headers and data, then the central directory and its end record.
#include "toolkit/zip_archive.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace toolkit {

namespace {

// Turns files held in memory into one zip image, and separately fills such a list from a directory
// on disk. ReadFileTree produces the names, bytes and times, and MakeZipArchive consumes them. For
// each file it appends a local record to one buffer and a matching central record to a second,
// which is joined on at the end because its position is known only then. Failures return false
// with a reason in `error`.
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndRecord = 0x06054B50;
constexpr uint16_t kVersionNeeded = 20;           // deflate
constexpr uint16_t kVersionMadeBy = 3 << 8 | 20;  // Unix, 2.0: the modes below are Unix modes
constexpr uint16_t kUtf8Names = 1 << 11;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// The high half of the external attributes carries the Unix mode, hence the shift.
constexpr uint32_t kFileMode = 0100644u << 16;  // a regular file, rw-r--r--

// Zip fields are little-endian: the low byte goes first, and bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The raw deflate stream (no zlib header) of `bytes` at zlib's best compression.
bool Deflate(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* out) {
  z_stream stream = {};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  // deflateBound covers the worst case for this input, so a single Z_FINISH call can complete the
  // stream.
  out->resize(deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out->data();
  stream.avail_out = static_cast<uInt>(out->size());
  const int result = deflate(&stream, Z_FINISH);
  out->resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// The DOS date (high half) and time (low half) of a moment in local time.
uint32_t DosDateTime(std::time_t moment) {
  std::tm local = {};
  // The fallback is month 1, day 1, year offset 0, time 0: 0x00210000.
  if (localtime_r(&moment, &local) == nullptr || local.tm_year < 80) return (1 << 5 | 1) << 16;
  if (local.tm_year > 207) local.tm_year = 207;  // the last year the 7-bit field holds
  const uint32_t date =
      static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  // Seconds are stored in units of two, and a leap second is held to 59 so that it fits.
  // 2024-03-05 14:30:10 gives date 0x5865 and time 0x73C5.
  const uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                              std::min(local.tm_sec, 59) / 2);
  return date << 16 | time;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// `archive` is assigned only on success, so a failed call leaves its old contents.
bool MakeZipArchive(const std::vector<ZipFile>& files, std::vector<uint8_t>* archive,
                    std::string* error) {
  if (files.size() > 0xFFFF) {
    *error = "more than 65,535 files for one archive";
    return false;
  }
  std::vector<uint8_t> out, central;
  for (const ZipFile& file : files) {
    // The top value is refused too, since 0xFFFFFFFF in a size field announces the 64-bit
    // extension.
    if (file.Bytes.size() >= 0xFFFFFFFFu) {
      *error = file.Name + ": 4 GB or more";
      return false;
    }
    if (file.Name.size() > 0xFFFF) {
      *error = "a name of more than 65,535 bytes";
      return false;
    }
    std::vector<uint8_t> deflated;
    // An empty file deflates to two bytes, which is not smaller than none, so it is stored. A
    // failed Deflate also falls back to storing.
    const bool deflate = Deflate(file.Bytes, &deflated) && deflated.size() < file.Bytes.size();
    const std::vector<uint8_t>& data = deflate ? deflated : file.Bytes;
    // The checksum covers the original bytes, whichever method is used.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), file.Bytes.data(), static_cast<uInt>(file.Bytes.size())));
    // Pure ASCII names read the same in either encoding, so only others need the flag.
    const uint16_t flags = IsAscii(file.Name) ? 0 : kUtf8Names;
    const uint16_t method = deflate ? kDeflated : kStored;
    const uint32_t when = DosDateTime(file.Modified);
    // Taken before the header is appended, so the central record points at its first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    // 30 is the fixed part of a local header, before the name.
    if (out.size() + 30 + file.Name.size() + data.size() >= 0xFFFFFFFFu) {
      *error = "the archive would be 4 GB or more";
      return false;
    }

    Put32(out, kLocalHeader);
    Put16(out, kVersionNeeded);
    Put16(out, flags);
    Put16(out, method);
    Put32(out, when);
    Put32(out, crc);
    Put32(out, static_cast<uint32_t>(data.size()));
    Put32(out, static_cast<uint32_t>(file.Bytes.size()));
    Put16(out, static_cast<uint32_t>(file.Name.size()));
    Put16(out, 0);  // no extra field
    out.insert(out.end(), file.Name.begin(), file.Name.end());
    out.insert(out.end(), data.begin(), data.end());

    // Values shared with the local header must match it.
    Put32(central, kCentralHeader);
    Put16(central, kVersionMadeBy);
    Put16(central, kVersionNeeded);
    Put16(central, flags);
    Put16(central, method);
    Put32(central, when);
    Put32(central, crc);
    Put32(central, static_cast<uint32_t>(data.size()));
    Put32(central, static_cast<uint32_t>(file.Bytes.size()));
    Put16(central, static_cast<uint32_t>(file.Name.size()));
    Put16(central, 0);  // extra field
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk number
    Put16(central, 0);  // internal attributes
    Put32(central, kFileMode);
    Put32(central, offset);
    central.insert(central.end(), file.Name.begin(), file.Name.end());
  }
  // 22 is the size of the end record without a comment.
  if (out.size() + central.size() + 22 >= 0xFFFFFFFFu) {
    *error = "the archive would be 4 GB or more";
    return false;
  }
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  Put32(out, kEndRecord);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // the disk of the central directory
  // Entries on this disk, then in total: equal, as there is one disk.
  Put16(out, static_cast<uint32_t>(files.size()));
  Put16(out, static_cast<uint32_t>(files.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, central_offset);
  Put16(out, 0);  // no comment
  *archive = std::move(out);
  return true;
}

bool ReadFileTree(const std::string& directory, std::vector<ZipFile>* files, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  std::vector<std::string> names;
  // If the directory cannot be opened, `failure` is set and the loop is skipped.
  fs::recursive_directory_iterator it(directory, failure), end;
  for (; !failure && it != end; it.increment(failure)) {
    if (it->is_regular_file(failure)) {
      names.push_back(fs::relative(it->path(), directory, failure).generic_string());
    }
  }
  if (failure) {
    *error = directory + ": " + failure.message();
    return false;
  }
  // Directory iteration order is unspecified; sorting makes the archive order repeatable. "a.txt"
  // precedes "a/b", as '.' is below '/'.
  std::sort(names.begin(), names.end());
  // A failed walk leaves `files` untouched, but a later read failure leaves the files read so far.
  files->clear();
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    std::ifstream in(path, std::ios::binary);
    ZipFile file;
    file.Name = name;
    file.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A failed open sets failbit without eofbit; an empty file opens normally and passes.
    if (!in.good() && !in.eof()) {
      *error = path + ": cannot be read";
      return false;
    }
    struct stat status;
    // If stat fails, Modified stays 0, which is archived as the start of 1980.
    if (stat(path.c_str(), &status) == 0) file.Modified = status.st_mtime;
    files->push_back(std::move(file));
  }
  return true;
}

}  // namespace toolkit
