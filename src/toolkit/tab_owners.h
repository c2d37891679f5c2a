// SPDX-License-Identifier: GPL-3.0-or-later
// Which PCK files read a TAB. A PCK reads the TAB that the file services find for its name (as the
// loader forms it) up to the first "." plus ".TAB", so one TAB can belong to several PCKs
// (ROBOTS.PCK and ROBOTS.2.PCK, or X.PCK and a new x.pck): an import must not replace a TAB that
// another PCK reads, unless the user names that TAB.
#pragma once
#include <string>

namespace toolkit {

// The first PCK of the output's directory, other than `output` itself, that reads the existing
// TAB `tab_path`; empty when there is none (or when the directory is too long to be searched, so
// that no PCK in it can read a TAB through the file services).
std::string OtherPckOfTab(const std::string& output, const std::string& tab_path);

// True when `named` (the --tab FILE of an import) is `tab_path`, the TAB the loader reads for the
// output: the same directory and the same name but for case, as the lookup matches it.
bool NamesTheTab(const std::string& named, const std::string& tab_path);

}  // namespace toolkit
