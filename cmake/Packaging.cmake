# What `cmake --install` puts below the prefix, and the Debian package CPack makes of
# it (scripts/package): the three programs, the desktop entry that starts the window
# with its icon, the README and the copyright notes. The package's Depends are found by
# dpkg-shlibdeps from the libraries the programs link (wxWidgets, the C++ runtime).
include(GNUInstallDirs)

install(TARGETS wextil-convert wextil-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WEXTIL_GUI)
  install(TARGETS wextil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES app/window/wextil.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The window's icon (aaaa.ico, 32 by 32) as a PNG for the desktop's menus.
  install(FILES app/window/wextil.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
endif()
install(FILES README.md doc/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wextil)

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
