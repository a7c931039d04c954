#include "app/run/FileNames.h"

#include <windows.h>

#include <wx/strconv.h>

void useUtf8FileNames()
{
    // Narrow file names on Windows are in the ANSI code page: the C runtime's fopen
    // and the program's argv use it. The programs' manifest makes that code page
    // UTF-8 (Windows 10 1903 and later, and Wine); where the system ignores the
    // manifest the toolkit's own conversion stays, and names outside the code page
    // cannot be opened.
    if (::GetACP() == CP_UTF8)
        wxConvFileName = &wxConvUTF8;
}
