#include "LevelTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

template <typename T>
void append(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* first = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

} // namespace

std::vector<uint8_t> sourceFile(const std::vector<SourceModel>& models, uint32_t limit)
{
    std::vector<uint8_t> bytes;
    append(bytes, limit);
    for (const SourceModel& model : models) {
        // The name in whole 4-byte groups, the last one holding the terminating zero.
        std::string name = model.name;
        name.push_back('\0');
        while (name.size() % 4)
            name.push_back('\0');
        bytes.insert(bytes.end(), name.begin(), name.end());

        const float bounds[10] = {1, 2, 3, 4, -1, -2, -3, 1, 2, 3};
        append(bytes, bounds);
        append(bytes, model.spheres);
        for (uint32_t i = 0; i < model.spheres; ++i) {
            const float sphere[4] = {0, 0, 0, 1};
            append(bytes, sphere);
            append(bytes, uint32_t(0));
        }
        append(bytes, uint32_t(0)); // lines
        append(bytes, model.boxes);
        for (uint32_t i = 0; i < model.boxes; ++i) {
            const float box[6] = {0, 0, 0, 1, 1, 1};
            append(bytes, box);
            append(bytes, uint32_t(0));
        }
        append(bytes, uint32_t(model.vertices.size()));
        for (const SourceVertex& vertex : model.vertices)
            append(bytes, vertex);
        append(bytes, uint32_t(model.faceIndices.size() / 3));
        for (uint32_t index : model.faceIndices)
            append(bytes, index);
    }
    return bytes;
}

std::string deepFolders(const std::string& root, const std::string& name, size_t depth)
{
    std::string path = root;
    for (size_t i = 0; i < depth; ++i)
        path += "/" + name;
    std::filesystem::create_directories(path);
    return path;
}

void writeFileAtDepth(const std::string& root, const std::string& name, size_t depth,
                      const std::string& file, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(root);
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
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
    DIR* handle = ::fdopendir(folder);
    if (!handle) {
        ::close(folder);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(handle))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    for (const std::string& entryName : names) {
        struct stat status;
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
