// SPDX-License-Identifier: GPL-3.0-or-later
// The first step of every entry point on Windows: standard streams that have no handle go to the
// parent's console or to NUL, console output is UTF-8, and the command line comes in UTF-8.
#include <windows.h>
// After windows.h, which it needs:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/process_start.h"
#include "pc/wide_text.h"

namespace pc {
namespace {

std::vector<std::string> arguments;
std::vector<char*> argument_pointers;
UINT console_output_code_page = 0;

void RestoreConsoleCodePage() {
  if (console_output_code_page != 0) SetConsoleOutputCP(console_output_code_page);
}

bool HasStream(int fd) {
  return _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2;
}

// Reopens the C stream of `fd` on `device` ("CONOUT$", "CONIN$" or "NUL").
void Reopen(int fd, const char* device) {
  FILE* stream = fd == 0 ? stdin : (fd == 1 ? stdout : stderr);
  if (std::freopen(device, fd == 0 ? "r" : "w", stream) == nullptr) return;
  if (fd != 0) std::setvbuf(stream, nullptr, fd == 2 ? _IONBF : _IOFBF, BUFSIZ);
}

}  // namespace

void PrepareProcess(int* argc, char*** argv) {
  // F405: files and standard streams in binary mode, so that bytes go out as the program writes
  // them (CR LF only where it writes CR LF), as on Linux.
  _fmode = _O_BINARY;
  bool missing = false;
  for (int fd = 0; fd <= 2; ++fd) missing = missing || !HasStream(fd);
  if (missing) {
    // A window program started from a console has no standard handles: use that console.
    const bool console = GetConsoleWindow() != nullptr || AttachConsole(ATTACH_PARENT_PROCESS);
    for (int fd = 0; fd <= 2; ++fd) {
      if (HasStream(fd)) continue;
      Reopen(fd, console ? (fd == 0 ? "CONIN$" : "CONOUT$") : "NUL");
    }
  }
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  if (GetConsoleWindow() != nullptr) {
    console_output_code_page = GetConsoleOutputCP();
    if (console_output_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(RestoreConsoleCodePage);
    } else {
      console_output_code_page = 0;
    }
  }
  if (argc == nullptr || argv == nullptr) return;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  arguments.clear();
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  argument_pointers.clear();
  for (std::string& a : arguments) argument_pointers.push_back(a.data());
  argument_pointers.push_back(nullptr);
  *argc = count;
  *argv = argument_pointers.data();
}

std::string ProgramNameOf(const char* argv0, const char* fallback) {
  const std::string path = argv0 == nullptr ? std::string() : std::string(argv0);
  const size_t separator = path.find_last_of("/\\:");
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  if (name.size() > 4) {
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (extension == ".exe") name.resize(name.size() - 4);
  }
  return name.empty() ? std::string(fallback) : name;
}

}  // namespace pc
