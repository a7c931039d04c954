#include "TempDir.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace {

// The tests' paths are UTF-8 on every system (on Windows, std::filesystem would take
// a narrow path in the C runtime's locale instead).
std::filesystem::path fsPath(const std::string& path)
{
    return std::filesystem::u8path(path);
}

} // namespace

TempDir::TempDir()
{
    // A fresh name from random numbers, created with create_directory, which fails
    // on a name that exists already: the same on every system (Windows has no mkdtemp).
    std::filesystem::path base(::testing::TempDir());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "wextil-%08x", static_cast<unsigned>(random()));
        std::error_code failure;
        if (std::filesystem::create_directory(base / name, failure)) {
            root = (base / name).string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string TempDir::path(const std::string& relative) const
{
    return (fsPath(root) / fsPath(relative)).make_preferred().u8string();
}

std::string TempDir::writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    std::string full = path(relative);
    ::writeFile(full, bytes);
    return full;
}

std::vector<uint8_t> TempDir::readFile(const std::string& relative) const
{
    std::string full = path(relative);
    if (!fileExists(full))
        throw std::runtime_error("cannot read " + full);
    return ::readFile(full);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(fsPath(path).parent_path(), ignored);
    std::ofstream file(fsPath(path), std::ios::binary | std::ios::trunc);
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
    std::ifstream file(fsPath(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool fileExists(const std::string& path)
{
    // A link counts as there even when what it names is not.
    std::error_code failure;
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), failure));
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
