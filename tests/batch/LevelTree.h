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
    // Bounding sphere centre and radius, then the two box corners, in source axes.
    float bounds[10] = {1, 2, 3, 4, -1, -2, -3, 1, 2, 3};
};

// A model in which the game checks of a run find nothing: one sphere of radius 1
// at the origin, inside a bounding sphere of radius 2 and a box from -1 to 1 whose
// corners lie the right way round after the axis rule. 128 bytes of COL2.
SourceModel cleanModel(const std::string& name);

// The bytes of a source file: the `limit` field, then the entries.
std::vector<uint8_t> sourceFile(const std::vector<SourceModel>& models, uint32_t limit = 1);
