#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AllocationCounters.h"
#include "MessageChecks.h"
#include "ModelFixtures.h"
#include "SourceFileBuilder.h"
#include "TempDir.h"
#include "collision/ColModelChecks.h"
#include "collision/ModelConversion.h"
#include "collision/VXColFileReader.h"
#include "collision/VXGeometry.h"
#include "serial/RsFileStream.h"
#include "serial/RsMemoryStream.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float qnan = std::nanf("");

void expectVertex(const Vertex& actual, float x, float y, float z)
{
    EXPECT_EQ(bitsOf(actual.x), bitsOf(x)) << "x";
    EXPECT_EQ(bitsOf(actual.y), bitsOf(y)) << "y";
    EXPECT_EQ(bitsOf(actual.z), bitsOf(z)) << "z";
}

SourceModel emptyModel(const std::string& name, float marker = 0)
{
    SourceModel model;
    model.name = name;
    model.boundingSphere[3] = marker;
    return model;
}

TEST(VXColFileReaderTest, ZeroLimitYieldsNoEntries)
{
    const Bytes file = sourceFile({emptyModel("first"), emptyModel("second")}, 0);
    RsMemoryInStream in(file.bytes);
    VXColFileReader reader(in);
    EXPECT_EQ(reader.limit, 0u);
    ColModel model;
    EXPECT_FALSE(reader.readNext(model));
    EXPECT_EQ(in.tell(), 4u);
    EXPECT_TRUE(model.name.empty());
}

TEST(VXColFileReaderTest, EightOrFewerTrailingBytesEndTheEntries)
{
    for (size_t extra = 0; extra <= 9; ++extra) {
        SCOPED_TRACE(extra);
        Bytes file;
        SourceFileBuilder(file).limit(0x12345678).name("A");
        file.zeros(8);
        file.bytes.resize(4 + extra);
        RsMemoryInStream in(file.bytes);
        VXColFileReader reader(in);
        ColModel model;
        if (extra <= 8) {
            EXPECT_FALSE(reader.readNext(model));
        } else {
            // Nine bytes: an entry is attempted, and its bounds block is cut short.
            EXPECT_THROWS_MESSAGE(reader.readNext(model),
                                  "failed reading 40 Byte from file: the file ends at byte 13, "
                                  "inside model 0 \"A\"");
        }
    }
}

