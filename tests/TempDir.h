#pragma once

// Files for the tests: a temporary folder that removes itself, and small helpers to
// write and read whole files.

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder below the test temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; }
    // Path of `relative` ('/' between its names) inside the folder, with the
    // system's own separators, as the batch run forms and reports paths.
    std::string path(const std::string& relative) const;
    std::string operator/(const std::string& relative) const { return path(relative); }

    // Writes `relative` inside the folder (making its folders); returns its path.
    std::string writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> readFile(const std::string& relative) const;

private:
    std::string root;
};

// Creates the folders above `path` and writes the bytes; throws when it cannot.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& bytes);
// The whole file, or no bytes when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> folderEntries(const std::string& path);
