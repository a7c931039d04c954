#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Bytes.h"
#include "collision/ElementConversion.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float qnan = std::nanf("");

std::string describe(float x, float y, float z)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
}

// Compared bit for bit, so that the sign of a zero and NaN payloads count.
void expectBits(const Vertex& actual, float x, float y, float z)
{
    EXPECT_EQ(bitsOf(actual.x), bitsOf(x)) << "x";
    EXPECT_EQ(bitsOf(actual.y), bitsOf(y)) << "y";
    EXPECT_EQ(bitsOf(actual.z), bitsOf(z)) << "z";
}

// (x, y, z) becomes (x, -z, y); the negation flips only the sign bit.
TEST(ElementConversionTest, AxisRuleMapsXYZToXMinusZY)
{
    struct Case {
        VXVertex source;
        Vertex target;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, -3, 2}},
        {{5, 7, 0.0f}, {5, -0.0f, 7}},
        {{5, 7, -0.0f}, {5, 0.0f, 7}},
        {{-1, -2, -3}, {-1, 3, -2}},
        {{inf, -inf, inf}, {inf, -inf, -inf}},
        {{0, 0, qnan}, {0, -qnan, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.source.x, c.source.y, c.source.z));
        expectBits(convertVertex(c.source), c.target.x, c.target.y, c.target.z);
    }
}

TEST(ElementConversionTest, ConvertVerticesConvertsEachElementInPlaceOfIndex)
{
    const VXVertex source[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Vertex target[4];
    target[3] = Vertex{42, 42, 42};
    convertVertices(target, source, 3);
    expectBits(target[0], 1, -3, 2);
    expectBits(target[1], 4, -6, 5);
    expectBits(target[2], 7, -9, 8);
    expectBits(target[3], 42, 42, 42);

    Vertex untouched{11, 12, 13};
    convertVertices(&untouched, source, 0);
    expectBits(untouched, 11, 12, 13);
}

// The block read from the source becomes the model's vertex block: each point turns
// by the axis rule where it lies, the sign of a zero included.
TEST(ElementConversionTest, ConvertsVerticesWhereTheyLie)
{
    VXVertex points[3] = {{1, 2, 3}, {5, 7, 0}, {-4, qnan, inf}};
    convertVerticesInPlace(points, 3);
    Vertex converted[3];
    std::memcpy(converted, points, sizeof converted);
    expectBits(converted[0], 1, -3, 2);
    expectBits(converted[1], 5, -0.0f, 7);
    expectBits(converted[2], -4, -inf, qnan);
    convertVerticesInPlace(nullptr, 0); // an empty array has no block
}

TEST(ElementConversionTest, SphereCentreFollowsTheAxisRuleAndRadiusIsKept)
{
    const float radii[] = {4, -2.5f, 0, qnan};
    for (float radius : radii) {
        SCOPED_TRACE(radius);
        Sphere target = convertSphere(VXSphere{{1, 2, 3}, radius});
        expectBits(target.center, 1, -3, 2);
        EXPECT_EQ(bitsOf(target.radius), bitsOf(radius));
    }
}

TEST(ElementConversionTest, PackFacesKeepsLowIndexBitsMaterialAndLight)
{
    ColFace source[2];
    source[0] = ColFace{65536, 65537, 3, {9, 1, 200, 7}};
    source[1] = ColFace{0xFFFF, 0x12345678, 0, {0xFF, 0xFF, 0xFF, 0}};
    ColFaceData target[2];
    packFaces(target, source, 2);
    EXPECT_EQ(target[0].a, 0);
    EXPECT_EQ(target[0].b, 1);
    EXPECT_EQ(target[0].c, 3);
    EXPECT_EQ(target[0].material, 9);
    EXPECT_EQ(target[0].light, 7);
    EXPECT_EQ(target[1].a, 0xFFFF);
    EXPECT_EQ(target[1].b, 0x5678);
    EXPECT_EQ(target[1].c, 0);
    EXPECT_EQ(target[1].material, 0xFF);
    EXPECT_EQ(target[1].light, 0);
}

// Every face of runs of every length up to 9 keeps its indices and takes the surface;
// nothing past the last is written.
TEST(ElementConversionTest, ConvertFacesGivesEachFaceTheSurface)
{
    std::mt19937 random(7);
    const ColSurface surface{3, 0, 0, 0xF5};
    for (uint32_t n = 0; n <= 9; ++n) {
        SCOPED_TRACE(n);
        std::vector<Face<uint32_t>> source(n);
        for (Face<uint32_t>& face : source)
            face = {uint32_t(random()), uint32_t(random()), uint32_t(random())};
        std::vector<ColFace> target(n + 1, ColFace{1, 2, 3, {4, 5, 6, 7}});
        convertFaces(target.data(), source.data(), n, surface);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(target[i].a, source[i].a) << i;
            EXPECT_EQ(target[i].b, source[i].b) << i;
            EXPECT_EQ(target[i].c, source[i].c) << i;
            EXPECT_EQ(std::memcmp(&target[i].surface, &surface, sizeof surface), 0) << i;
        }
        EXPECT_EQ(target[n].a, 1u);
        EXPECT_EQ(target[n].surface.light, 7);
    }
}

