#pragma once

// Source collision files built byte by byte, for the level trees of the batch-run,
// command-line and window tests.

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"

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

// Folders `name`/`name`/... `depth` deep below `root` (made with its folders);
// returns the path of the deepest.
std::string deepFolders(const std::string& root, const std::string& name, size_t depth);

// Writes `file` into the folder `depth` levels of `name` below `root`, making the
// folders on the way; the path may be longer than the system takes, as each step
// is made relative to the one above.
void writeFileAtDepth(const std::string& root, const std::string& name, size_t depth,
                      const std::string& file, const std::vector<uint8_t>& bytes);

// Removes `root` with everything below it, however long the paths inside.
void removeDeepTree(const std::string& root);
