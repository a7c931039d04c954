/*
 * Walks a folder tree depth first and collects the regular files ending in ".col", each paired
 * with the name of the folder that holds it. `list` checks the top folder and records its
 * identity, then `walk` calls itself for each sub-folder, with `visited` and `sources` shared by
 * all levels. A folder's own files are added after those of its sub-folders. Entries passed over
 * with a message go to the observer through `skip`.
 */
#include "app/run/SourceListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <wx/string.h>

#include "app/run/BatchObserver.h"

namespace {

// "*.col" in any letter case, as level files unpacked from game archives often
// have upper-case names.
bool hasColExtension(const char* name)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'C' (0x43) becomes 'c'
    // (0x63).
    size_t length = std::strlen(name);
    return length >= 4 && name[length - 4] == '.' && (name[length - 3] | 0x20) == 'c' &&
           (name[length - 2] | 0x20) == 'o' && (name[length - 1] | 0x20) == 'l';
}

struct Entry {
    std::string name;
    unsigned char type;
};

} // namespace

SourceListing::SourceListing(BatchObserver& runObserver) : observer(runObserver) {}

bool SourceListing::list(const std::string& levels, const std::string& levelsName)
{
    struct stat status;
    if (::stat(levels.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    visited.push_back({status.st_dev, status.st_ino});
    return walk(levels, levelsName);
}

void SourceListing::skip(const std::string& path, const char* text)
{
    observer.skipped(wxString(path.c_str(), *wxConvFileName), text, false);
}

bool SourceListing::walk(const std::string& folder, const std::string& folderName)
{
    DIR* handle = ::opendir(folder.c_str());
    if (!handle)
        return false;
    // The entries are copied and the handle closed before any recursion, so a deep tree holds no
    // more than one folder open at a time.
    std::vector<Entry> entries;
    while (dirent* entry = ::readdir(handle)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.push_back({entry->d_name, entry->d_type});
    }
    ::closedir(handle);

    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';

    // Sub-folders first. Links to folders are followed, but a folder already
    // visited (same device and inode) is never entered again: no link loop hangs.
    std::vector<Entry> files;
    for (Entry& entry : entries) {
        std::string path = prefix + entry.name;
        struct stat status;
        if (entry.type != DT_DIR && entry.type != DT_LNK && entry.type != DT_UNKNOWN) {
            files.push_back(std::move(entry));
            continue;
        }
        if (::stat(path.c_str(), &status) != 0) {
            if (hasColExtension(entry.name.c_str()))
                skip(path, "skipped: the file cannot be read (a broken link?)");
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            // stat() followed the link, so a link to a regular file counts as DT_REG from here on
            // and can become a source.
            entry.type = S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
            files.push_back(std::move(entry));
            continue;
        }
        FolderId id{status.st_dev, status.st_ino};
        auto place = std::lower_bound(visited.begin(), visited.end(), id);
        if (place != visited.end() && !(id < *place)) {
            skip(path, "skipped: this folder was already visited (a link loop?)");
            continue;
        }
        // Inserting at the lower bound keeps `visited` sorted for the binary search. It must
        // happen before the recursion, so that a link inside the folder leading back to it is
        // recognised, and because deeper inserts would invalidate `place`.
        visited.insert(place, id);
        if (!walk(path, entry.name))
            skip(path, "skipped: the folder cannot be opened");
    }

    // Then the files of this folder. Only regular files are sources: opening a
    // named pipe would wait for a writer for ever.
    for (const Entry& entry : files) {
        if (!hasColExtension(entry.name.c_str()))
            continue;
        std::string path = prefix + entry.name;
        if (entry.type != DT_REG)
            skip(path, "skipped: not a regular file");
        else if (folderName.empty())
            skip(path, "skipped: no folder holds this file to name its output after");
        else
            sources.push_back({path, folderName});
    }
    // Sub-folders that failed to open were reported above and don't make this folder fail.
    return true;
}