// The vector steps of four faces and the faces after them against the rule, face by
// face, over runs of every length up to 41 with indices and surfaces of any bits.
TEST(ElementConversionTest, PackFacesGivesTheRuleForAnyRunOfFaces)
{
    std::mt19937 random(19);
    for (uint32_t n = 0; n <= 41; ++n) {
        SCOPED_TRACE(n);
        std::vector<ColFace> source(n);
        for (ColFace& face : source) {
            // Mostly indices a COL2 entry holds, now and then one that it does not.
            const uint32_t wide = random() % 8 == 0 ? 0xFFFFFFFFu : 0xFFFFu;
            face = ColFace{uint32_t(random()) & wide, uint32_t(random()) & wide,
                           uint32_t(random()) & wide,
                           {uint8_t(random()), uint8_t(random()), uint8_t(random()),
                            uint8_t(random())}};
        }
        std::vector<ColFaceData> target(n + 1, ColFaceData{1, 2, 3, 4, 5});
        const uint32_t indices = packFaces(target.data(), source.data(), n);
        uint32_t expected = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const ColFace& face = source[i];
            expected |= face.a | face.b | face.c;
            EXPECT_EQ(target[i].a, face.a & 0xFFFF) << i;
            EXPECT_EQ(target[i].b, face.b & 0xFFFF) << i;
            EXPECT_EQ(target[i].c, face.c & 0xFFFF) << i;
            EXPECT_EQ(target[i].material, face.surface.material) << i;
            EXPECT_EQ(target[i].light, face.surface.light) << i;
        }
        EXPECT_EQ(indices, expected);
        // Nothing past the last face is written.
        EXPECT_EQ(target[n].a, 1);
        EXPECT_EQ(target[n].light, 5);
    }
}

// One component: times 128, truncated toward zero; outside the int16 range or NaN
// stores -32768 and says it was clamped.
TEST(ElementConversionTest, FixedPointTruncatesTowardZeroAndClampsOutOfRange)
{
    struct Case {
        float component;
        int16_t stored;
        bool clamped;
    };
    const Case cases[] = {
        {1.0f, 128, false},
        {0.999f, 127, false},
        {-0.999f, -127, false},
        {-1.5f, -192, false},
        {-0.5f, -64, false},
        {0.3f, 38, false},
        {-0.3f, -38, false},
        {0.0f, 0, false},
        {-0.0f, 0, false},
        {0.0078125f, 1, false},
        {0.0078124f, 0, false},
        {255.9921875f, 32767, false},
        {255.995f, 32767, false},
        {-256.0f, -32768, false},
        {256.0f, -32768, true},
        {-256.0078125f, -32768, true},
        {300.0f, -32768, true},
        {-1e30f, -32768, true},
        {inf, -32768, true},
        {-inf, -32768, true},
        {qnan, -32768, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        bool clamped = !c.clamped;
        EXPECT_EQ(packFixPoint(c.component, clamped), c.stored);
        EXPECT_EQ(clamped, c.clamped);
    }
}

TEST(ElementConversionTest, FixedPointVertexCountsClampedComponents)
{
    struct Case {
        Vertex source;
        int16_t x, y, z;
        unsigned clamped;
    };
    const Case cases[] = {
        {{1.0f, -0.5f, 0.3f}, 128, -64, 38, 0},
        {{300.0f, 1.0f, qnan}, -32768, 128, -32768, 2},
        {{-300.0f, 256.0f, inf}, -32768, -32768, -32768, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.source.x, c.source.y, c.source.z));
        FixPointVector<3, 128> target;
        EXPECT_EQ(packFixPoint(target, c.source), c.clamped);
        EXPECT_EQ(target.x, c.x);
        EXPECT_EQ(target.y, c.y);
        EXPECT_EQ(target.z, c.z);
    }
}

} // namespace
