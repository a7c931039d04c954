#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Conversions.h"
#include "EngineReplay.h"
#include "SourceFileBuilder.h"
#include "TerrainGrid.h"
#include "col2/GTAColFileReader.h"
#include "serial/RsMemoryStream.h"

namespace {

// A patch of ground in source axes (y up): 9 by 9 vertices 2.5 m apart on x and z,
// heights of 0, 0.25 and 0.5 m, two faces a cell. Every value is a whole number of
// 1/128 m, so the vertices are stored exactly.
SourceModel groundGrid(const std::string& name)
{
    return terrainGrid(name, 9, 2.5f);
}

// The source's own bounds, right for the grid: a sorted box (the axis rule turns its
// y the wrong way round) and a sphere about the middle.
SourceModel withRightBounds(SourceModel model)
{
    const float box[6] = {0, 0, 0, 20, 0.5f, 20};
    const float sphere[4] = {10, 0.25f, 10, 14.2f};
    std::copy(box, box + 6, model.boundingBox);
    std::copy(sphere, sphere + 4, model.boundingSphere);
    return model;
}

struct Probes {
    uint32_t vertices = 0, verticesInBounds = 0;
    uint32_t faces = 0, linesHit = 0, spheresHit = 0;
};

Vertex centroid(const ColModel& model, const ColFace& face)
{
    const Vertex &a = model.vertices.data[face.a], &b = model.vertices.data[face.b],
                 &c = model.vertices.data[face.c];
    return Vertex{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
}

// Each stored vertex in the stored box and sphere; for each face, a vertical line of
// 2 m through its centroid (as under a ped or a car) and a ball of 0.3 m resting on
// it, each against the stored bounding box.
Probes replay(const ColModel& model)
{
    Probes probes;
    for (uint32_t i = 0; i < model.vertices.count; ++i) {
        const Vertex& v = model.vertices.data[i];
        ++probes.vertices;
        if (engine::pointInBox(v, model.boundingBox) && engine::pointInSphere(v, model.boundingSphere))
            ++probes.verticesInBounds;
    }
    for (uint32_t i = 0; i < model.faces.count; ++i) {
        const Vertex at = centroid(model, model.faces.data[i]);
        ++probes.faces;
        if (engine::lineMeetsBox({at.x, at.y, at.z + 1}, {at.x, at.y, at.z - 1}, model.boundingBox))
            ++probes.linesHit;
        if (engine::sphereMeetsBox({at.x, at.y, at.z + 0.3f}, 0.3f, model.boundingBox))
            ++probes.spheresHit;
    }
    return probes;
}

// The models of COL2 bytes, as the game reads them (vertices from 1/128 m).
void readBack(const std::vector<uint8_t>& col2, ColModel& model)
{
    RsMemoryInStream in(col2);
    GTAColFileReader reader(in);
    ASSERT_TRUE(reader.readNext(model));
    EXPECT_FALSE(reader.readNext(model));
}

// The source's bounds as exporters write them for a broken node: NaN.
SourceModel withBoundsNotANumber(SourceModel model)
{
    std::fill(model.boundingBox, model.boundingBox + 6, std::nanf(""));
    std::fill(model.boundingSphere, model.boundingSphere + 4, std::nanf(""));
    return model;
}

ConversionOptions fittingBounds()
{
    ConversionOptions options;
    options.fitBounds = true;
    return options;
}

// A grid converted with right source bounds and the defaults, and one whose source
// bounds are zero converted with fitted bounds: the engine's bounds tests let every
// probe through to the faces.
TEST(EngineReplayTest, EveryFaceOfAConvertedGridPassesTheBoundsTests)
{
    const struct {
        const char* what;
        SourceModel source;
        ConversionOptions options;
    } cases[] = {
        {"right source bounds, the defaults", withRightBounds(groundGrid("ground")), {}},
        {"zero source bounds, fitted", groundGrid("bare"), fittingBounds()},
        {"source bounds of NaN, the defaults", withBoundsNotANumber(groundGrid("broken")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColModel model;
        readBack(convertInMemory(sourceFile({c.source}), c.options), model);
        const Probes probes = replay(model);
        EXPECT_EQ(probes.vertices, 81u);
        EXPECT_EQ(probes.verticesInBounds, probes.vertices);
        EXPECT_EQ(probes.faces, 128u);
        EXPECT_EQ(probes.linesHit, probes.faces);
        EXPECT_EQ(probes.spheresHit, probes.faces);
    }
}

// The replay finds the fault it is kept for: with the box's y the wrong way round,
// as the axis rule left it before its corners were ordered, no probe gets through.
TEST(EngineReplayTest, BoxTheWrongWayRoundStopsEveryProbe)
{
    ColModel model;
    readBack(convertInMemory(sourceFile({withRightBounds(groundGrid("ground"))})), model);
    std::swap(model.boundingBox.min.y, model.boundingBox.max.y);
    const Probes probes = replay(model);
    EXPECT_EQ(probes.verticesInBounds, 0u);
    EXPECT_EQ(probes.linesHit, 0u);
    EXPECT_EQ(probes.spheresHit, 0u);
}

// The sphere tests of a car (a sphere of 3.5 m) standing on each face of a terrain of
// 19,602 faces: with the groups the conversion writes, the game tries the face under
// the car every time, and about 2 % of the faces on average instead of every face.
// Drop one group and the replay misses the faces it held.
TEST(EngineReplayTest, GroupsLetTheCarsSphereTryFewFacesAndAlwaysTheOneUnderIt)
{
    const std::vector<uint8_t> file = sourceFile({terrainGrid("terrain", 100, 0.5f)});
    for (bool grouped : {true, false}) {
        SCOPED_TRACE(grouped ? "with face groups" : "without face groups");
        ConversionOptions options = fittingBounds();
        options.faceGroups = grouped;
        ColModel model;
        readBack(convertInMemory(file, options), model);
        ASSERT_EQ(model.faces.count, 19602u);
        EXPECT_EQ(model.faceGroups.count > 0, grouped);
        uint64_t tried = 0;
        uint32_t unreached = 0;
        for (uint32_t i = 0; i < model.faces.count; ++i) {
            const Vertex at = centroid(model, model.faces.data[i]);
            bool reached;
            tried += engine::facesTried(model, {at.x, at.y, at.z + 1}, 3.5f, i, reached);
            unreached += reached ? 0 : 1;
        }
        EXPECT_EQ(unreached, 0u);
        const double share = double(tried) / model.faces.count / model.faces.count;
        std::printf("faces tried per sphere test %s: %.2f %% of the model's\n",
                    grouped ? "with groups" : "without", 100 * share);
        if (grouped)
            EXPECT_LT(share, 1.0 / 8);
        else
            EXPECT_EQ(share, 1.0);
    }

    ColModel model;
    readBack(convertInMemory(file, fittingBounds()), model);
    model.faceGroups.count -= 1; // the last group's faces are in none now
    const FaceGroup& last = model.faceGroups.data[model.faceGroups.count];
    bool reached;
    const Vertex at = centroid(model, model.faces.data[last.endFace]);
    engine::facesTried(model, {at.x, at.y, at.z + 1}, 3.5f, last.endFace, reached);
    EXPECT_FALSE(reached);
    model.faceGroups.count += 1;
}

} // namespace
