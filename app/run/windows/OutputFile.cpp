#include "app/run/OutputFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sourcefile/windows/FileInformation.h"
#include "sourcefile/windows/WideName.h"
#include "app/run/RunMessages.h"
#include "app/run/TemporaryName.h"
#include "serial/RsErrors.h"
#include "serial/RsString.h"

// On Windows the output is a hidden temporary file in the output folder, opened with
// the right to rename and delete it. Where the file system allows (the usual kind)
// it is marked for deletion while it is written, so that it vanishes with the last
// handle even when the process is killed or ended by Ctrl+C. Only a process ended
// between creating the file and marking it, or inside `commit` between unmarking the
// file and renaming it, leaves it behind (one per worker at most), for the next
// run's removeAbandonedTemporaries. `commit` renames it
// through its open handle over the final name, replacing an earlier file in one
// step; rename over an existing file by name (`rename`) fails on Windows, and
// ReplaceFileW fails under Wine. Windows has no permission bits like POSIX modes: a
// replaced output passes on nothing, and an earlier output marked read-only is not
// replaced (the commit fails naming it, under Wine too). Every path goes to the system
// in its literal form (literalName), and an output name that the system's own rules
// would take for something else (a device, a name without its closing dots) is refused
// before anything is written.

namespace {

std::string folderOf(const std::string& path)
{
    size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return ".";
    return path.substr(0, separator);
}

[[noreturn]] void throwReplaceFailure(const std::string& path, DWORD error)
{
    RunMessages::throwReplaceFailure(path.c_str(), systemMessage(error).c_str(),
                                     shortageOfSystemError(error));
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

// Renames the file through its handle to `target` (a full path: a bare name would
// stay in the folder), over a file of that name when `replace` is set.
bool renameTo(HANDLE handle, const std::wstring& target, bool replace)
{
    // FILE_RENAME_INFO ends in the new name; the structure is allocated with room for it.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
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

// Gives the written file its final name: a file marked for deletion is unmarked for
// the step and marked again when the rename fails. 0, or the system's error.
DWORD nameFile(HANDLE handle, bool marked, const std::wstring& name, bool replace)
{
    // A failure that sets no error code is still one.
    auto failure = [] { return ::GetLastError() ? ::GetLastError() : DWORD(ERROR_GEN_FAILURE); };
    if (marked && !markForDeletion(handle, false))
        return failure();
    if (!renameTo(handle, name, replace)) {
        DWORD error = failure();
        if (marked)
            markForDeletion(handle, true);
        return error;
    }
    showFile(handle);
    return 0;
}

bool processRuns(unsigned long pid)
{
    if (pid == ::GetCurrentProcessId())
        return true;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        // No such process; any other refusal (access denied) means it is there.
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool runs = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return runs;
}

bool olderThanADay(const FILETIME& written)
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    const unsigned long long day = 24ull * 60 * 60 * 10000000; // in 100 ns
    return ticks(now) > ticks(written) + day;
}

// Programs on Windows could neither open nor remove a file whose name the system's
// rules take for something else: a device's name, whatever its extension (LPT1.col,
// CON.txt.col), or one ending in dots or spaces, which the rules drop. Such an output
// fails, naming it.
void refuseNameTakenOtherwise(const std::string& path)
{
    size_t separator = path.find_last_of("\\/");
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        RunMessages::throwOutputNameEndingInDotOrSpace(path.c_str());
    const std::wstring full = fullPathName(wideName(name));
    if (full.size() > 4 && full.compare(0, 4, L"\\\\.\\") == 0)
        RunMessages::throwDeviceNamedOutput(path.c_str(), narrowName(full.substr(4)).c_str());
}

} // namespace

const bool OutputFile::replaceableWhileOpen = false;
const bool OutputFile::lastSyncWritesAll = false;

OutputFolder::OutputFolder(const std::string&)
{
    // An open folder cannot be renamed on Windows while its files are open: the
    // outputs go by their paths.
}

OutputFolder::~OutputFolder() = default;

// No output is written into a spare file on Windows, where none is kept.
OutputFile::OutputFile(const OutputFolder&, const std::string&, const std::string& path, Kind kind,
                       int)
    : OutputFile(path, kind)
{
}

OutputFile::OutputFile(const std::string& path, Kind kind) : finalPath(path)
{
    refuseNameTakenOtherwise(finalPath);
    openTemporary();
    // Marked for deletion, the file has no future under its temporary name: nothing
    // is left behind whatever happens before `commit`.
    if (kind == unnamedWherePossible && markForDeletion(handleOf(file), true))
        temporaryPath.clear();
}

// A name in the output folder that no other file has: a fixed prefix, this process
// and a random part, short enough to fit wherever the final name fits.
std::string OutputFile::makeTemporaryName()
{
    return folderOf(finalPath) + "\\" +
           temporaryName(static_cast<unsigned long>(::GetCurrentProcessId()));
}

void OutputFile::openTemporary()
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporaryPath = makeTemporaryName();
        // Read too: a merged output reads back what the source's output holds.
        handle = ::CreateFileW(literalName(temporaryPath).c_str(),
                               GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN, nullptr);
        error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE)
        throwOpenFailure(finalPath, true, error);
    // Binary mode: the C runtime's text mode would write every 0x0A byte as 0D 0A.
    descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        int runtimeError = errno;
        ::CloseHandle(handle);
        removeTemporary();
        throwOpenFailure(finalPath.c_str(), true, true, runtimeError);
    }
    file = ::_fdopen(descriptor, "wb");
    if (!file) {
        int runtimeError = errno;
        ::_close(descriptor);
        removeTemporary();
        throwOpenFailure(finalPath.c_str(), true, true, runtimeError);
    }
}

