#include "inspect/DrawingFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "sourcefile/windows/FileInformation.h"
#include "sourcefile/windows/WideName.h"

// On Windows the temporary is renamed over the drawing's name with MoveFileExW,
// which replaces a file (or a link) of that name; Windows has no permission bits to
// pass on.

namespace {

// `name` in the folder of `path` (the working folder when it names none).
std::string beside(const std::string& path, const char* name)
{
    return path.substr(0, path.find_last_of("\\/") + 1) + name; // npos + 1 is 0
}

bool writeAll(HANDLE file, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const DWORD piece = DWORD(std::min<size_t>(bytes.size() - done, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool pathFileId(const std::string& path, FileId& id)
{
    PathInformation information = pathInformation(path);
    id = information.id;
    return information.found;
}

std::string replaceFileWith(const std::string& path, const std::string& bytes)
{
    // A drawing replaces a file, never a folder.
    if (pathInformation(path).folder)
        return "cannot be written: not a regular file";

    std::random_device seed;
    std::mt19937 draw(seed());
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".wextil-inspect-%lu-%08x.part",
                      static_cast<unsigned long>(::GetCurrentProcessId()),
                      static_cast<unsigned>(draw()));
        temporary = wideName(beside(path, name));
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return "cannot be written: " + systemMessage(error);
        }
    }
    if (file == INVALID_HANDLE_VALUE)
        return "cannot be written: " + systemMessage(error);

    bool written = writeAll(file, bytes) && ::FlushFileBuffers(file);
    error = ::GetLastError();
    ::CloseHandle(file);
    // The drawing is not hidden once it has its name.
    if (written && ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL) &&
        ::MoveFileExW(temporary.c_str(), wideName(path).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "";
    if (written)
        error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    return "failed writing the drawing: " + systemMessage(error);
}
