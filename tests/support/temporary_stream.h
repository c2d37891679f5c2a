// SPDX-License-Identifier: GPL-3.0-or-later
// An anonymous temporary file opened for reading and writing, removed when it is closed.
#pragma once
#include <cstdio>

namespace test_support {

// std::tmpfile on Linux. On Windows a file of a random name in the temporary directory: the C
// library's own tmpfile picks names that test programs running at once share.
std::FILE* TemporaryStream();

}  // namespace test_support
