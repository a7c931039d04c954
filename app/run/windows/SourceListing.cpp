#include "app/run/SourceListing.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include <wx/string.h>

#include "WideName.h"
#include "app/run/BatchObserver.h"

namespace {

// "*.col" in any letter case, as level files unpacked from game archives often
// have upper-case names.
bool hasColExtension(const std::string& name)
{
    size_t length = name.size();
    return length >= 4 && name[length - 4] == '.' && (name[length - 3] | 0x20) == 'c' &&
           (name[length - 2] | 0x20) == 'o' && (name[length - 1] | 0x20) == 'l';
}

struct Entry {
    std::string name;
    DWORD attributes;
};

// What a path names once links are followed: whether it is there, whether it is a
// folder, and its identity (volume serial number and file index; the C runtime's
// st_ino is 0 for every folder on Windows, so it cannot tell folders apart).
struct Target {
    bool found = false;
    bool folder = false;
    unsigned long long volume = 0, index = 0;
};

Target targetOf(const std::string& path)
{
    Target target;
    // Backup semantics opens folders too; without FILE_FLAG_OPEN_REPARSE_POINT a
    // junction or symbolic link is followed to what it names.
    HANDLE handle = ::CreateFileW(wideName(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return target;
    BY_HANDLE_FILE_INFORMATION information;
    if (::GetFileInformationByHandle(handle, &information)) {
        target.found = true;
        target.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        target.volume = information.dwVolumeSerialNumber;
        target.index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                       information.nFileIndexLow;
    }
    ::CloseHandle(handle);
    return target;
}

// The entries of a folder in directory order, without "." and ".."; false when the
// folder cannot be listed.
bool readFolder(const std::string& folder, std::vector<Entry>& entries)
{
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(wideName(folder + "\\*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
            entries.push_back({narrowName(found.cFileName), found.dwFileAttributes});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
}

} // namespace

SourceListing::SourceListing(BatchObserver& runObserver) : observer(runObserver) {}

bool SourceListing::list(const std::string& levels, const std::string& levelsName)
{
    Target root = targetOf(levels);
    if (!root.found || !root.folder)
        return false;
    visited.push_back({root.volume, root.index});
    return walk(levels, levelsName);
}

void SourceListing::skip(const std::string& path, const char* text)
{
    observer.skipped(wxString(path.c_str(), *wxConvFileName), text, false);
}

bool SourceListing::walk(const std::string& folder, const std::string& folderName)
{
    std::vector<Entry> entries;
    if (!readFolder(folder, entries))
        return false;

    std::string prefix = folder;
    if (prefix.empty() || (prefix.back() != '\\' && prefix.back() != '/'))
        prefix += '\\';

    // Sub-folders first. Junctions and symbolic links (reparse points) are followed,
    // but a folder already visited (same volume and file index) is never entered
    // again: no link loop hangs.
    std::vector<Entry> files;
    for (Entry& entry : entries) {
        bool folderEntry = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!folderEntry && !link) {
            files.push_back(std::move(entry));
            continue;
        }
        std::string path = prefix + entry.name;
        Target target = targetOf(path);
        if (!target.found) {
            if (hasColExtension(entry.name))
                skip(path, "skipped: the file cannot be read (a broken link?)");
            continue;
        }
        if (!target.folder) {
            entry.attributes = FILE_ATTRIBUTE_NORMAL;
            files.push_back(std::move(entry));
            continue;
        }
        FolderId id{target.volume, target.index};
        auto place = std::lower_bound(visited.begin(), visited.end(), id);
        if (place != visited.end() && !(id < *place)) {
            skip(path, "skipped: this folder was already visited (a link loop?)");
            continue;
        }
        visited.insert(place, id);
        if (!walk(path, entry.name))
            skip(path, "skipped: the folder cannot be opened");
    }

    // Then the files of this folder. Devices never appear in a Windows folder, so
    // every file left is a regular one.
    for (const Entry& entry : files) {
        if (!hasColExtension(entry.name))
            continue;
        std::string path = prefix + entry.name;
        if (folderName.empty())
            skip(path, "skipped: no folder holds this file to name its output after");
        else
            sources.push_back({path, folderName});
    }
    return true;
}