void OutputFile::removeTemporary()
{
    ::DeleteFileW(literalName(temporaryPath).c_str());
}

OutputFile::~OutputFile()
{
    // The stream has closed the handle by now; a file marked for deletion is gone
    // already.
    if (!committed && !temporaryPath.empty())
        removeTemporary();
}

bool OutputFile::finalNameTaken(FileId& id) const
{
    // A link at the final name is the file replaced, not what it leads to.
    PathInformation information = pathInformation(literalName(finalPath), false);
    finalNameLink = information.found && information.link;
    if (!information.found)
        return false;
    id = information.id;
    return true;
}

void OutputFile::readBack(uint64_t offset, void* buffer, size_t size) const
{
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        // A read at an offset of its own: the stream's writes are done.
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD asked = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD got = 0;
        const BOOL read = ::ReadFile(handleOf(file), at, asked, &got, &where);
        if (!read || got == 0) {
            const DWORD error = read ? DWORD(ERROR_HANDLE_EOF) : ::GetLastError();
            RunMessages::throwMergeFailure(finalPath.c_str(), systemMessage(error).c_str(),
                                           shortageOfSystemError(error));
        }
        at += got;
        offset += got;
        size -= got;
    }
}

bool OutputFile::keepWithoutStream()
{
    // The handle is the stream's: Windows outputs are named by their path.
    return false;
}

bool OutputFile::reusable() const
{
    // Its writeback is never left to a last sync: each output is flushed as written.
    return false;
}

int OutputFile::releaseDescriptor()
{
    return -1;
}

bool OutputFile::emptyForReuse(int)
{
    return false;
}

FileId OutputFile::id() const
{
    return fileIdOf(handleOf(file));
}

bool OutputFile::sendToDisk(uint64_t, bool)
{
    // On the disk before it takes the place of an earlier output (see OutputSync).
    if (!::FlushFileBuffers(handleOf(file))) {
        DWORD error = ::GetLastError();
        RunMessages::throwDiskWriteFailure(finalPath.c_str(), systemMessage(error).c_str(),
                                           shortageOfSystemError(error));
    }
    return true;
}

void OutputFile::startWriteback()
{
    // Windows has no writeback to start: sendToDisk flushes the whole file once.
}

bool OutputFile::commitToFreeName()
{
    committed = nameFile(handleOf(file), temporaryPath.empty(), literalName(finalPath), false) == 0;
    return committed;
}

void OutputFile::commit()
{
    // Windows refuses to rename over a read-only file; Wine keeps the attribute as
    // Unix permissions, which a rename ignores, and other file system layers may as
    // well. Asked first, a read-only earlier output is never replaced, wherever the
    // program runs (an attribute that cannot be read leaves the refusal to the rename).
    DWORD attributes = ::GetFileAttributesW(literalName(finalPath).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throwReplaceFailure(finalPath, ERROR_ACCESS_DENIED);
    DWORD error = nameFile(handleOf(file), temporaryPath.empty(), literalName(finalPath), true);
    if (error)
        throwReplaceFailure(finalPath, error);
    committed = true;
}

void removeAbandonedTemporaries(const std::string& folder)
{
    std::string prefix = folder.empty() || folder.back() == '\\' || folder.back() == '/'
                             ? folder
                             : folder + "\\";
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(literalName(prefix + temporaryPrefix + "*").c_str(),
                                       FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = narrowName(found.cFileName);
        unsigned long owner = temporaryOwner(name);
        bool plainFile = (found.dwFileAttributes &
                          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (owner != 0 && plainFile &&
            (!processRuns(owner) || olderThanADay(found.ftLastWriteTime)))
            ::DeleteFileW(literalName(prefix + name).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

void removeTemporariesOnSignals()
{
    // Nothing to do on Windows: the usual output is marked for deletion while it is
    // written, so when Ctrl+C (the console's default handler ends the process) or a
    // kill ends the program the system removes it with the last handle. A temporary
    // left behind (the named fallback, or one caught before its marking or inside its
    // commit) is removed by the next run's removeAbandonedTemporaries.
}
