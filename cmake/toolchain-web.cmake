# SPDX-License-Identifier: GPL-3.0-or-later
# Build for the browser with Debian's emscripten. The dependencies come from the build-local
# prefix that scripts/web-deps fills; nothing of the Linux host's libraries is looked at.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT WEB_DEPS_PREFIX)
  set(WEB_DEPS_PREFIX ${CMAKE_BINARY_DIR}/deps/prefix)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${WEB_DEPS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${WEB_DEPS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
