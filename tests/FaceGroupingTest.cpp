#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Conversions.h"
#include "SourceFileBuilder.h"
#include "TerrainGrid.h"
#include "col2/GTAColFileReader.h"
#include "collision/FaceGrouping.h"
#include "serial/RsMemoryStream.h"

namespace {

// The one model of COL2 bytes, as the game reads it.
void readBack(const std::vector<uint8_t>& col2, ColModel& model)
{
    RsMemoryInStream in(col2);
    GTAColFileReader reader(in);
    ASSERT_TRUE(reader.readNext(model));
    EXPECT_FALSE(reader.readNext(model));
}

uint32_t flagsOf(const std::vector<uint8_t>& col2)
{
    uint32_t flags;
    std::copy(col2.begin() + 80, col2.begin() + 84, reinterpret_cast<uint8_t*>(&flags));
    return flags;
}

// What is wrong with a model's groups, as the game uses them: every face in exactly
// one group, the groups in face order, none larger than mostGroupFaces, each box
// the smallest that holds its faces' vertices.
std::vector<std::string> groupFaults(const ColModel& model)
{
    std::vector<std::string> faults;
    uint32_t next = 0;
    for (uint32_t g = 0; g < model.faceGroups.count; ++g) {
        const FaceGroup& group = model.faceGroups.data[g];
        const std::string at = "group " + std::to_string(g) + ": ";
        if (group.startFace != next)
            faults.push_back(at + "starts at face " + std::to_string(group.startFace));
        if (group.endFace < group.startFace || group.endFace >= model.faces.count) {
            faults.push_back(at + "ends at face " + std::to_string(group.endFace));
            break;
        }
        if (group.endFace - group.startFace + 1u > FaceGrouping::mostGroupFaces)
            faults.push_back(at + "too many faces");
        Vertex low = model.vertices.data[model.faces.data[group.startFace].a], high = low;
        for (uint32_t i = group.startFace; i <= group.endFace; ++i) {
            const ColFace& face = model.faces.data[i];
            for (uint32_t index : {face.a, face.b, face.c}) {
                const Vertex& v = model.vertices.data[index];
                low = Vertex{std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
                high = Vertex{std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
            }
        }
        if (low.x != group.min.x || low.y != group.min.y || low.z != group.min.z ||
            high.x != group.max.x || high.y != group.max.y || high.z != group.max.z)
            faults.push_back(at + "its box is not that of its faces");
        next = group.endFace + 1u;
    }
    if (next != model.faces.count)
        faults.push_back("faces from " + std::to_string(next) + " are in no group");
    return faults;
}

std::vector<std::array<uint32_t, 3>> sortedFaces(const ColModel& model)
{
    std::vector<std::array<uint32_t, 3>> faces;
    for (uint32_t i = 0; i < model.faces.count; ++i)
        faces.push_back({model.faces.data[i].a, model.faces.data[i].b, model.faces.data[i].c});
    std::sort(faces.begin(), faces.end());
    return faces;
}

// The grid's faces in an order that has nothing to do with their place (a fixed
// permutation, the same with every standard library).
SourceModel shuffled(SourceModel model)
{
    std::vector<SourceFace>& faces = model.faces;
    uint64_t state = 12345;
    for (size_t i = faces.size(); i > 1; --i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        std::swap(faces[i - 1], faces[size_t(state >> 33) % i]);
    }
    return model;
}

// A terrain with one more vertex, of NaN, which is stored as -256 m on each axis: the
// first corner of one face, and of no other.
SourceModel withVertexNotANumber(SourceModel model)
{
    model.vertices.push_back({std::nanf(""), std::nanf(""), std::nanf("")});
    model.faces[200].a = uint32_t(model.vertices.size() - 1);
    return model;
}

ConversionOptions withoutGroups()
{
    ConversionOptions options;
    options.faceGroups = false;
    return options;
}

// Models above the size get groups that the game can use: every face in exactly one
// group, each box that of its faces as stored. The faces stay the same faces and the
// vertices the same vertices; faces listed row by row keep their order, faces listed
// without regard to place are sorted by it, into groups much smaller than the model.
TEST(FaceGroupingTest, LargeModelsGetSoundGroups)
{
    const struct {
        const char* what;
        SourceModel source;
        bool sameOrder;
        bool compact; // every group within 8.5 m on a side
    } cases[] = {
        {"a terrain listed row by row", terrainGrid("ground", 60, 0.5f), true, true},
        {"a terrain listed in no order of place", shuffled(terrainGrid("rubble", 60, 0.5f)),
         false, true},
        // Packed, the vertices past 256 m read as -256 m: the boxes hold what is stored.
        {"a terrain reaching past the packed range", terrainGrid("far", 30, 1.0f, 240), true,
         false},
        {"a terrain with a vertex of NaN", withVertexNotANumber(terrainGrid("nan", 30, 0.5f)),
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = sourceFile({c.source});
        const std::vector<uint8_t> grouped = convertInMemory(file);
        const std::vector<uint8_t> plain = convertInMemory(file, withoutGroups());
        EXPECT_EQ(flagsOf(grouped), 10u);
        ColModel model, reference;
        readBack(grouped, model);
        readBack(plain, reference);
        ASSERT_EQ(model.faces.count, c.source.faces.size());
        EXPECT_GE(model.faceGroups.count, model.faces.count / FaceGrouping::mostGroupFaces);
        EXPECT_EQ(groupFaults(model), std::vector<std::string>());
        EXPECT_EQ(sortedFaces(model), sortedFaces(reference));
        ASSERT_EQ(model.vertices.count, reference.vertices.count);
        EXPECT_TRUE(std::equal(model.vertices.data, model.vertices.data + model.vertices.count,
                               reference.vertices.data, [](const Vertex& a, const Vertex& b) {
                                   return a.x == b.x && a.y == b.y && a.z == b.z;
                               }));
        const bool sameOrder = std::equal(
            model.faces.data, model.faces.data + model.faces.count, reference.faces.data,
            [](const ColFace& a, const ColFace& b) { return a.a == b.a && a.b == b.b && a.c == b.c; });
        EXPECT_EQ(sameOrder, c.sameOrder);
        // A group spans a small part of the model: 8 m of its 29.5 m at most.
        for (uint32_t g = 0; c.compact && g < model.faceGroups.count; ++g) {
            const FaceGroup& group = model.faceGroups.data[g];
            EXPECT_LT(std::max(group.max.x - group.min.x, group.max.y - group.min.y), 8.5f)
                << "group " << g;
        }
    }
}

// Up to 80 faces a model is written without groups, as is one of more with a face
// that refers to a vertex it does not have (where that face lies is not known), and
// every model when groups are turned off: flags 2, the faces in their source order,
// and the entry's bytes only the header, vertices and faces.
TEST(FaceGroupingTest, SmallModelsAndMissingVerticesGetNone)
{
    SourceModel eighty = terrainGrid("eighty", 8, 1.0f);
    eighty.faces.resize(80);
    SourceModel eightyOne = terrainGrid("eighty-one", 8, 1.0f);
    eightyOne.faces.resize(81);
    SourceModel missing = terrainGrid("missing", 12, 1.0f);
    missing.faces[5].c = 1000;
    const struct {
        const char* what;
        SourceModel source;
        ConversionOptions options;
        bool grouped;
    } cases[] = {
        {"80 faces", eighty, {}, false},
        {"81 faces", eightyOne, {}, true},
        {"a face of a missing vertex", missing, {}, false},
        {"groups turned off", terrainGrid("plain", 30, 0.5f), withoutGroups(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> col2 = convertInMemory(sourceFile({c.source}), c.options);
        ColModel model;
        readBack(col2, model);
        EXPECT_EQ(flagsOf(col2), c.grouped ? 10u : 2u);
        EXPECT_EQ(model.faceGroups.count > 0, c.grouped);
        if (c.grouped)
            continue;
        const size_t vertices = c.source.vertices.size(), faces = c.source.faces.size();
        EXPECT_EQ(col2.size(), 108 + 6 * vertices + 2 * (vertices % 2) + 8 * faces);
        for (size_t i = 0; i < faces; ++i)
            ASSERT_EQ(model.faces.data[i].c, c.source.faces[i].c) << "face " << i;
    }
}

// An index as large as the format's field allows (the source's faces are 32-bit)
// leaves the model as it was, whatever its place among the faces.
TEST(FaceGroupingTest, IndexPastEveryVertexLeavesTheModelAsItWas)
{
    for (uint32_t badFace : {0u, 200u, 3000u}) {
        SCOPED_TRACE(badFace);
        ColModel model;
        const SourceModel grid = terrainGrid("grid", 60, 0.5f);
        model.vertices.allocateForOverwrite(uint32_t(grid.vertices.size()));
        for (size_t i = 0; i < grid.vertices.size(); ++i)
            model.vertices.data[i] = Vertex{grid.vertices[i].x, grid.vertices[i].z, grid.vertices[i].y};
        model.faces.allocateForOverwrite(uint32_t(grid.faces.size()));
        for (size_t i = 0; i < grid.faces.size(); ++i)
            model.faces.data[i] = ColFace{grid.faces[i].a, grid.faces[i].b, grid.faces[i].c, {}};
        model.faces.data[badFace].b = 0xFFFFFFFFu;
        EXPECT_FALSE(FaceGrouping::groupFaces(model));
        EXPECT_EQ(model.faceGroups.count, 0u);
        EXPECT_EQ(model.faces.data[badFace].b, 0xFFFFFFFFu);
    }
}

} // namespace
