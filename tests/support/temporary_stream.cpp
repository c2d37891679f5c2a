// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary streams on Linux: the C library's own.
#include "support/temporary_stream.h"

namespace test_support {

std::FILE* TemporaryStream() {
  return std::tmpfile();
}

}  // namespace test_support
