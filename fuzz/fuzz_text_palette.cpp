// Arbitrary bytes as a JASC-PAL text palette through LoadTextPalette: it must end, return true for
// a file that opens, leave nothing pending, and leave every Palette byte scaled (0 to 63).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decoding/image_store.h"
#include "machine/files.h"
#include "presentation/palette_files.h"

namespace {

const std::string& FixturePath() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_text_palette_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  static const bool removed_at_exit = std::atexit([] { unlink(FixturePath().c_str()); }) == 0;
  (void)removed_at_exit;
  return path;
}

void WriteFixture(const uint8_t* data, size_t size) {
  const int fd = open(FixturePath().c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFixture(data, size);
  for (int i = 0; i < 768; ++i) decoding::Store.Palette[i] = static_cast<uint8_t>(i * 7);
  if (!presentation::LoadTextPalette(FixturePath())) std::abort();
  if (machine::TakeIoResult() != 0) std::abort();
  for (uint8_t b : decoding::Store.Palette) {
    if (b > 63) std::abort();
  }
  return 0;
}
