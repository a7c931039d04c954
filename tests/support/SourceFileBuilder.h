#pragma once

// The source collision format, written field by field: the one builder of source
// files for the tests, the fuzz seed corpus and the benchmark level generator. It
// writes each value byte by byte and uses nothing of the reader it feeds.
//
// A file is a uint32 `limit`, then entries up to the end of the file. An entry is a
// name in whole 4-byte groups (the last group holds the terminating zero) and a
// model: 40 bytes of bounds (bounding sphere centre and radius, two box corners),
// then five counted arrays, each a uint32 count followed by the elements: spheres
// (20 bytes each), lines (24), boxes (28), vertices (12) and faces (12).

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

struct SourceSphere {
    float x, y, z, radius;
    uint8_t surface[4];
};
struct SourceLine {
    float start[3];
    float end[3];
};
struct SourceBox {
    float corner0[3];
    float corner1[3];
    uint8_t surface[4];
};
struct SourceVertex {
    float x, y, z;
};
struct SourceFace {
    uint32_t a, b, c;
};

// Bytes of one element of each counted array, in file order: spheres, lines,
// boxes, vertices, faces.
constexpr uint32_t sourceElementBytes[5] = {20, 24, 28, 12, 12};

// One entry of a source file, field by field.
struct SourceModel {
    std::string name;
    float boundingSphere[4] = {}; // centre x, y, z, radius
    float boundingBox[6] = {};    // corner 0 x, y, z, corner 1 x, y, z
    std::vector<SourceSphere> spheres;
    std::vector<SourceLine> lines;
    std::vector<SourceBox> boxes; // refused by the reader: "not suported"
    std::vector<SourceVertex> vertices;
    std::vector<SourceFace> faces;
};

// Appends the fields of the source format to a byte image. The field calls write
// one field each, so that a fixture can also write what no whole model holds: a
// count that does not match its elements, garbage behind a name, a cut entry.
class SourceFileBuilder {
public:
    explicit SourceFileBuilder(Bytes& image) : out(image) {}

    SourceFileBuilder& limit(uint32_t value);
    // The name in whole 4-byte groups: the characters, a zero, then `tail` up to the
    // end of the group (the reader ignores what follows the zero).
    SourceFileBuilder& name(const std::string& characters, uint8_t tail = 0);
    SourceFileBuilder& bounds(const float (&sphere)[4], const float (&box)[6]);
    SourceFileBuilder& count(uint32_t n);
    SourceFileBuilder& sphere(const SourceSphere& s);
    SourceFileBuilder& line(const SourceLine& l);
    SourceFileBuilder& box(const SourceBox& b);
    SourceFileBuilder& vertex(const SourceVertex& v);
    SourceFileBuilder& face(const SourceFace& f);

    // The bounds block and the five counted arrays.
    SourceFileBuilder& model(const SourceModel& m);
    // The name, then the model.
    SourceFileBuilder& entry(const SourceModel& m);

private:
    Bytes& out;
};

// The bounds block and the five counted arrays of a model.
Bytes sourceModelBody(const SourceModel& model);
// A whole entry: the name in 4-byte groups, then the model.
Bytes sourceEntry(const SourceModel& model);
// A whole source file: the `limit` field, then the entries.
std::vector<uint8_t> sourceFile(const std::vector<SourceModel>& models, uint32_t limit = 1);