// The model starts right after the group that holds the name's zero: the marker in
// the bounding sphere radius is found only when the name took the right groups.
TEST(VXColFileReaderTest, ReadsNamesInWholeGroups)
{
    struct Case {
        const char* name;
        uint32_t nameBytes;
    };
    const Case cases[] = {
        {"abc", 4}, {"abcd", 8}, {"abcde", 8}, {"", 4}, {"ABCDEFGHIJKLMNOPQRSTUVW", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = sourceFile({emptyModel(c.name, 42.5f)});
        ASSERT_EQ(file.size(), 4 + c.nameBytes + 60);
        RsMemoryInStream in(file.bytes);
        VXColFileReader reader(in);
        ColModel model;
        ASSERT_TRUE(reader.readNext(model));
        EXPECT_STREQ(model.name.c_str(), c.name);
        EXPECT_EQ(model.name.empty(), c.name[0] == '\0');
        EXPECT_EQ(model.boundingSphere.radius, 42.5f);
        EXPECT_EQ(in.tell(), file.size());
        EXPECT_FALSE(reader.readNext(model));
    }
}

TEST(VXColFileReaderTest, EmptyModelConvertsToEmptyContainersAndConvertedBounds)
{
    SourceModel source = emptyModel("m");
    const float sphere[4] = {1, 2, 3, 4};
    const float box[6] = {-1, -2, -3, 1, 2, 3};
    std::copy(sphere, sphere + 4, source.boundingSphere);
    std::copy(box, box + 6, source.boundingBox);
    const Bytes file = sourceFile({source});
    RsMemoryInStream in(file.bytes);
    VXColFileReader reader(in);
    ColModel model;
    ASSERT_TRUE(reader.readNext(model));
    EXPECT_EQ(in.tell(), 4u + 4u + 60u);
    expectVertex(model.boundingSphere.center, 1, -3, 2);
    EXPECT_EQ(model.boundingSphere.radius, 4);
    // The axis rule gives (-1, 3, -2) and (1, -3, 2); the y values are ordered.
    expectVertex(model.boundingBox.min, -1, -3, -2);
    expectVertex(model.boundingBox.max, 1, 3, 2);
    ColModel expected;
    expected.name = RsString("m");
    expected.boundingSphere = Sphere{{1, -3, 2}, 4};
    expected.boundingBox = Box{{-1, -3, -2}, {1, 3, 2}};
    EXPECT_TRUE(sameModel(model, expected));
}

TEST(VXColFileReaderTest, ConvertsEveryArrayIntoTargetAxes)
{
    SourceModel source = emptyModel("full");
    source.spheres = {{0, 1, 2, 0.5f, {3, 0, 0, 255}}, {inf, qnan, 0, -1, {1, 2, 3, 4}}};
    source.lines = {{{1, 2, 3}, {4, 5, 6}}};
    source.vertices = {{1, 2, 3}, {5, 7, 0}, {0, 0, -0.0f}};
    // Indices are taken as they are, beyond the vertex count too.
    source.faces = {{7, 8, 9}, {100, 200, 4000000000u}};
    const Bytes file = sourceFile({source});
    RsMemoryInStream in(file.bytes);
    VXColFileReader reader(in);
    ColModel model;
    ASSERT_TRUE(reader.readNext(model));

    ASSERT_EQ(model.spheres.count, 2u);
    expectVertex(model.spheres.data[0].center, 0, -2, 1);
    EXPECT_EQ(model.spheres.data[0].radius, 0.5f);
    const ColSurface& surface = model.spheres.data[0].surface;
    EXPECT_EQ(surface.material, 3);
    EXPECT_EQ(surface.flag, 0);
    EXPECT_EQ(surface.brightness, 0);
    EXPECT_EQ(surface.light, 255);
    expectVertex(model.spheres.data[1].center, inf, -0.0f, qnan);
    EXPECT_EQ(model.spheres.data[1].radius, -1);
    EXPECT_EQ(model.spheres.data[1].surface.brightness, 3);

    ASSERT_EQ(model.lines.count, 1u);
    expectVertex(model.lines.data[0].start, 1, 2, 3);
    expectVertex(model.lines.data[0].end, 4, 5, 6);

    ASSERT_EQ(model.vertices.count, 3u);
    expectVertex(model.vertices.data[0], 1, -3, 2);
    expectVertex(model.vertices.data[1], 5, -0.0f, 7);
    expectVertex(model.vertices.data[2], 0, 0.0f, 0);

    ASSERT_EQ(model.faces.count, 2u);
    const ColFace& first = model.faces.data[0];
    EXPECT_EQ(first.a, 7u);
    EXPECT_EQ(first.b, 8u);
    EXPECT_EQ(first.c, 9u);
    // The default surface, with the game's own default light.
    EXPECT_EQ(first.surface.material | first.surface.flag | first.surface.brightness, 0);
    EXPECT_EQ(first.surface.light, 0xFF);
    EXPECT_EQ(model.faces.data[1].c, 4000000000u);
    EXPECT_EQ(model.faces.data[1].surface.light, 0xFF);

    EXPECT_EQ(model.boxes.count, 0u);
    EXPECT_EQ(model.faceGroups.count, 0u);
}

TEST(VXColFileReaderTest, RefusesBoxesOnceTheyAreRead)
{
    SourceModel source = emptyModel("boxed");
    source.spheres = {{0, 0, 0, 1, {}}};
    source.boxes = {{{0, 0, 0}, {1, 1, 1}, {}}};
    source.vertices = {{1, 1, 1}};
    const Bytes file = sourceFile({source});
    RsMemoryInStream in(file.bytes);
    VXColFileReader reader(in);
    ColModel model;
    EXPECT_THROWS_MESSAGE(reader.readNext(model), "not suported: model \"boxed\" has 1 boxes; "
                                                  "boxes of Vantrel files are not converted");
    // limit, name, bounds, spheres, lines and boxes were read; the vertices were not.
    EXPECT_EQ(in.tell(), 4u + 8u + 40u + (4u + 20u) + 4u + (4u + 28u));

    // A listing that shows every model reads the same entry whole, boxes and all.
    RsMemoryInStream again(file.bytes);
    VXColFileReader listing(again);
    listing.refuseBoxes = false;
    ASSERT_TRUE(listing.readNext(model));
    EXPECT_EQ(model.boxes.count, 1u);
    EXPECT_EQ(model.vertices.count, 1u);
    EXPECT_FALSE(listing.readNext(model));
}

// The established text of the cut read first, then where the file ends and in which
// model (counted from 0, as wextil-inspect lists them), or in the file's header.
TEST(VXColFileReaderTest, CutFileFailsWithTheSizeOfTheCutReadAndWhereItEnds)
{
    SourceModel source = emptyModel("cut");
    source.vertices = {{1, 2, 3}};
    source.faces = {{0, 0, 0}};
    const Bytes whole = sourceFile({emptyModel("first"), source});
    const size_t modelStart = 4 + (8 + 60) + 4;
    struct Case {
        size_t length;
        const char* message;
    };
    const Case cases[] = {
        {modelStart + 20, "failed reading 40 Byte from file: the file ends at byte 96, inside "
                          "model 1 \"cut\""}, // inside the bounds
        {modelStart + 42, "failed reading 4 Byte from file: the file ends at byte 118, inside "
                          "model 1 \"cut\""}, // inside the sphere count
        {modelStart + 52 + 4 + 6, "failed reading 12 Byte from file: the file ends at byte 138, "
                                  "inside model 1 \"cut\""}, // inside the vertices
        {whole.size() - 4, "failed reading 12 Byte from file: the file ends at byte 156, inside "
                           "model 1 \"cut\""}, // inside the faces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes cut;
        cut.bytes.assign(whole.bytes.begin(), whole.bytes.begin() + long(c.length));
        RsMemoryInStream in(cut.bytes);
        VXColFileReader reader(in);
        ColModel model;
        ASSERT_TRUE(reader.readNext(model));
        EXPECT_THROWS_MESSAGE(reader.readNext(model), c.message);
    }
    Bytes unended = sourceFile({emptyModel("first")});
    unended.padTo(unended.size() + 10, 'x'); // a name without its zero
    RsMemoryInStream name(unended.bytes);
    VXColFileReader nameReader(name);
    ColModel model;
    ASSERT_TRUE(nameReader.readNext(model));
    EXPECT_THROWS_MESSAGE(nameReader.readNext(model), "failed reading 4 Byte from file: the file ends "
                                                  "at byte 82, inside the name of model 1");
    const Bytes tooShort{1, 0, 0};
    RsMemoryInStream in(tooShort.bytes);
    EXPECT_THROWS_MESSAGE(VXColFileReader headerReader(in),
                          "failed reading 4 Byte from file: the file ends at byte 3, in its "
                          "header");
}

// A damaged count in each of the five arrays, and a name without a zero up to the
// end of the file: each fails at once with the read it would need, and nothing of
// the damaged size is ever allocated.
TEST(VXColFileReaderTest, DamagedCountsFailWithoutBigAllocations)
{
    struct Case {
        int damaged; // 0 spheres, 1 lines, 2 boxes, 3 vertices, 4 faces; -1 the name
        uint32_t count;
        const char* message;
    };
    const Case cases[] = {
        {0, 0x7FFFFFFF, "failed reading 2147483647 elements of 20 Byte from file"},
        {1, 0x7FFFFFFF, "failed reading 2147483647 elements of 24 Byte from file"},
        {2, 0x7FFFFFFF, "failed reading 2147483647 elements of 28 Byte from file"},
        {3, 0x7FFFFFFF, "failed reading 2147483647 elements of 12 Byte from file"},
        {4, 0x7FFFFFFF, "failed reading 2147483647 elements of 12 Byte from file"},
        {3, 0x00FFFFFF, "failed reading 201326580 Byte from file"},
        {0, 0xFFFFFFFF, "failed reading 4294967295 elements of 20 Byte from file"},
        {-1, 0, "failed reading 4 Byte from file"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Bytes file;
        file.u32(1);
        if (c.damaged < 0) {
            file.padTo(100, 'x');
        } else {
            SourceFileBuilder(file).name("bad");
            file.zeros(40);
            for (int array = 0; array < c.damaged; ++array)
                file.u32(0);
            file.u32(c.count).padTo(100, 0);
        }
        ASSERT_EQ(file.size(), 100u);
        const std::string message =
            std::string(c.message) + ": the file ends at byte 100, inside " +
            (c.damaged < 0 ? "the name of model 0" : "model 0 \"bad\"");
        {
            SCOPED_TRACE("memory stream");
            RsMemoryInStream in(file.bytes);
            VXColFileReader reader(in);
            ColModel model;
            AllocationWatch watch;
            EXPECT_THROWS_MESSAGE(reader.readNext(model), message);
            EXPECT_LT(watch.largest(), 1024u);
        }
        {
            SCOPED_TRACE("file stream");
            const std::string path = dir.writeFile("damaged.col", file.bytes);
            VXColFileReader reader(path.c_str());
            ColModel model;
            AllocationWatch watch;
            EXPECT_THROWS_MESSAGE(reader.readNext(model), message);
            EXPECT_LT(watch.largest(), 1024u);
        }
    }
}

// The five counted arrays of a model, without its bounds block.
Bytes sourceArrays(const SourceModel& model)
{
    Bytes body = sourceModelBody(model);
    body.bytes.erase(body.bytes.begin(), body.bytes.begin() + 40);
    return body;
}

// The array at position n + 1 must be empty (the reader passes n = 1: the boxes);
// it is refused once it has been read, and nothing after it is read.
TEST(VXColFileReaderTest, GeometryRefusesTheArrayAfterPositionN)
{
    SourceModel one;
    one.spheres = {{1, 2, 3, 4, {}}};
    one.lines = {{{1, 1, 1}, {2, 2, 2}}};
    one.boxes = {{{0, 0, 0}, {1, 1, 1}, {}}};
    one.vertices = {{5, 6, 7}};
    one.faces = {{0, 0, 0}};
    const Bytes arrays = sourceArrays(one);
    struct Case {
        uint8_t n;
        uint32_t endOfRefusedArray; // 0: nothing is refused
    };
    const Case cases[] = {
        {0, 24 + 28}, {1, 24 + 28 + 32}, {2, 24 + 28 + 32 + 16}, {3, 24 + 28 + 32 + 16 + 16},
        {4, 0}, {255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.n));
        RsMemoryInStream in(arrays.bytes);
        if (c.endOfRefusedArray != 0) {
            EXPECT_THROWS_MESSAGE(VXGeometry geometry(in, c.n, "m"),
                                  c.n == 1 ? "not suported: model \"m\" has 1 boxes; boxes of "
                                             "Vantrel files are not converted"
                                           : "not suported");
            EXPECT_EQ(in.tell(), c.endOfRefusedArray);
        } else {
            VXGeometry geometry(in, c.n);
            EXPECT_EQ(in.tell(), arrays.size());
            EXPECT_EQ(geometry.spheres.count + geometry.lines.count + geometry.boxes.count +
                          geometry.vertices.count + geometry.faces.count,
                      5u);
            EXPECT_EQ(geometry.vertices.data[0].z, 7);
        }
    }
}

// Boxes never come through the reader, but the conversion takes them: corner 0
// becomes min and corner 1 max, each by the axis rule, and then each axis is
// ordered as the bounding box's is.
TEST(VXColFileReaderTest, ConversionOrdersBoxCorners)
{
    SourceModel source;
    source.boxes = {{{0, 0, 0}, {1, 1, 1}, {1, 2, 3, 4}}, {{-1, -2, -3}, {4, 5, 6}, {}}};
    const Bytes arrays = sourceArrays(source);
    RsMemoryInStream in(arrays.bytes);
    VXGeometry geometry(in, 4);
    const VXBounds bounds{};
    ColModel model;
    convertModel(model, "boxes", bounds, geometry);
    EXPECT_STREQ(model.name.c_str(), "boxes");
    ASSERT_EQ(model.boxes.count, 2u);
    expectVertex(model.boxes.data[0].min, 0, -1, 0);
    expectVertex(model.boxes.data[0].max, 1, -0.0f, 1);
    EXPECT_EQ(model.boxes.data[0].surface.material, 1);
    EXPECT_EQ(model.boxes.data[0].surface.light, 4);
    expectVertex(model.boxes.data[1].min, -1, -6, -2);
    expectVertex(model.boxes.data[1].max, 4, 3, 5);
}

float floatOfBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Reads the one entry of a source file holding `source` into `model`, converted as
// `options` asks.
void convertSource(ColModel& model, const SourceModel& source,
                   const ConversionOptions& options = {}, ConversionCounts* counts = nullptr)
{
    const Bytes file = sourceFile({source});
    RsMemoryInStream in(file.bytes);
    VXColFileReader reader(in, options);
    EXPECT_TRUE(reader.readNext(model));
    if (counts)
        *counts = reader.counts;
}

// After the axis rule, the bounding box's corners are ordered on each axis as floats
// compare: a swap where the first is greater, and nothing else (equal values and
// zeros of either sign keep their place and bits). Bounds that hold NaN are made
// anew from the geometry (BoundsThatAreNotFiniteAreMadeFromTheGeometry).
TEST(VXColFileReaderTest, OrdersTheBoundingBoxCornersOnEachAxis)
{
    struct Case {
        const char* what;
        float source[6]; // corner 0 x, y, z, corner 1 x, y, z, in source axes
        float min[3];    // target axes
        float max[3];
    };
    const Case cases[] = {
        // Target y is -z and target z is y.
        {"maximum first on x only", {3, -1, 2, -3, 1, -2}, {-3, -2, -1}, {3, 2, 1}},
        {"a sorted source box: its y comes out the wrong way round",
         {-1, -2, -3, 1, 2, 3}, {-1, -3, -2}, {1, 3, 2}},
        {"maximum first on every axis", {1, 2, -3, -1, -2, 3}, {-1, -3, -2}, {1, 3, 2}},
        {"a flat box", {-1, 0, -1, 1, 0, 1}, {-1, -1, 0}, {1, 1, 0}},
        // Source z of -0.0 and +0.0 give target y of +0.0 and -0.0: equal as floats.
        {"+0.0 before -0.0 keeps its place", {0, 0, -0.0f, 0, 0, 0}, {0, 0.0f, 0}, {0, -0.0f, 0}},
        {"-0.0 before +0.0 keeps its place", {0, 0, 0, 0, 0, -0.0f}, {0, -0.0f, 0}, {0, 0.0f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceModel source = emptyModel("box");
        std::copy(c.source, c.source + 6, source.boundingBox);
        ColModel model;
        convertSource(model, source);
        expectVertex(model.boundingBox.min, c.min[0], c.min[1], c.min[2]);
        expectVertex(model.boundingBox.max, c.max[0], c.max[1], c.max[2]);
    }
}

// Bounds of which any value is NaN or infinite make the game's box test reject every
// probe: whatever the options, they are made from the geometry (the box exactly the
// reach of the vertices as stored, the sphere about the box's centre holding them
// all), counted, and a model without geometry gets bounds of zero. Finite bounds,
// even wrong ones, are left to --fit-bounds.
TEST(VXColFileReaderTest, BoundsThatAreNotFiniteAreMadeFromTheGeometry)
{
    const float nan = floatOfBits(0x7FC01234), infinite = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float sphere[4];
        float box[6];
        bool geometry;
        bool fitted;
    };
    const Case cases[] = {
        {"NaN in a box corner", {1, 1, 1, 5}, {nan, 0, 0, 2, 2, 2}, true, true},
        {"infinity in a box corner", {1, 1, 1, 5}, {0, 0, 0, 2, infinite, 2}, true, true},
        {"NaN centre", {1, nan, 1, 5}, {0, 0, 0, 2, 2, 2}, true, true},
        {"infinite radius", {1, 1, 1, infinite}, {0, 0, 0, 2, 2, 2}, true, true},
        {"NaN everywhere, no geometry", {nan, nan, nan, nan}, {nan, nan, nan, nan, nan, nan},
         false, true},
        {"finite but wrong bounds stay", {0, 0, 0, 0.5f}, {0, 0, 0, 0.5f, 0.5f, 0.5f}, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceModel source = emptyModel("bounds");
        std::copy(c.sphere, c.sphere + 4, source.boundingSphere);
        std::copy(c.box, c.box + 6, source.boundingBox);
        if (c.geometry) {
            // In target axes: x from -1 to 3, y from -2 to 0, z from 0.5 to 1.
            source.vertices = {{-1, 0.5f, 0}, {3, 1, 2}, {0, 0.75f, 1}};
            source.faces = {{0, 1, 2}};
        }
        ColModel model;
        ConversionCounts counts;
        convertSource(model, source, {}, &counts);
        EXPECT_EQ(counts.nonFiniteBounds, c.fitted ? 1u : 0u);
        if (!c.fitted) {
            expectVertex(model.boundingBox.max, 0.5f, -0.0f, 0.5f);
            continue;
        }
        if (!c.geometry) {
            expectVertex(model.boundingBox.min, 0, 0, 0);
            expectVertex(model.boundingBox.max, 0, 0, 0);
            expectVertex(model.boundingSphere.center, 0, 0, 0);
            EXPECT_EQ(model.boundingSphere.radius, 0);
            continue;
        }
        expectVertex(model.boundingBox.min, -1, -2, 0.5f);
        expectVertex(model.boundingBox.max, 3, 0, 1); // -0.0 stored is +0.0
        expectVertex(model.boundingSphere.center, 1, -1, 0.75f);
        for (uint32_t i = 0; i < model.vertices.count; ++i) {
            const Vertex& v = model.vertices.data[i];
            const Vertex& o = model.boundingSphere.center;
            EXPECT_LE(std::sqrt((v.x - o.x) * (v.x - o.x) + (v.y - o.y) * (v.y - o.y) +
                                (v.z - o.z) * (v.z - o.z)),
                      model.boundingSphere.radius);
        }
        EXPECT_LT(model.boundingSphere.radius, 2.3f); // about the centre, not the old one
    }
}

// The source has no surfaces for its faces: each takes the default surface, 0, and
// the run's light, day in the low four bits and night in the high four.
TEST(VXColFileReaderTest, FacesTakeTheLightOfTheRun)
{
    SourceModel source = emptyModel("lit");
    source.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    source.faces = {{0, 1, 2}, {2, 1, 0}};
    struct Case {
        const char* what;
        ConversionOptions options;
        uint8_t light;
    };
    ConversionOptions dark, dusk;
    dark.faceLight = 0;
    dusk.faceLight = 0x3A; // day 10, night 3
    const Case cases[] = {
        {"the default: day 15, night 15", ConversionOptions{}, 0xFF},
        {"dark", dark, 0},
        {"day 10, night 3", dusk, 0x3A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColModel model;
        convertSource(model, source, c.options);
        ASSERT_EQ(model.faces.count, 2u);
        for (uint32_t i = 0; i < model.faces.count; ++i) {
            const ColSurface& surface = model.faces.data[i].surface;
            EXPECT_EQ(surface.material, 0);
            EXPECT_EQ(surface.flag, 0);
            EXPECT_EQ(surface.brightness, 0);
            EXPECT_EQ(surface.light, c.light);
        }
    }
}

// San Andreas knows materials 0 to 178: a sphere of 179 or more gets 0 and keeps its
// other surface bytes; the reader counts them over its models.
TEST(VXColFileReaderTest, SphereMaterialsTheGameDoesNotKnowBecomeZero)
{
    SourceModel first = emptyModel("first");
    first.spheres = {{0, 0, 0, 1, {178, 1, 2, 3}}, {0, 0, 0, 1, {179, 4, 5, 6}},
                     {0, 0, 0, 1, {255, 7, 8, 9}}, {0, 0, 0, 1, {0, 10, 11, 12}}};
    SourceModel second = emptyModel("second");
    second.spheres = {{0, 0, 0, 1, {200, 0, 0, 0}}};
    const Bytes file = sourceFile({first, second});
    RsMemoryInStream in(file.bytes);
    VXColFileReader reader(in);
    ColModel model;
    ASSERT_TRUE(reader.readNext(model));
    const uint8_t expected[4][4] = {{178, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}, {0, 10, 11, 12}};
    ASSERT_EQ(model.spheres.count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ColSurface& surface = model.spheres.data[i].surface;
        EXPECT_EQ(surface.material, expected[i][0]);
        EXPECT_EQ(surface.flag, expected[i][1]);
        EXPECT_EQ(surface.brightness, expected[i][2]);
        EXPECT_EQ(surface.light, expected[i][3]);
    }
    EXPECT_EQ(reader.counts.unknownSphereMaterials, 2u);
    ASSERT_TRUE(reader.readNext(model));
    EXPECT_EQ(model.spheres.data[0].surface.material, 0);
    EXPECT_EQ(reader.counts.unknownSphereMaterials, 3u);
    EXPECT_EQ(reader.counts.grownBounds, 0u);
}

// Source bounds left at zero, and bounds a bit too small: with fitBounds the box
// grows to the vertices as the game reads them (1/128 m, truncated toward zero),
// the spheres and the boxes' corners, and the sphere's radius to the furthest of
// them. Without it, the bounds stay as the source has them.
TEST(VXColFileReaderTest, FitBoundsGrowsBoundsThatMissTheGeometry)
{
    SourceModel source = emptyModel("grow");
    // Target axes (x, -z, y): (3, 0, 4), (-1, -2, 0.5), (1.0039, 0, 0) packs to 1.
    source.vertices = {{3, 4, 0}, {-1, 0.5f, 2}, {1.0039f, 0, 0}};
    source.faces = {{0, 1, 2}};
    // Target centre (10, -0, 0): reaches x = 11, and 11 from the origin.
    source.spheres = {{10, 0, 0, 1, {}}};
    ConversionOptions fit;
    fit.fitBounds = true;
    ConversionCounts counts;
    ColModel grown;
    convertSource(grown, source, fit, &counts);
    expectVertex(grown.boundingBox.min, -1, -2, -1);
    expectVertex(grown.boundingBox.max, 11, 1, 4);
    expectVertex(grown.boundingSphere.center, 0, -0.0f, 0);
    EXPECT_EQ(grown.boundingSphere.radius, 11);
    EXPECT_EQ(counts.grownBounds, 1u);
    ColModelChecks checks;
    checks.check(grown);
    EXPECT_EQ(checks.finding(ColModelChecks::outsideBounds).count, 0u);

    ColModel kept;
    convertSource(kept, source, ConversionOptions{}, &counts);
    expectVertex(kept.boundingBox.min, 0, -0.0f, 0);
    expectVertex(kept.boundingBox.max, 0, -0.0f, 0);
    EXPECT_EQ(kept.boundingSphere.radius, 0);
    EXPECT_EQ(counts.grownBounds, 0u);

    // A box whose lowest x lies above a vertex only as the game reads it: the vertex
    // 1.0039 is stored as 1.0, and the box grows down to it on that side alone.
    SourceModel truncated = emptyModel("truncated");
    truncated.vertices = {{1.0039f, 1, -1}, {2, 2, -2}, {1.5f, 1.5f, -1.5f}};
    truncated.faces = {{0, 1, 2}};
    const float box[6] = {1.0039f, 1, -2, 2, 2, -1};
    const float sphere[4] = {1.5f, 1.5f, -1.5f, 2};
    std::copy(box, box + 6, truncated.boundingBox);
    std::copy(sphere, sphere + 4, truncated.boundingSphere);
    ColModel low;
    convertSource(low, truncated, fit, &counts);
    expectVertex(low.boundingBox.min, 1, 1, 1);
    expectVertex(low.boundingBox.max, 2, 2, 2);
    EXPECT_EQ(low.boundingSphere.radius, 2);
    EXPECT_EQ(counts.grownBounds, 1u);
    // The game's tests are exact: a box half a millimetre short grows too.
    SourceModel justShort = truncated;
    justShort.vertices[0].x = 1;
    justShort.boundingBox[0] = 1.0005f;
    ColModel grownByLittle;
    convertSource(grownByLittle, justShort, fit, &counts);
    expectVertex(grownByLittle.boundingBox.min, 1, 1, 1);
    EXPECT_EQ(grownByLittle.boundingBox.max.x, 2);
    EXPECT_EQ(counts.grownBounds, 1u);
}

// Bounds that hold everything keep their bytes with fitBounds.
TEST(VXColFileReaderTest, FitBoundsKeepsBoundsThatHoldTheGeometry)
{
    struct Case {
        const char* what;
        float box[6];
        float sphere[4];
        float vertexX = 2; // of the vertex furthest along x
    };
    const Case cases[] = {
        // The furthest point from the origin is the vertex (2, 3, 2), sqrt(17) = 4.1231 m.
        {"bounds on the geometry", {-1, 0, -3, 2, 2, 0.5f}, {0, 0, 0, 4.125f}},
        {"bounds with room to spare", {-5, -5, -5, 5, 5, 5}, {0.5f, 1, -1, 8}},
        // 2.004 is stored as 2.0: the game sees it on the box.
        {"a vertex beyond the box only as a float", {-1, 0, -3, 2, 2, 0.5f},
         {0, 0, 0, 4.125f}, 2.004f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceModel source = emptyModel("kept");
        source.vertices = {{-1, 0, 0.5f}, {c.vertexX, 2, -3}, {0, 1, 0}};
        source.faces = {{0, 1, 2}};
        source.spheres = {{0.5f, 0.5f, 0, 0.5f, {}}};
        std::copy(c.box, c.box + 6, source.boundingBox);
        std::copy(c.sphere, c.sphere + 4, source.boundingSphere);
        ConversionOptions fit;
        fit.fitBounds = true;
        ConversionCounts counts;
        ColModel fitted;
        convertSource(fitted, source, fit, &counts);
        ColModel plain;
        convertSource(plain, source);
        EXPECT_TRUE(sameModel(fitted, plain));
        EXPECT_EQ(counts.grownBounds, 0u);
    }
}

TEST(VXColFileReaderTest, EachEntryReplacesTheWholeModel)
{
    SourceModel first = emptyModel("first", 1);
    first.spheres = {{1, 1, 1, 1, {}}, {2, 2, 2, 2, {}}};
    first.vertices = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    first.faces = {{0, 1, 2}};
    SourceModel second = emptyModel("second", 2);
    second.vertices = {{9, 8, 7}};
    const Bytes file = Bytes(sourceFile({first, second})).fill(8, 0xEE);
    RsMemoryInStream in(file.bytes);
    VXColFileReader reader(in);

    ColModel model;
    setElements(model.faceGroups, {faceGroup({0, 0, 0}, {1, 1, 1}, 0, 3)});
    ASSERT_TRUE(reader.readNext(model));
    EXPECT_STREQ(model.name.c_str(), "first");
    EXPECT_EQ(model.spheres.count, 2u);
    EXPECT_EQ(model.faceGroups.count, 0u);

    ASSERT_TRUE(reader.readNext(model));
    EXPECT_STREQ(model.name.c_str(), "second");
    EXPECT_EQ(model.boundingSphere.radius, 2);
    EXPECT_EQ(model.spheres.count, 0u);
    EXPECT_EQ(model.faces.count, 0u);
    ASSERT_EQ(model.vertices.count, 1u);
    expectVertex(model.vertices.data[0], 9, -7, 8);

    // The eight trailing bytes are no entry.
    EXPECT_FALSE(reader.readNext(model));
    EXPECT_STREQ(model.name.c_str(), "second");
}

TEST(VXColFileReaderTest, FailedEntryLeavesTheModelAsItWas)
{
    SourceModel good = emptyModel("good", 7);
    good.vertices = {{1, 2, 3}, {4, 5, 6}};
    good.faces = {{0, 1, 0}};
    ColModel expected;
    {
        const Bytes file = sourceFile({good});
        RsMemoryInStream in(file.bytes);
        VXColFileReader reader(in);
        ASSERT_TRUE(reader.readNext(expected));
    }

    struct Case {
        const char* what;
        SourceModel bad;
        size_t failingBytes; // 0: no allocation fails
        const char* message;
    };
    SourceModel boxed = emptyModel("boxed");
    boxed.vertices = {{1, 1, 1}};
    boxed.boxes = {{{0, 0, 0}, {1, 1, 1}, {}}};
    SourceModel faces = emptyModel("faces");
    faces.vertices = {{1, 1, 1}, {2, 2, 2}};
    faces.faces = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    const Case cases[] = {
        {"an entry with boxes", boxed, 0,
         "not suported: model \"boxed\" has 1 boxes; boxes of Vantrel files are not converted"},
        // Five converted faces are the only block of 80 bytes.
        {"no memory for the converted faces", faces, 5 * sizeof(ColFace),
         "failed to alocate Array with 5 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = sourceFile({good, c.bad});
        RsMemoryInStream in(file.bytes);
        VXColFileReader reader(in);
        ColModel model;
        ASSERT_TRUE(reader.readNext(model));
        EXPECT_THROWS_MESSAGE_WHEN_FAILING(c.failingBytes, reader.readNext(model),
                              c.message);
        EXPECT_TRUE(sameModel(model, expected));
    }
}

TEST(VXColFileReaderTest, OpensTheFileAtItsPath)
{
    TempDir dir;
    SourceModel source = emptyModel("onDisk", 3);
    source.vertices = {{1, 2, 3}};
    const std::string path =
        dir.writeFile("level.col", sourceFile({source, emptyModel("next")}));
    const size_t openBefore = RsFileStream::openFiles.size();
    {
        VXColFileReader reader(path.c_str());
        EXPECT_EQ(RsFileStream::openFiles.size(), openBefore + 1);
        ColModel model;
        ASSERT_TRUE(reader.readNext(model));
        EXPECT_STREQ(model.name.c_str(), "onDisk");
        expectVertex(model.vertices.data[0], 1, -3, 2);
        ASSERT_TRUE(reader.readNext(model));
        EXPECT_STREQ(model.name.c_str(), "next");
        EXPECT_FALSE(reader.readNext(model));
    }
    EXPECT_EQ(RsFileStream::openFiles.size(), openBefore);

    const std::string missing = dir.path("missing.col");
    EXPECT_THROWS_MESSAGE(VXColFileReader reader(missing.c_str()),
                          "failed to open file " + missing + " for binary reading: " +
                              std::strerror(ENOENT));
    const std::string tiny = dir.writeFile("tiny.col", {1, 0});
    EXPECT_THROWS_MESSAGE(VXColFileReader reader(tiny.c_str()),
                          "failed reading 4 Byte from file: the file ends at byte 2, in its header");
    EXPECT_EQ(RsFileStream::openFiles.size(), openBefore);
}

} // namespace
