# SPDX-License-Identifier: GPL-3.0-or-later
# The web build (Debian's emscripten, cmake/toolchain-web.cmake): the libraries come as static
# WebAssembly archives from the prefix that scripts/web-deps fills; the viewer and dosgfx become a
# .js loader and a .wasm each, which the page of web/ starts (scripts/web-site puts it together).
set(WEB_PREFIX ${WEB_DEPS_PREFIX})
if(NOT EXISTS ${WEB_PREFIX}/.web-deps)
  message(FATAL_ERROR "No web libraries in ${WEB_PREFIX}: run scripts/web-deps first")
endif()

function(dosgfx_web_library name)
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${WEB_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

dosgfx_web_library(ZLIB ${WEB_PREFIX}/lib/libz.a)
dosgfx_web_library(PNG ${WEB_PREFIX}/lib/libpng16.a ${WEB_PREFIX}/lib/libz.a)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${WEB_PREFIX}/include/json")

# The source files of the SDL monitor that the page does without (monitor_web.cpp takes the
# monitor's place): the window title, X11's errors, the renderer, the window icon; the signals,
# whose place the page's closing takes; the watcher of --watch, since the page's files are copies
# that nothing changes. dosgfx_platform_sources leaves them out.
set(DOSGFX_WEB_LEFT_OUT
  host/window_title.cpp host/x11_errors.cpp host/renderer_choice.cpp host/viewer_icon.cpp
  host/stop_requests.cpp host/file_watch.cpp)

# The programs end through exceptions (machine::Halt unwinds to RunProgram; the toolkit catches
# at each command's edge), so catching is on everywhere. Link-time optimisation (with the size
# optimisation of MinSizeRel, which make web builds) keeps the page within its size: each
# program is a tenth smaller than without it.
add_compile_options(-fexceptions -flto)
add_link_options(-fexceptions -flto -sALLOW_MEMORY_GROWTH=1)

# Called for the two programs once they exist: the loader of each is a factory function
# (MODULARIZE) that the page calls with its hooks, and main runs when the page says so.
function(dosgfx_web_programs)
  set(common -sMODULARIZE=1 -sINVOKE_RUN=0 -sFORCE_FILESYSTEM=1)
  # The viewer waits in one place, the web monitor's wait for a timer or the next page event;
  # Asyncify lets that wait return to the browser and come back. Every import that can sleep must
  # be in the list (emcc adds the invoke_ wrappers of calls in try blocks), or the program traps
  # when it does; the call stack of a wait (a fade's retrace wait in a page change, below the
  # runtime's try blocks) is kept in ASYNCIFY_STACK_SIZE bytes, and one that does not fit traps.
  target_link_options(viewer PRIVATE ${common} -sEXPORT_NAME=createViewer -sEXIT_RUNTIME=1
    "-sEXPORTED_RUNTIME_METHODS=[callMain,FS]" -sENVIRONMENT=web -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=[web_wait]" -sASYNCIFY_STACK_SIZE=65536
    --js-library ${PROJECT_SOURCE_DIR}/src/host/monitor_web.js)
  set_property(TARGET viewer APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/monitor_web.js)
  # dosgfx runs in a worker of the page, one fresh instance for each command line; its runtime
  # stays after main, for the zip of an export's outputs.
  target_link_options(dosgfx PRIVATE ${common} -sEXPORT_NAME=createDosgfx -sEXIT_RUNTIME=0
    "-sEXPORTED_RUNTIME_METHODS=[callMain,FS,ccall]" "-sEXPORTED_FUNCTIONS=[_main,_dosgfx_zip_tree]"
    -sENVIRONMENT=worker,node)
endfunction()
