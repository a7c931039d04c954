#pragma once

#include <windows.h>

#include <string>

#include "sourcefile/FileId.h"
#include "serial/RsErrors.h"

// The file an open handle is: its volume serial number and file index. The C
// runtime's st_ino is 0 for every folder on Windows, so it cannot tell files apart.
FileId fileIdOf(HANDLE handle);

// What a path names, junctions and symbolic links followed (or not): whether it is
// there (else `error` is the system's error code), whether it is a folder or (not
// followed) a link, and which file it is.
struct PathInformation {
    bool found = false;
    DWORD error = 0;
    bool folder = false;
    bool link = false;
    FileId id;
};
PathInformation pathInformation(const std::string& path, bool followLinks = true);
// The same for a name as the file functions take it (literalName, WideName.h).
PathInformation pathInformation(const std::wstring& name, bool followLinks = true);

// The system's text for an error code, without its closing full stop and line end.
std::string systemMessage(DWORD error);

// The shortage a system error code stands for: a full disk, no handles
// left, no memory; none otherwise.
RsShortage shortageOfSystemError(DWORD error);

// Throws "failed to open file PATH for binary reading (or writing): REASON" with the
// system's text for `error`, an RsShortageFailure when it stands for a shortage.
[[noreturn]] void throwOpenFailure(const std::string& path, bool write, DWORD error);
