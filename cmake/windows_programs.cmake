# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows programs' resources: each .exe gets its manifest (UTF-8 code page, DPI awareness)
# and version information; the viewer also its icon, and it is a window program (no console
# window opens when it is started from Explorer or a folder is dropped on it).
string(REPLACE "." "," WINDOWS_VERSION_COMMAS "${PROJECT_VERSION},0")
set(WINDOWS_VERSION "${PROJECT_VERSION}.0")

function(dosgfx_windows_resources target program description icon)
  set(PROGRAM ${program})
  set(DESCRIPTION ${description})
  if(icon)
    set(ICON_LINE "1 ICON \"${CMAKE_SOURCE_DIR}/packaging/windows/${icon}\"")
  else()
    set(ICON_LINE "")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/resources/${program})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest ${dir}/${program}.manifest @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/${program}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${program}.rc)
  set_property(SOURCE ${dir}/${program}.rc APPEND PROPERTY OBJECT_DEPENDS
    ${dir}/${program}.manifest ${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest)
endfunction()

if(TARGET viewer)
  dosgfx_windows_resources(viewer viewer "Viewer of a DOS game's VGA graphics files" viewer.ico)
  set_target_properties(viewer PROPERTIES WIN32_EXECUTABLE ON)
endif()
if(TARGET converter)
  dosgfx_windows_resources(converter converter "BMP to OBR and GRF converter" "")
endif()
if(TARGET dosgfx)
  dosgfx_windows_resources(dosgfx dosgfx "Toolkit for a DOS game's graphics files" "")
endif()
