# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where (GNUInstallDirs), and the Debian package that CPack makes of it.
# Installed names carry the project's prefix so that they cannot clash in /usr/bin; the build tree
# keeps the short ones. store-dump, make-samples, the tests and the benchmarks are not installed.

option(DOSGFX_DEBIAN_DOCS
       "Install the Debian copyright and changelog.gz instead of LICENSE (on for the package)" OFF)

# The programs under their installed names. install(PROGRAMS) cannot strip, so a stripped install
# (`cmake --install --strip`, CPack) strips the renamed copies itself, as Debian's tools do.
function(dosgfx_install_program target installed_name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${installed_name})
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${installed_name}\"
                        RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"cannot strip ${installed_name}\")
        endif()
      endif()")
  endif()
endfunction()
dosgfx_install_program(viewer dosgfx-viewer)
dosgfx_install_program(converter dosgfx-converter)
if(TARGET dosgfx)
  dosgfx_install_program(dosgfx dosgfx)
endif()

# Manual pages, every man/*.1, compressed as Debian ships them (man reads them either way), their
# title lines naming the version that is built.
find_program(DOSGFX_GZIP gzip)
file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(installed_pages "")
foreach(page IN LISTS man_pages)
  get_filename_component(page_name ${page} NAME)
  if(DOSGFX_GZIP)
    set(compressed ${PROJECT_BINARY_DIR}/man/${page_name}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${PROJECT_BINARY_DIR}/man/${page_name}
                               "-DFROM=\"dosgfx ${PROJECT_VERSION}\"" "-DTO=\"dosgfx ${DOSGFX_VERSION_TEXT}\""
                               -P ${PROJECT_SOURCE_DIR}/cmake/replace_text.cmake
                       COMMAND ${DOSGFX_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${page_name}
                       DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/replace_text.cmake VERBATIM)
    list(APPEND installed_pages ${compressed})
  else()
    list(APPEND installed_pages ${page})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${installed_pages})
install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The demo set: the files of samples/, without its generator and without what the programs write
# there when they are tried out in it (screenshots, converted pictures).
file(GLOB sample_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/*)
list(FILTER sample_files EXCLUDE REGEX "/(generator|viewer-[0-9]+\\.png|convert\\.(OBR|GRF))$")
install(FILES ${sample_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/dosgfx/samples)

# Documentation.
install(FILES README.md FIDELITY.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package's changelog: packaging/changelog, or the one the package build wrote with an entry
# for its own version on top (DOSGFX_CHANGELOG).
set(DOSGFX_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog CACHE FILEPATH
    "The changelog the package installs")
if(DOSGFX_DEBIAN_DOCS)
  set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
                     COMMAND ${CMAKE_COMMAND} -E copy ${DOSGFX_CHANGELOG}
                             ${PROJECT_BINARY_DIR}/changelog
                     COMMAND ${DOSGFX_GZIP} -9nf ${PROJECT_BINARY_DIR}/changelog
                     DEPENDS ${DOSGFX_CHANGELOG} VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${changelog})
  install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The desktop integration, when desktop/ holds it: *.desktop entries, shared-mime-info XML,
# scalable icons (*.svg) and an icon tree desktop/icons/hicolor/SIZE/apps/.
file(GLOB desktop_entries CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/desktop/*.desktop)
file(GLOB mime_packages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/desktop/*.xml)
file(GLOB scalable_icons CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/desktop/*.svg)
if(scalable_icons)
  install(FILES ${scalable_icons} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
if(desktop_entries)
  install(FILES ${desktop_entries} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
if(mime_packages)
  install(FILES ${mime_packages} DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
endif()
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/desktop/icons)
  install(DIRECTORY desktop/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# The Debian package: dosgfx_VERSION_ARCH.deb (`make package`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dosgfx)
set(CPACK_PACKAGE_VERSION ${DOSGFX_VERSION_TEXT})
set(CPACK_PACKAGE_CONTACT "dosgfx maintainers <maintainers@users.noreply.c-seed-c7084a32.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "viewer, converter and toolkit for the graphics files of a DOS game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "dosgfx-viewer shows the six graphics file kinds of a DOS game that drew in VGA\n"
    "mode 13h (DAT, SPK, PCK, OBR, GRF and SCR) full screen, 320 x 200 in 256\n"
    "colours, with its fades, palette switch and sprite pages, on a small stand-in\n"
    "PC with an SDL2 window as monitor and keyboard. dosgfx-converter turns an 8-bit\n"
    "BMP of at most 320 x 200 pixels into the game's OBR or GRF picture format.\n"
    "dosgfx, the modder's toolkit, lists and checks the files, exports every\n"
    "picture to indexed PNG exactly as the viewer decodes it, draws contact sheets\n"
    "and imports PNG and BMP pictures back into every kind.\n"
    "A demo set of original pictures in every kind is included.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
