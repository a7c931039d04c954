#pragma once

#include <string>

// Between the narrow file names of the run (the system's wide names as bytes of the
// ANSI code page, which the programs' manifest makes UTF-8) and the wide names of
// the Windows file functions, which take names of any length and any character.
std::wstring wideName(const std::string& narrow);
std::string narrowName(const std::wstring& wide);
