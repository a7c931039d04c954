#include "app/run/SourceListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/run/BatchObserver.h"
#include "app/run/FileNames.h"
#include "app/run/LinkChain.h"
#include "sourcefile/linux/FileIdOf.h"

namespace {

std::string lastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of the levels folder as the user wrote it; where the text ends in "." or
// ".." (or is the root), the name of the folder that is really meant: "sub/link/.."
// is the folder above the link's target, not "sub".
std::string realName(const std::string& levels)
{
    std::string name = lastComponent(levels);
    if (name != "." && name != ".." && name != "/" && !name.empty())
        return name;
    char* real = ::realpath(levels.c_str(), nullptr);
    if (!real)
        return std::string();
    name = lastComponent(real);
    std::free(real);
    return name == "/" ? std::string() : name;
}

// The links that opening `path`, an entry of a folder being listed, goes through,
// when the entry is a link; none else. The folder's path was examined already.
std::vector<FileId> linksOf(const std::string& path, unsigned char type)
{
    struct stat status;
    if (type != DT_LNK &&
        (type != DT_UNKNOWN || ::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)))
        return {};
    LinkChain chain = linkChain(path);
    return chain.links;
}

} // namespace

bool SourceListing::isShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

std::string SourceListing::reasonText(int error)
{
    return std::strerror(error);
}

void SourceListing::leaveOut(const std::string& output)
{
    struct stat status;
    hasOutputFolder = ::stat(output.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    if (hasOutputFolder)
        outputFolder = fileIdOf(status);
}

bool SourceListing::list(const std::string& levels)
{
    struct stat status;
    if (::stat(levels.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    std::vector<Folder> stack;
    if (enter(levels, realName(levels), fileIdOf(status), stack) != 0)
        return false;
    stack.back().links = linkChain(levels).links;
    walk(stack);
    return true;
}

int SourceListing::enter(const std::string& path, const std::string& name, const FileId& id,
                         std::vector<Folder>& stack)
{
    DIR* handle = ::opendir(path.c_str());
    if (!handle)
        return errno;
    // Memory that runs out while the folder is read fails the folder as opendir()
    // would: closed, and counted as not entered, so that it can be tried once more.
    struct Closing {
        DIR* handle;
        ~Closing() { ::closedir(handle); }
    } closing{handle};
    bool counted = false;
    bool isAbove = false;
    try {
        ++entries[id];
        counted = true;
        isAbove = above.insert(id).second;
        return readFolder(handle, path, name, id, stack);
    } catch (const std::bad_alloc&) {
        if (counted)
            --entries[id];
        if (isAbove)
            above.erase(id);
        return ENOMEM;
    }
}

int SourceListing::readFolder(void* directory, const std::string& path, const std::string& name,
                              const FileId& id, std::vector<Folder>& stack)
{
    DIR* handle = static_cast<DIR*>(directory);
    if (++folders % 1024 == 0)
        observer.listing(folders, sourceCount);

    Folder folder;
    folder.prefix = !path.empty() && path.back() == '/' ? path : path + '/';
    folder.id = id;
    errno = 0;
    while (dirent* entry = ::readdir(handle)) {
        const char* entryName = entry->d_name;
        bool source = isSourceName(entryName, std::strlen(entryName));
        bool maybeFolder =
            entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0 ||
            (!source && !maybeFolder)) {
            errno = 0;
            continue;
        }
        std::string entryPath = folder.prefix + entryName;
        struct stat status;
        Examined examined;
        examined.found = ::stat(entryPath.c_str(), &status) == 0;
        if (examined.found) {
            examined.folder = S_ISDIR(status.st_mode);
            examined.regular = S_ISREG(status.st_mode);
        } else {
            examined.error = errno;
            examined.gone = examined.error == ENOENT || examined.error == ELOOP;
        }
        switch (sortOut(entryPath, source, examined, !name.empty())) {
        case Entry::folder: {
            std::vector<FileId> links = linksOf(entryPath, entry->d_type);
            if (!links.empty())
                folderLinks[entryPath] = std::move(links);
            folder.folders.push_back({entryPath, entryName, fileIdOf(status)});
            break;
        }
        case Entry::source:
            for (const FileId& link : linksOf(entryPath, entry->d_type))
                linksOnTheWay.emplace(link, fileIdOf(status));
            folder.files.push_back({entryPath, name, fileIdOf(status)});
            break;
        case Entry::leftOut:
            break;
        }
        errno = 0;
    }
    if (errno != 0)
        unreadableRest(path, errno);
    push(std::move(folder), stack);
    return 0;
}
