/*
 * Asks Windows which file a handle or a path leads to, and turns system error codes into message
 * text and shortage kinds. Both lookups build their ids through idOf, so an id taken from a path
 * can be compared with one taken from an open handle. throwOpenFailure combines the text and the
 * shortage of one code.
 */
#include "sourcefile/windows/FileInformation.h"

#include "sourcefile/windows/WideName.h"

namespace {

FileId idOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. High 1
    // and low 2 give 0x100000002.
    return {information.dwVolumeSerialNumber,
            (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

} // namespace

FileId fileIdOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information;
    // A failed query gives the all-zero id and no error, so the caller cannot tell why.
    if (!::GetFileInformationByHandle(handle, &information))
        return FileId();
    return idOf(information);
}

PathInformation pathInformation(const std::string& path, bool followLinks)
{
    return pathInformation(wideName(path), followLinks);
}

PathInformation pathInformation(const std::wstring& name, bool followLinks)
{
    PathInformation result;
    // Backup semantics opens folders too; no access right is asked for, so that a file
    // open elsewhere without sharing can still be examined. Without
    // FILE_FLAG_OPEN_REPARSE_POINT a junction or symbolic link is followed.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(name.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = ::GetLastError();
        return result;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (::GetFileInformationByHandle(handle, &information)) {
        result.found = true;
        result.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        result.link = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        result.id = idOf(information);
    } else {
        // Read before CloseHandle, which may replace the thread's last error.
        result.error = ::GetLastError();
    }
    ::CloseHandle(handle);
    return result;
}

std::string systemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own block in `text`, hence the cast
    // and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are
    // passed.
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? narrowName(std::wstring(text, length)) : std::string();
    if (text)
        ::LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
            message.back() == ' '))
        message.pop_back();
    // Also reached when the system has no text for the code: 12345 would then give "system error
    // 12345".
    if (message.empty())
        message = "system error " + std::to_string(error);
    return message;
}

RsShortage shortageOfSystemError(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return RsShortage::diskSpace;
    case ERROR_TOO_MANY_OPEN_FILES:
        return RsShortage::descriptors;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
        return RsShortage::memory;
    default:
        return RsShortage::none;
    }
}

void throwOpenFailure(const std::string& path, bool write, DWORD error)
{
    ::throwOpenFailure(path.c_str(), write, true, systemMessage(error).c_str(),
                       shortageOfSystemError(error));
}
