# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix thread model,
# which std::thread and the toolkit need). The programs link the C and C++ runtimes
# statically, so the executables need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WEXTIL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WEXTIL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WEXTIL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WEXTIL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WEXTIL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# A toolkit cross-built outside the system root (scripts/windows-wxwidgets keeps its
# sources and its build side by side): its headers and libraries are found where
# its wx-config names them.
if(wxWidgets_CONFIG_EXECUTABLE)
  get_filename_component(WEXTIL_WX_BUILD "${wxWidgets_CONFIG_EXECUTABLE}" DIRECTORY)
  get_filename_component(WEXTIL_WX_ROOT "${WEXTIL_WX_BUILD}" DIRECTORY)
  list(APPEND CMAKE_FIND_ROOT_PATH "${WEXTIL_WX_ROOT}")
endif()
