#pragma once

#include <string>

// Between the narrow file names of the run (the system's wide names as bytes of the
// ANSI code page, which the programs' manifest makes UTF-8) and the wide names of
// the Windows file functions, which take names of any length and any character.
std::wstring wideName(const std::string& narrow);
std::string narrowName(const std::wstring& wide);

// The wide name that reaches the very file `narrow` names, each of its names taken
// as written: the extended form of its full path ("\\?\C:\...", "\\?\UNC\server\share\..."),
// with "." and ".." resolved as text and "/" as "\". The file functions otherwise drop
// the dots and spaces a name ends in ("dot." is "dot") and take a name such as LPT1,
// CON.txt or NUL for a device, wherever the folder: names a folder may hold all the
// same. A path already in that form is taken as it is.
std::wstring literalName(const std::string& narrow);

// The full path of `path` by the system's own rules (GetFullPathNameW): "\\.\LPT1"
// for "LPT1.col", which the system takes for a device; empty when it has none.
std::wstring fullPathName(const std::wstring& path);
