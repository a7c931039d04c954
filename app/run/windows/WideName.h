#pragma once

#include <string>

// Between the narrow file names of the run (in the ANSI code page, UTF-8 under the
// programs' manifest) and the wide names of the Windows file functions, which take
// names of any length and any character whatever the code page.
std::wstring wideName(const std::string& narrow);
std::string narrowName(const std::wstring& wide);
