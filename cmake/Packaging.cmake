# What `cmake --install` puts below the prefix, and the Debian package CPack makes of
# it (scripts/package): the three programs with their manual pages, the desktop entry
# that starts the window with its icon at each size, the README with the pages it
# links to, and the copyright notes. The package's Depends are found by
# dpkg-shlibdeps from the libraries the programs link (wxWidgets, the C++ runtime).
include(GNUInstallDirs)

install(TARGETS wextil-convert wextil-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WEXTIL_GUI)
  install(TARGETS wextil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES app/window/wextil.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The window's icon for the desktop's menus: the picture of aaaa.ico at 32 by 32,
  # the drawing it is made from at the other sizes, and the drawing itself.
  install(FILES app/window/wextil.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
  foreach(size 16 24 48 64 128 256)
    install(FILES app/window/icons/wextil-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME wextil.png)
  endforeach()
  install(FILES app/window/icons/wextil.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
# The README with the pages it links to, where its links lead: doc/ and bench/ beside
# it. The window's Help reads its warnings from this README.
install(FILES README.md doc/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wextil)
file(GLOB WEXTIL_DOC_PAGES ${PROJECT_SOURCE_DIR}/doc/*.md)
install(FILES ${WEXTIL_DOC_PAGES} doc/window.png DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wextil/doc)
file(GLOB WEXTIL_BENCH_PAGES ${PROJECT_SOURCE_DIR}/bench/*.md)
install(FILES ${WEXTIL_BENCH_PAGES} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wextil/bench)

# A manual page for each program, made from its --help by help2man (scripts/package
# installs it; a build without it has no pages). help2man calls a wrapper named
# after the program, which hands on its --help as help2man reads a synopsis
# (cmake/help-for-man).
find_program(WEXTIL_HELP2MAN help2man)
if(WEXTIL_HELP2MAN)
  set(WEXTIL_MAN_PROGRAMS wextil-convert wextil-inspect)
  set(wextil-convert_MAN_NAME "convert Vantrel level collision files into GTA San Andreas COL2 files")
  set(wextil-inspect_MAN_NAME "list, check and draw GTA and Vantrel collision files")
  set(wextil_MAN_NAME "the window that converts Vantrel level collision files into GTA San Andreas COL2 files")
  if(WEXTIL_GUI)
    list(APPEND WEXTIL_MAN_PROGRAMS wextil)
  endif()
  set(WEXTIL_MAN_PAGES)
  foreach(program IN LISTS WEXTIL_MAN_PROGRAMS)
    set(wrapper ${CMAKE_BINARY_DIR}/man/bin/${program})
    file(GENERATE OUTPUT ${wrapper}
         CONTENT "#!/bin/sh\nexec \"${PROJECT_SOURCE_DIR}/cmake/help-for-man\" \"$<TARGET_FILE:${program}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${WEXTIL_HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
              --name=${${program}_MAN_NAME} --include=${PROJECT_SOURCE_DIR}/doc/man/see-also.h2m
              --output=${page} ${wrapper}
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/doc/man/see-also.h2m
              ${PROJECT_SOURCE_DIR}/cmake/help-for-man
      COMMENT "Making the manual page of ${program}"
      VERBATIM)
    list(APPEND WEXTIL_MAN_PAGES ${page}.gz)
  endforeach()
  add_custom_target(wextil_man ALL DEPENDS ${WEXTIL_MAN_PAGES})
  install(FILES ${WEXTIL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wextil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "wextil maintainers <maintainers@users.noreply.c-seed-8c511ab3.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts Vantrel level collision files into GTA San Andreas COL2 files")
# One paragraph: CPack gives it to the control file as it is.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "wextil converts the level collision files of the game Vantrel (*.col) into COL2 "
  "collision files that GTA San Andreas reads. It comes as a window, Vantrel col "
  "converter (pick the levels folder and the output folder, press convert), as its "
  "command-line twin wextil-convert, and as wextil-inspect, which lists, checks and "
  "draws any GTA or Vantrel collision file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs go without their symbols and debug sections.
set(CPACK_STRIP_FILES ON)
# The package's folders 0755 whatever the umask of the build.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageFolderModes.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
