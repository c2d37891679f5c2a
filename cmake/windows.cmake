# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build (cmake/toolchain-mingw64.cmake): the libraries come as static archives from
# the prefix that scripts/windows-deps fills, and every program is linked statically, so that the
# .exe files need no DLL beside them, only the system's own.
set(WINDOWS_PREFIX ${WINDOWS_DEPS_PREFIX})
if(NOT EXISTS ${WINDOWS_PREFIX}/.windows-deps)
  message(FATAL_ERROR "No Windows libraries in ${WINDOWS_PREFIX}: run scripts/windows-deps first")
endif()

function(dosgfx_windows_library name)
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${WINDOWS_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

dosgfx_windows_library(ZLIB ${WINDOWS_PREFIX}/lib/libz.a)
dosgfx_windows_library(PNG ${WINDOWS_PREFIX}/lib/libpng16.a ${WINDOWS_PREFIX}/lib/libz.a)
# SDL2 without SDL2main: the viewer has its own main (SDL_MAIN_HANDLED), and the system
# libraries are those of SDL's static link line.
dosgfx_windows_library(SDL2 ${WINDOWS_PREFIX}/lib/libSDL2.a
  dinput8 dxguid dxerr8 user32 gdi32 winmm imm32 ole32 oleaut32 shell32 setupapi version uuid)
set_property(TARGET PkgConfig::SDL2 APPEND PROPERTY
  INTERFACE_INCLUDE_DIRECTORIES "${WINDOWS_PREFIX}/include/SDL2")
set_property(TARGET PkgConfig::SDL2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SDL_MAIN_HANDLED)

# nlohmann/json is Debian's header, copied into the prefix (the Linux include directory holds
# headers of the wrong C library for this build).
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${WINDOWS_PREFIX}/include/json")

# Static C and C++ runtimes (libgcc, libstdc++, winpthread) in every program. (The files' binary
# mode is set at start by pc::PrepareProcess.)
add_link_options(-static)
# Unicode: the wide Windows APIs take the file names, converted from and to UTF-8.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# printf with the C99 formats (%zu and the like), as glibc has them.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
# The C library's descriptors: O_CLOEXEC is the non-inheritable flag there.
add_compile_definitions(O_CLOEXEC=_O_NOINHERIT)
# No FIFO that an open could block on: a non-blocking open is an ordinary one.
add_compile_definitions(O_NONBLOCK=0)
# localtime_r and the other POSIX thread-safe time functions of the C library.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
