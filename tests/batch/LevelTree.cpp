/*
 * Builds and removes the folder trees, links and sample models that tests work on, and gives the
 * system's own error texts to compare with. The deep-tree helpers walk by folder descriptors
 * instead of whole paths, one name at a time, so a tree made by the writer needs the matching
 * remover. The builders throw when they fail, while the removal stays silent.
 */
#include "LevelTree.h"

#ifdef _WIN32
#include "sourcefile/windows/FileInformation.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

std::string deepFolders(const std::string& root, const std::string& name, size_t depth)
{
    // With root "r", name "d" and depth 2 this gives "r/d/d"; depth 0 gives root itself.
    std::string path = root;
    for (size_t i = 0; i < depth; ++i)
        path += "/" + name;
    std::filesystem::create_directories(path);
    return path;
}

// Trees past the longest path are built and removed through descriptors of their
// folders (the *at calls), which Windows has not; its tests of such trees are skipped.
#ifndef _WIN32
void writeFileAtDepth(const std::string& root, const std::string& name, size_t depth,
                      const std::string& file, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(root);
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    // A failed mkdirat is passed over because the folder may already be there; openat decides, and
    // its -1 ends the loop. Closing the parent at each step keeps at most two descriptors open at
    // any depth.
    for (size_t i = 0; i < depth && folder >= 0; ++i) {
        ::mkdirat(folder, name.c_str(), 0755);
        int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    int out = folder >= 0 ? ::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    bool written = out >= 0 && ::write(out, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    if (out >= 0)
        ::close(out);
    if (folder >= 0)
        ::close(folder);
    if (!written)
        throw std::runtime_error("cannot write " + file + " deep below " + root);
}

namespace {

// Empties the folder open as `folder` (and closes it).
void removeContents(int folder)
{
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR* handle = ::fdopendir(folder);
    if (!handle) {
        ::close(folder);
        return;
    }
    // Names are gathered before anything is removed, since deleting during readdir may disturb the
    // listing.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(handle))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    for (const std::string& entryName : names) {
        struct stat status;
        // Not following links means a link to a folder is itself unlinked, and its target keeps
        // its contents.
        if (::fstatat(folder, entryName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode)) {
            int inner = ::openat(folder, entryName.c_str(), O_RDONLY | O_DIRECTORY);
            if (inner >= 0)
                removeContents(inner);
            ::unlinkat(folder, entryName.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, entryName.c_str(), 0);
        }
    }
    ::closedir(handle);
}

} // namespace

void removeDeepTree(const std::string& root)
{
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0)
        removeContents(folder);
    ::rmdir(root.c_str());
}

void makeLink(const std::string& path, const std::string& target)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (::symlink(target.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot make the link " + path + " to " + target);
}
#endif

std::string missingFolderReason()
{
#ifdef _WIN32
    return systemMessage(ERROR_PATH_NOT_FOUND);
#else
    return std::strerror(ENOENT);
#endif
}

SourceModel cleanModel(const std::string& name)
{
    SourceModel model;
    model.name = name;
    model.spheres = {{0, 0, 0, 1, {0, 0, 0, 0}}};
    // The axis rule takes (x, y, z) to (x, -z, y): these corners become (-1, -1, -1)
    // and (1, 1, 1).
    const float sphere[4] = {0, 0, 0, 2};
    // The z values run from 1 down to -1 because y becomes -z: the first corner's z of 1 gives y =
    // -1.
    const float box[6] = {-1, -1, 1, 1, 1, -1};
    std::copy(sphere, sphere + 4, model.boundingSphere);
    std::copy(box, box + 6, model.boundingBox);
    return model;
}

std::string missingFileReason()
{
#ifdef _WIN32
    return systemMessage(ERROR_FILE_NOT_FOUND);
#else
    return std::strerror(ENOENT);
#endif
}
