// The viewer program: its module order and main program. RunViewer runs it on whatever host is
// installed (pc::SetHost) and returns the exit code.
#pragma once

namespace app {

int RunViewer(int argc, const char* const* argv);

}  // namespace app
