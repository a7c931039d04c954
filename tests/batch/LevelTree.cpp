#include "LevelTree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

void removeTree(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return;
    if (S_ISDIR(status.st_mode)) {
        for (const std::string& name : folderEntries(path))
            removeTree(path + "/" + name);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

void makeParents(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}

template <typename T>
void append(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* first = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/wextil-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("cannot create a temporary folder");
    root = buffer.data();
}

TempDir::~TempDir()
{
    removeTree(root);
}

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

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    makeParents(path);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool fileExists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}
