#pragma once

// Temporary level trees for the batch-run and command-line tests: a folder that
// removes itself, and source collision files built byte by byte.

#include <cstdint>
#include <string>
#include <vector>

// A folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; }
    // Path of `relative` inside the folder.
    std::string operator/(const std::string& relative) const { return root + "/" + relative; }

private:
    std::string root;
};

struct SourceVertex {
    float x, y, z;
};

// One entry of a source collision file.
struct SourceModel {
    std::string name;
    std::vector<SourceVertex> vertices;
    std::vector<uint32_t> faceIndices; // three per face
    uint32_t spheres = 0;              // spheres of radius 1 at the origin
    uint32_t boxes = 0;                // refused by the reader: "not suported"
};

// The bytes of a source file: the `limit` field, then the entries.
std::vector<uint8_t> sourceFile(const std::vector<SourceModel>& models, uint32_t limit = 1);

// Creates the folders above `path` and writes the bytes.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& bytes);
std::vector<uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> folderEntries(const std::string& path);
