#include "app/run/SourceListing.h"

#include <windows.h>

#include <cwchar>

#include "sourcefile/windows/FileInformation.h"
#include "sourcefile/windows/WideName.h"
#include "app/run/BatchObserver.h"
#include "app/run/LinkChain.h"

// File names here are the wide names of the system as UTF-8 bytes (the programs'
// ANSI code page under their manifest, see WideName.h): every name the system gives
// converts, and converts back to the very same wide name. Every path goes to the
// system in its literal form (literalName), so that a folder named "dot.", "space "
// or LPT1, or a file "LPT1.col", is the entry listed and not "dot", "space" or a
// device.

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string lastComponent(std::string path)
{
    while (path.size() > 1 && isSeparator(path.back()))
        path.pop_back();
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The name of the levels folder as the user wrote it; where the text ends in "." or
// ".." (or is a drive's root), the name of the folder that is really meant, links
// resolved: the last name of the folder's final path, none for a drive's root.
std::string realName(const std::string& levels)
{
    std::string name = lastComponent(levels);
    if (name != "." && name != ".." && !name.empty() && !isSeparator(name.back()) &&
        name.back() != ':')
        return name;
    HANDLE handle = ::CreateFileW(literalName(levels).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::string();
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, &final[0], DWORD(final.size()), 0);
    if (length >= final.size()) {
        final.resize(length);
        length = ::GetFinalPathNameByHandleW(handle, &final[0], DWORD(final.size()), 0);
    }
    ::CloseHandle(handle);
    if (length == 0 || length >= final.size())
        return std::string();
    final.resize(length);
    name = lastComponent(narrowName(final));
    return name.empty() || isSeparator(name.back()) || name.back() == ':' ? std::string() : name;
}

// A broken link, or an entry removed since the folder was read, holds nothing to
// convert.
bool isGone(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_CANT_RESOLVE_FILENAME;
}

// The links that opening `path`, an entry of a folder being listed, goes through,
// when the entry is a junction or symbolic link; none else.
std::vector<FileId> linksOf(const std::string& path, DWORD attributes)
{
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    return linkChain(path).links;
}

} // namespace

std::string SourceListing::reasonText(int error)
{
    return systemMessage(static_cast<DWORD>(error));
}

void SourceListing::leaveOut(const std::string& output)
{
    PathInformation information = pathInformation(literalName(output));
    hasOutputFolder = information.found && information.folder;
    if (hasOutputFolder)
        outputFolder = information.id;
}

bool SourceListing::list(const std::string& levels)
{
    PathInformation information = pathInformation(literalName(levels));
    if (!information.found || !information.folder)
        return false;
    std::vector<Folder> stack;
    if (enter(levels, realName(levels), information.id, stack) != 0)
        return false;
    stack.back().links = linkChain(levels).links;
    walk(stack);
    return true;
}

bool SourceListing::isShortage(int error)
{
    const DWORD code = static_cast<DWORD>(error);
    return code == ERROR_TOO_MANY_OPEN_FILES || code == ERROR_NOT_ENOUGH_MEMORY ||
           code == ERROR_OUTOFMEMORY;
}

int SourceListing::enter(const std::string& path, const std::string& name, const FileId& id,
                         std::vector<Folder>& stack)
{
    Folder folder;
    folder.prefix = !path.empty() && isSeparator(path.back()) ? path : path + '\\';
    folder.id = id;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(literalName(folder.prefix + "*").c_str(), FindExInfoBasic,
                                       &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        // An empty folder (of a drive's root) has no entry at all.
        if (error != ERROR_FILE_NOT_FOUND)
            return static_cast<int>(error);
    }
    ++entries[id];
    above.insert(id);
    if (++folders % 1024 == 0)
        observer.listing(folders, sourceCount);

    for (bool more = search != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(search, &found)) {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0)
            continue;
        std::string entryName = narrowName(found.cFileName);
        bool source = isSourceName(entryName.c_str(), entryName.size());
        // Junctions and symbolic links (reparse points) are followed like folders.
        bool maybeFolder =
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
        if (!source && !maybeFolder)
            continue;
        std::string entryPath = folder.prefix + entryName;
        PathInformation information = pathInformation(literalName(entryPath));
        Examined examined;
        examined.found = information.found;
        examined.folder = information.folder;
        // Devices and named pipes never lie in a Windows folder: every file here is a
        // regular one.
        examined.regular = !information.folder;
        examined.error = int(information.error);
        examined.gone = !information.found && isGone(information.error);
        switch (sortOut(entryPath, source, examined, !name.empty())) {
        case Entry::folder: {
            std::vector<FileId> links = linksOf(entryPath, found.dwFileAttributes);
            if (!links.empty())
                folderLinks[entryPath] = std::move(links);
            folder.folders.push_back({entryPath, entryName, information.id});
            break;
        }
        case Entry::source:
            for (const FileId& link : linksOf(entryPath, found.dwFileAttributes))
                linksOnTheWay.emplace(link, information.id);
            folder.files.push_back({entryPath, name, information.id});
            break;
        case Entry::leftOut:
            break;
        }
    }
    if (search != INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (error != ERROR_NO_MORE_FILES)
            unreadableRest(path, int(error));
        ::FindClose(search);
    }
    push(std::move(folder), stack);
    return 0;
}
