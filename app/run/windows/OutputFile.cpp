#include "app/run/OutputFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "WideName.h"
#include "serial/RsString.h"

// On Windows the output is a hidden temporary file in the output folder, opened with
// the right to rename and delete it. Where the file system allows (the usual kind)
// it is marked for deletion while it is written, so that it vanishes with the last
// handle even when the process is killed. `commit` renames it through its open
// handle over the final name, replacing an earlier file in one step; rename over an
// existing file by name (`rename`) fails on Windows, and ReplaceFileW fails under Wine.

namespace {

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void throwOpenFailure(const std::string& path)
{
    throw RsString("failed to open file %s for %s %s", 128, path.c_str(), "binary", "writing");
}

[[noreturn]] void throwReplaceFailure(const std::string& path)
{
    throw RsString("failed to replace %s with the converted file", 128, path.c_str());
}

// A name in the output folder that no other file has: the final name, hidden, with
// this process and a counter.
std::string temporaryNameFor(const std::string& finalPath)
{
    static unsigned counter = 0;
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lu.%u.part",
                  static_cast<unsigned long>(::GetCurrentProcessId()), counter++);
    return folderOf(finalPath) + "\\." + nameOf(finalPath) + suffix;
}

HANDLE handleOf(FILE* file)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
}

bool markForDeletion(HANDLE handle, bool deleteFile)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteFile;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

bool renameOver(HANDLE handle, const std::wstring& name)
{
    // Renaming through a handle takes a full path (a bare name stays in the folder).
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(name.c_str(), DWORD(target.size()), &target[0], nullptr);
    if (length >= target.size()) {
        target.resize(length);
        length = ::GetFullPathNameW(name.c_str(), DWORD(target.size()), &target[0], nullptr);
    }
    if (length == 0 || length >= target.size())
        return false;
    target.resize(length);
    // FILE_RENAME_INFO ends in the new name; the structure is allocated with room for it.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    target.copy(rename->FileName, target.size());
    return ::SetFileInformationByHandle(handle, FileRenameInfo, rename, DWORD(buffer.size())) != 0;
}

// The finished file is an ordinary one: not hidden like the temporary it was.
void showFile(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

} // namespace

OutputFile::OutputFile(const std::string& path, Kind kind) : finalPath(path)
{
    openTemporary();
    // Marked for deletion, the file has no future under its temporary name: nothing
    // is left behind whatever happens before `commit`.
    if (kind == unnamedWherePossible && markForDeletion(handleOf(file), true))
        temporaryPath.clear();
}

void OutputFile::openTemporary()
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporaryPath = temporaryNameFor(finalPath);
        handle = ::CreateFileW(wideName(temporaryPath).c_str(), GENERIC_WRITE | DELETE, 0,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE)
        throwOpenFailure(finalPath);
    // Binary mode: the C runtime's text mode would write every 0x0A byte as 0D 0A.
    descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        ::DeleteFileW(wideName(temporaryPath).c_str());
        throwOpenFailure(finalPath);
    }
    file = ::_fdopen(descriptor, "wb");
    if (!file) {
        ::_close(descriptor);
        ::DeleteFileW(wideName(temporaryPath).c_str());
        throwOpenFailure(finalPath);
    }
}

OutputFile::~OutputFile()
{
    // The stream has closed the handle by now; a file marked for deletion is gone
    // already.
    if (!committed && !temporaryPath.empty())
        ::DeleteFileW(wideName(temporaryPath).c_str());
}

void OutputFile::commit()
{
    HANDLE handle = handleOf(file);
    bool marked = temporaryPath.empty();
    if (marked && !markForDeletion(handle, false))
        throwReplaceFailure(finalPath);
    if (!renameOver(handle, wideName(finalPath))) {
        if (marked)
            markForDeletion(handle, true);
        throwReplaceFailure(finalPath);
    }
    showFile(handle);
    committed = true;
}
