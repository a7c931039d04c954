#include "sourcefile/RegularFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "sourcefile/windows/FileInformation.h"
#include "sourcefile/windows/WideName.h"
#include "serial/RsErrors.h"
#include "serial/RsString.h"

FILE* openRegularFile(const std::string& path, const FileId* listed, uint64_t& size)
{
    // Opening never waits on Windows: a folder holds no named pipes (they live in
    // their own namespace, \\.\pipe\), and a device name such as CON opens at once.
    // What is opened must still be a file on a disk, not a device. A listed name is
    // taken as written (a folder may hold "LPT1.col" or "dot."); a name the user gave
    // is read by the system's own rules, as every program reads it.
    const std::wstring name = listed ? literalName(path) : wideName(path);
    HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throwOpenFailure(path, false, ::GetLastError());
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        throwNotRegularFile(path.c_str());
    }
    if (listed && !(fileIdOf(handle) == *listed)) {
        ::CloseHandle(handle);
        throwChangedSinceListed(path.c_str());
    }
    LARGE_INTEGER bytes;
    if (!::GetFileSizeEx(handle, &bytes)) {
        DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        throwOpenFailure(path, false, error);
    }
    size = static_cast<uint64_t>(bytes.QuadPart);
    // Binary mode: text mode would turn 0D 0A into 0A and stop at a 0x1A byte.
    int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        int error = errno;
        ::CloseHandle(handle);
        throwOpenFailure(path.c_str(), false, true, error);
    }
    FILE* file = ::_fdopen(descriptor, "rb");
    if (!file) {
        int error = errno;
        ::_close(descriptor);
        throwOpenFailure(path.c_str(), false, true, error);
    }
    return file;
}
