#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

// Deterministic pseudo-random numbers (splitmix64): the same seed gives the same
// level set on every machine and with every standard library.
class BenchRandom {
public:
    explicit BenchRandom(uint64_t seed) : state(seed) {}

    uint64_t next();
    // Uniform in [low, high], both included.
    uint32_t between(uint32_t low, uint32_t high);
    // Uniform in [low, high).
    float real(float low, float high);
    // True with the given probability.
    bool chance(double probability);

private:
    uint64_t state;
};

// What the generator put into a source file, for its report.
struct LevelStats {
    uint64_t bytes = 0;
    uint64_t models = 0;
    uint64_t spheres = 0;
    uint64_t lines = 0;
    uint64_t vertices = 0;
    uint64_t faces = 0;

    LevelStats& operator+=(const LevelStats& other);
};

// Writes source level collision files in memory: a 4-byte `limit` (the number of
// entries), then entries of a name in 4-byte groups and a model of bounds and five
// counted arrays (spheres, lines, boxes, vertices, faces).
//
// The models stay inside what a COL2 entry holds without loss: no boxes (the
// reader refuses them), at most 65535 faces and spheres, fewer than 65536 vertices
// so that every face index fits 16 bits and lies below the vertex count, every
// vertex component within -250..250 after the axis rule (the fixed-point range is
// -256..255.99), names of at most 23 characters.
class LevelGenerator {
public:
    explicit LevelGenerator(uint64_t seed) : random(seed) {}

    // Appends one entry of about `targetBytes` (at least the smallest model a mix
    // can make). Most models are terrain-like meshes (a grid of vertices with two
    // triangles per cell, a few spheres and lines); some hold only spheres or lines.
    void appendModel(Bytes& out, uint32_t targetBytes);

    // A whole source file of about `fileBytes`, its models between `minModelBytes`
    // and `maxModelBytes` each (the last ones smaller when the file runs out).
    std::vector<uint8_t> makeFile(uint64_t fileBytes, uint32_t minModelBytes,
                                  uint32_t maxModelBytes);

    // What the calls so far generated.
    const LevelStats& stats() const { return totals; }

private:
    std::string makeName();

    BenchRandom random;
    LevelStats totals;
};
