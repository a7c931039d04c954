#include "app/run/FileNames.h"

#include <windows.h>

#include <wx/strconv.h>

#include "sourcefile/windows/WideName.h"

namespace {

// wextil-convert prints paths in the file-name encoding and clears its progress line
// with the terminal's escape sequences: a console shows both only when told to.
void useUtf8Console()
{
    ::SetConsoleOutputCP(CP_UTF8);
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error != INVALID_HANDLE_VALUE && ::GetConsoleMode(error, &mode))
        ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace

void useUtf8FileNames()
{
    // Narrow file names on Windows are in the ANSI code page: the C runtime's fopen
    // and the program's argv use it. The programs' manifest makes that code page
    // UTF-8 (Windows 10 1903 and later, and Wine); where the system ignores the
    // manifest the toolkit's own conversion stays, and names outside the code page
    // cannot be opened.
    if (::GetACP() != CP_UTF8)
        return;
    wxConvFileName = &wxConvUTF8;
    useUtf8Console();
}

bool isFolder(const std::string& path)
{
    DWORD attributes = ::GetFileAttributesW(literalName(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
