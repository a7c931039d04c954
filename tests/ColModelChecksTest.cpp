#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ByteChecks.h"
#include "MessageChecks.h"
#include "ModelFixtures.h"
#include "SourceFileBuilder.h"
#include "TempDir.h"
#include "TerrainGrid.h"
#include "Conversions.h"
#include "col2/GTAColFileReader.h"
#include "col2/GTACol2FileWriter.h"
#include "collision/ColModelChecks.h"
#include "collision/ColModelScan.h"
#include "collision/ElementConversion.h"
#include "collision/ColNameTable.h"
#include "serial/RsMemoryStream.h"

namespace {

// A model the game checks pass: one triangle and one sphere inside bounds from -2
// to 2 and a bounding sphere of radius 4.
void makeClean(ColModel& model, const char* name)
{
    model.name = RsString(name);
    model.boundingBox = Box{{-2, -2, -2}, {2, 2, 2}};
    model.boundingSphere = Sphere{{0, 0, 0}, 4};
    setElements<Vertex>(model.vertices, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    setElements<ColFace>(model.faces, {colFace(0, 1, 2)});
    setElements<ColObject<Sphere>>(model.spheres, {colSphere({0, 0, 1}, 0.5f)});
}

using Change = std::function<void(ColModel&)>;

struct Case {
    const char* name;
    ColModelChecks::Kind kind;    // the one kind expected, when `count` is not 0
    uint32_t count;               // models, or faces for the face kinds
    std::vector<Change> models;   // one clean model each, then changed
    bool packedVertices = true;
    float amount = 0;             // outsideBounds: the distance expected
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

const Change unchanged = [](ColModel&) {};

Change named(const char* name)
{
    return [name](ColModel& model) { model.name = RsString(name); };
}

Change withVertex(Vertex vertex)
{
    return [vertex](ColModel& model) { model.vertices.data[2] = vertex; };
}

Change withFace(ColFace face)
{
    return [face](ColModel& model) { setElements<ColFace>(model.faces, {face}); };
}

// One face in the plane x + y = 2 c (normal (1, 1, 0)), c times sqrt(2) from the
// origin, inside bounds that hold it.
// The clean model's face in groups as a file from elsewhere may hold them: `second`
// adds a second face (the first's corners the other way round).
Change withGroups(std::vector<FaceGroup> groups, bool second = false)
{
    return [groups, second](ColModel& model) {
        if (second)
            setElements<ColFace>(model.faces, {colFace(0, 1, 2), colFace(2, 1, 0)});
        model.faceGroups.release();
        model.faceGroups.allocate(uint32_t(groups.size()), groups.data());
    };
}

const FaceGroup holdingTheFace = faceGroup({0, 0, 0}, {1, 1, 0}, 0, 0);

Change faceInAPlaneAt(float c)
{
    return [c](ColModel& model) {
        setElements<Vertex>(model.vertices, {{c, c, 0}, {c + 1, c - 1, 0}, {c, c, 1}});
        model.boundingBox = Box{{-250, -250, -2}, {250, 250, 2}};
        model.boundingSphere = Sphere{{0, 0, 0}, 360};
    };
}

const Case cases[] = {
    {"NameOf21Characters", ColModelChecks::longName, 0, {named("abcdefghijklmnopqrstu")}},
    {"NameOf22Characters", ColModelChecks::longName, 1, {named("abcdefghijklmnopqrstuv")}},
    {"NameOf23Characters", ColModelChecks::longName, 1, {named("abcdefghijklmnopqrstuvw")}},
    {"DifferentNames", ColModelChecks::repeatedName, 0, {named("tree"), named("tree2")}},
    {"NameRepeatedInOtherCase", ColModelChecks::repeatedName, 2,
     {named("Tree"), named("TREE"), named("tree")}},
    {"VertexOnTheBox", ColModelChecks::outsideBounds, 0, {withVertex({2, 2, 0})}},
    {"VertexBeyondTheBox", ColModelChecks::outsideBounds, 1, {withVertex({0, 2.5f, 0})},
     true, 0.5f},
    {"VertexBeyondTheSphere", ColModelChecks::outsideBounds, 1,
     {[](ColModel& m) { m.boundingSphere.radius = 1; }}, true, 0.5f},
    // 2.01 packs to 2.0078 (257/128): a miss that packing a vertex of tight float
    // bounds gives, and too small for the game to show, is not told; 2.03 packs to
    // 2.0234 and is.
    {"VertexAStepOfFixedPointBeyondTheBox", ColModelChecks::outsideBounds, 0,
     {withVertex({0, 2.01f, 0})}},
    {"VertexTwoCentimetresBeyondTheBox", ColModelChecks::outsideBounds, 1,
     {withVertex({0, 2.03f, 0})}, true, 0.0234375f},
    {"VertexFurthestBeyondTheSphere", ColModelChecks::outsideBounds, 1,
     {[](ColModel& m) { m.boundingSphere.radius = 1, m.vertices.data[2] = {0, 1.75f, 0}; }},
     true, 0.75f},
    {"SphereReachingBeyondTheBox", ColModelChecks::outsideBounds, 1,
     {[](ColModel& m) { m.spheres.data[0].radius = 1.25f; }}, true, 0.25f},
    {"BoxCornerBeyondTheBox", ColModelChecks::outsideBounds, 1,
     {[](ColModel& m) { setElements<ColObject<Box>>(m.boxes, {colBox({0, 0, 0}, {1, 1, 3})}); }},
     true, 1},
    {"BoxCornersTheWrongWayRound", ColModelChecks::outsideBounds, 1,
     {[](ColModel& m) { std::swap(m.boundingBox.min.y, m.boundingBox.max.y); }}, true, 3},
    {"IndexBelowTheVertexCount", ColModelChecks::badFaceIndex, 0, {withFace(colFace(2, 1, 0))}},
    {"IndexOfTheVertexCount", ColModelChecks::badFaceIndex, 1, {withFace(colFace(0, 1, 3))}},
    {"TwoEqualIndices", ColModelChecks::degenerateFace, 1, {withFace(colFace(0, 1, 1))}},
    {"CornersInALine", ColModelChecks::degenerateFace, 1, {withVertex({2, 0, 0})}},
    {"CornersApartByLessThanAStepOfFixedPoint", ColModelChecks::degenerateFace, 1,
     {withVertex({0.004f, 0.004f, 0})}},
    {"CornersApartByLessThanAStepInFloats", ColModelChecks::degenerateFace, 0,
     {withVertex({0.004f, 0.004f, 0})}, false},
    {"OnlyASphere", ColModelChecks::nothingToCollide, 0,
     {[](ColModel& m) { m.faces.release(), m.vertices.release(); }}},
    {"NoSpheresBoxesOrFaces", ColModelChecks::nothingToCollide, 1,
     {[](ColModel& m) { m.faces.release(), m.spheres.release(); }}},
    // 141.4 m and 255.3 m from the origin fit the plane's 16-bit distance; 256.005 m,
    // 282.8 m and -282.8 m do not.
    {"PlaneAt141Metres", ColModelChecks::farPlane, 0, {faceInAPlaneAt(100)}},
    {"PlaneAt255Metres", ColModelChecks::farPlane, 0, {faceInAPlaneAt(180.5f)}},
    {"PlaneAt256Metres", ColModelChecks::farPlane, 1, {faceInAPlaneAt(181.03f)}},
    {"PlaneAt283Metres", ColModelChecks::farPlane, 1, {faceInAPlaneAt(200)}},
    {"PlaneAt283MetresOnTheOtherSide", ColModelChecks::farPlane, 2,
     {faceInAPlaneAt(-200), faceInAPlaneAt(-200)}},
    // Face groups of a file from elsewhere: every face in a group whose box holds it.
    {"GroupHoldingItsFace", ColModelChecks::ungroupedFace, 0, {withGroups({holdingTheFace})}},
    {"FaceInNoGroup", ColModelChecks::ungroupedFace, 1, {withGroups({holdingTheFace}, true)}},
    {"GroupBoxMissingItsFace", ColModelChecks::groupBoxMisses, 1,
     {withGroups({faceGroup({0, 0, 0}, {1, 0.5f, 0}, 0, 0)})}},
    {"GroupPastTheLastFace", ColModelChecks::groupPastFaces, 1,
     {withGroups({holdingTheFace, faceGroup({0, 0, 0}, {1, 1, 0}, 1, 1)})}},
};

class ColModelChecksTest : public ::testing::TestWithParam<Case> {};

// Each case changes clean models in one way: the kind of that way is found with
// its count and first model, and no other kind is.
TEST_P(ColModelChecksTest, FindsWhatTheGameDoesBadly)
{
    const Case& c = GetParam();
    ColModelChecks checks;
    std::string first;
    for (size_t i = 0; i < c.models.size(); ++i) {
        ColModel model;
        makeClean(model, ("model" + std::to_string(i)).c_str());
        c.models[i](model);
        checks.check(model, c.packedVertices);
    }
    for (int kind = 0; kind < ColModelChecks::kindCount; ++kind) {
        SCOPED_TRACE(kind);
        const ColModelChecks::Finding& finding = checks.finding(ColModelChecks::Kind(kind));
        EXPECT_EQ(finding.count, kind == c.kind ? c.count : 0u);
    }
    EXPECT_EQ(checks.notices().size(), c.count ? 1u : 0u);
    if (c.kind == ColModelChecks::outsideBounds) {
        EXPECT_NEAR(checks.finding(c.kind).amount, c.amount, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColModelChecksTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// The checks of one file written as the entries of several sources, put together
// with append, find what checking every model in one go finds: wherever the models
// are split, for every kind of finding (names repeated across the split among them).
// The names seen, let go once a source is done (as the batch run does), are taken
// again for the models checked or appended after.
TEST(ColModelChecksTest, AppendedChecksFindWhatOneFileFinds)
{
    std::vector<std::unique_ptr<ColModel>> models;
    for (const Case& c : cases) {
        if (!c.packedVertices)
            continue;
        for (size_t i = 0; i < c.models.size(); ++i) {
            models.push_back(std::make_unique<ColModel>());
            makeClean(*models.back(), (std::string(c.name) + std::to_string(i)).c_str());
            c.models[i](*models.back());
        }
    }
    ColModelChecks whole;
    for (const auto& model : models)
        whole.check(*model);
    ASSERT_GE(whole.notices().size(), 10u);
    for (size_t split = 0; split <= models.size(); split += 3) {
        SCOPED_TRACE(split);
        ColModelChecks first, second;
        for (size_t i = 0; i < models.size(); ++i) {
            (i < split ? first : second).check(*models[i]);
            if (i == split / 2)
                first.forgetSeenNames();
        }
        second.forgetSeenNames();
        first.append(second);
        EXPECT_EQ(first.notices(), whole.notices());
        EXPECT_EQ(first.names(), whole.names());
    }
}

TEST(ColModelChecksTest, NoticeGivesTheCountAndTheFirstModel)
{
    ColModelChecks checks;
    for (const char* name : {"clean", "Empty1", "empty2"}) {
        ColModel model;
        makeClean(model, name);
        if (name[0] != 'c')
            model.faces.release(), model.spheres.release();
        checks.check(model);
    }
    ASSERT_EQ(checks.notices().size(), 1u);
    EXPECT_EQ(checks.notices()[0], "2 models have no spheres, boxes or faces and collide with "
                                   "nothing (first: \"Empty1\")");
    const CheckNotice notice = checks.checkNotices()[0];
    EXPECT_EQ(notice.text, "2 models have no spheres, boxes or faces and collide with nothing");
    EXPECT_TRUE(notice.hasModel);
    EXPECT_EQ(notice.firstModel, "Empty1");
    EXPECT_EQ(notice.topic, "models that collide with nothing");
    EXPECT_EQ(checks.names(), (std::vector<std::string>{"clean", "Empty1", "empty2"}));
}

// A name too long for the game that is also longer than a COL entry holds is one
// notice that says both; names of 23 characters fit the entry.
TEST(ColModelChecksTest, LongNameThatIsAlsoCutIsOneNotice)
{
    ColModelChecks checks;
    for (std::string name : {std::string(23, 'a'), std::string(24, 'b'), std::string(30, 'c')}) {
        ColModel model;
        makeClean(model, name.c_str());
        checks.check(model);
    }
    EXPECT_EQ(checks.finding(ColModelChecks::longName).count, 3u);
    EXPECT_EQ(checks.finding(ColModelChecks::longName).cutNames, 2u);
    ASSERT_EQ(checks.notices().size(), 1u);
    EXPECT_EQ(checks.notices()[0],
              "3 model names have more than 21 characters and run into the model id (the game "
              "reads at most 21); 2 of them have more than 23 and were cut to their first 23 "
              "when written (first: \"" + std::string(23, 'a') + "\")");
}

TEST(ColModelChecksTest, SaysByHowMuchTheBoundsMiss)
{
    ColModelChecks checks;
    ColModel model;
    makeClean(model, "far");
    model.vertices.data[0] = Vertex{0, 0, -3.25f};
    checks.check(model);
    ASSERT_EQ(checks.notices().size(), 1u);
    EXPECT_NE(checks.notices()[0].find("1 model has vertices, spheres or boxes outside its bounds, "
                                       "by up to 1.250 m"),
              std::string::npos)
        << checks.notices()[0];
    EXPECT_EQ(checks.finding(ColModelChecks::outsideBounds).invertedBoxes, 0u);

    ColModel inverted;
    makeClean(inverted, "inverted");
    std::swap(inverted.boundingBox.min.y, inverted.boundingBox.max.y);
    checks.check(inverted);
    EXPECT_EQ(checks.notices()[0],
              "2 models have vertices, spheres or boxes outside their bounds, by up to 3.000 m "
              "(1 of them with a box whose minimum lies above its maximum); the game misses "
              "them in collision tests (first: \"far\")");
}

TEST(ColModelChecksTest, FarPlaneNoticeCountsFaces)
{
    ColModelChecks checks;
    ColModel model;
    makeClean(model, "near");
    checks.check(model);
    makeClean(model, "far");
    setElements<Vertex>(model.vertices, {{200, 200, 0}, {201, 199, 0}, {200, 200, 1}});
    setElements<ColFace>(model.faces, {colFace(0, 1, 2), colFace(2, 1, 0), colFace(0, 1, 3)});
    model.boundingBox = Box{{-2, -2, -2}, {202, 202, 2}};
    model.boundingSphere = Sphere{{0, 0, 0}, 290};
    checks.check(model);
    // The face with an index beyond the vertices is told as such, not as far.
    std::vector<std::string> notices = checks.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1],
              "2 faces lie in planes 256 m or more from their model's origin; the game's line "
              "tests miss them (first: \"far\")");
}

TEST(ColModelChecksTest, BoundsNoticeEndsWithTheRemedyGiven)
{
    ColModelChecks checks;
    checks.boundsRemedy = "a remedy";
    ColModel model;
    makeClean(model, "far");
    model.vertices.data[0] = Vertex{0, 0, -3.25f};
    checks.check(model);
    ASSERT_EQ(checks.notices().size(), 1u);
    EXPECT_EQ(checks.notices()[0],
              "1 model has vertices, spheres or boxes outside its bounds, by up to 1.250 m; the "
              "game misses them in collision tests; a remedy (first: \"far\")");
}

// The game registers a collision file whose name starts like an interior's (or is
// props or props2) as an interior slot, comparing the names as they are.
TEST(ColModelChecksTest, InteriorSlotNamesAreTold)
{
    for (const char* name : {"int_la_hall", "int_sf1", "int_veg", "int_cont2", "gen_int1",
                             "gen_int5x", "gen_intb", "savehouse", "levelmap", "stadint",
                             "props", "props2"}) {
        SCOPED_TRACE(name);
        const CheckNotice notice = ColModelChecks::interiorSlotNotice(name);
        EXPECT_EQ(notice.line(), std::string("the output name \"") + name +
                                     "\" is one the game registers as an interior's collision "
                                     "file slot: it loads its collision only inside interiors, "
                                     "never outdoors");
        EXPECT_EQ(notice.topic, "names the game loads only inside interiors");
    }
    for (const char* name : {"props3", "myprops", "Props", "int_l", "gen_int6", "harbour"})
        EXPECT_TRUE(ColModelChecks::interiorSlotNotice(name).empty()) << name;
}

// A model of more faces than the camera reads right is told; one of 32767 is not
// (its last index is 32766).
TEST(ColModelChecksTest, ModelsPastTheCamerasFaceLimitAreTold)
{
    for (uint32_t faces : {32767u, 32768u}) {
        ColModel model;
        makeClean(model, "wide");
        const ColFace face = model.faces.data[0];
        model.faces.release();
        model.faces.allocateForOverwrite(faces);
        std::fill(model.faces.data, model.faces.data + faces, face);
        ColModelChecks checks;
        checks.check(model);
        EXPECT_EQ(checks.finding(ColModelChecks::cameraFaceLimit).count, faces > 32767 ? 1u : 0u);
    }
}

// Where a car's sphere touches more than 600 faces the spot is told with where it
// is; a terrain as fine as 10 cm has such spots, one of 1 m none. Sparse and fine
// parts of a model lie apart: the fine part is found.
TEST(ColModelChecksTest, FacesTooDenseForACarAreToldWithTheSpot)
{
    const struct {
        const char* what;
        std::vector<SourceModel> sources;
        uint32_t dense;
    } terrains[] = {
        {"a terrain of 1 m", {terrainGrid("coarse", 60, 1.0f)}, 0},
        {"a terrain of 10 cm", {terrainGrid("fine", 60, 0.1f)}, 1},
        {"a coarse and a fine terrain", {terrainGrid("coarse", 60, 1.0f),
                                         terrainGrid("fine", 60, 0.1f, 100)}, 1},
    };
    for (const auto& c : terrains) {
        SCOPED_TRACE(c.what);
        ConversionOptions fitted;
        fitted.fitBounds = true; // the grids' own bounds are zero
        const std::vector<uint8_t> col2 = convertInMemory(sourceFile(c.sources), fitted);
        RsMemoryInStream in(col2);
        GTAColFileReader reader(in);
        ColModelChecks checks;
        ColModel model;
        while (reader.readNext(model))
            checks.check(model);
        const ColModelChecks::Finding& finding = checks.finding(ColModelChecks::denseFaces);
        EXPECT_EQ(finding.count, c.dense);
        if (!c.dense)
            continue;
        EXPECT_EQ(finding.firstModel, "fine");
        // In target axes the fine terrain lies from its origin to 5.9 m further on x
        // and z, at heights from 0 to 0.5 m (y from 0 down to -5.9 m there).
        const float origin = c.sources.size() == 1 ? 0 : 100;
        EXPECT_GE(finding.where.x, origin);
        EXPECT_LE(finding.where.x, origin + 5.9f);
        EXPECT_LE(finding.where.y, -origin);
        EXPECT_GE(finding.where.y, -origin - 5.9f);
        ASSERT_EQ(checks.notices().size(), 1u);
        EXPECT_NE(checks.notices()[0].find("touches more than 600 of its faces, at ("),
                  std::string::npos)
            << checks.notices()[0];
        EXPECT_NE(checks.notices()[0].find("the game gathers at most 600, so vehicles there "
                                           "may fall through (first: \"fine\")"),
                  std::string::npos)
            << checks.notices()[0];
    }
}

TEST(ColModelChecksTest, SlotNameHolds17Characters)
{
    EXPECT_TRUE(ColModelChecks::slotNameNotice("abcdefghijklmnopq").empty());
    const CheckNotice notice = ColModelChecks::slotNameNotice("abcdefghijklmnopqr");
    EXPECT_EQ(notice.line(),
              "the output name \"abcdefghijklmnopqr\" has 18 characters; the game's collision "
              "file slots hold 17, so the name is cut when the file is registered");
    EXPECT_FALSE(notice.hasModel);
}

// The vertex and face checks as they were first written, one plain pass per vertex
// and per face: the reference that the passes in use must match bit for bit.
struct ReferenceChecks {
    uint32_t outsideModels = 0, invertedBoxes = 0, badIndices = 0, degenerate = 0;
    float amount = 0;

    static float beyondBox(const Box& box, const Vertex& point, float radius)
    {
        float reach = 0;
        const float at[3] = {point.x, point.y, point.z};
        const float low[3] = {box.min.x, box.min.y, box.min.z};
        const float high[3] = {box.max.x, box.max.y, box.max.z};
        for (int axis = 0; axis < 3; ++axis)
            reach = std::max({reach, low[axis] - (at[axis] - radius), at[axis] + radius - high[axis]});
        return reach;
    }

    static float beyondSphere(const Sphere& sphere, const Vertex& point, float radius)
    {
        float dx = point.x - sphere.center.x, dy = point.y - sphere.center.y,
              dz = point.z - sphere.center.z;
        return std::max(0.0f, std::sqrt(dx * dx + dy * dy + dz * dz) + radius - sphere.radius);
    }

    void check(const ColModel& model, bool packed)
    {
        std::vector<Vertex> stored(model.vertices.data, model.vertices.data + model.vertices.count);
        if (packed)
            for (Vertex& v : stored)
                for (float* c : {&v.x, &v.y, &v.z}) {
                    bool clamped;
                    *c = packFixPoint(*c, clamped) / FixPointVector<3, 128>::scale;
                }
        float outside = 0;
        auto reach = [&](const Vertex& point, float radius) {
            outside = std::max({outside, beyondBox(model.boundingBox, point, radius),
                                beyondSphere(model.boundingSphere, point, radius)});
        };
        const Box& bounds = model.boundingBox;
        const Vertex& centre = model.boundingSphere.center;
        float boxReach = 0, furthestSquared = 0;
        for (const Vertex& p : stored) {
            boxReach = std::max({boxReach, bounds.min.x - p.x, p.x - bounds.max.x, bounds.min.y - p.y,
                                 p.y - bounds.max.y, bounds.min.z - p.z, p.z - bounds.max.z});
            float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
            furthestSquared = std::max(furthestSquared, dx * dx + dy * dy + dz * dz);
        }
        if (!stored.empty())
            outside = std::max({outside, boxReach,
                                std::sqrt(furthestSquared) - model.boundingSphere.radius});
        for (uint32_t i = 0; i < model.spheres.count; ++i)
            reach(model.spheres.data[i].center, model.spheres.data[i].radius);
        for (uint32_t i = 0; i < model.boxes.count; ++i) {
            reach(model.boxes.data[i].min, 0);
            reach(model.boxes.data[i].max, 0);
        }
        if (outside > ColModelChecks::boundsTolerance) {
            ++outsideModels;
            amount = std::max(amount, outside);
            const Box& box = model.boundingBox;
            if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z)
                ++invertedBoxes;
        }
        const uint32_t n = uint32_t(stored.size());
        for (uint32_t i = 0; i < model.faces.count; ++i) {
            const ColFace& face = model.faces.data[i];
            if (face.a >= n || face.b >= n || face.c >= n) {
                ++badIndices;
                continue;
            }
            if (face.a == face.b || face.b == face.c || face.a == face.c) {
                ++degenerate;
                continue;
            }
            const Vertex &a = stored[face.a], &b = stored[face.b], &c = stored[face.c];
            float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            if (nx == 0 && ny == 0 && nz == 0)
                ++degenerate;
        }
    }
};

// Random models of every kind of value a source may hold: components on the fixed-
// point grid and between its steps (so that corners meet, lie in a line or nearly),
// beyond the packed range, NaN, infinities; bounds of any value, the wrong way
// round; indices equal, at the vertex count and far beyond it.
class RandomModels {
public:
    explicit RandomModels(uint32_t seed) : random(seed) {}

    // `wild`: NaN, infinities and values far beyond the packed range among them.
    float component(bool wild = true)
    {
        const float infinity = std::numeric_limits<float>::infinity();
        switch (wild ? pick(20) : 3 + pick(17)) {
        case 0: case 10: return std::numeric_limits<float>::quiet_NaN();
        case 1: case 11: return pick(2) ? infinity : -infinity;
        case 2: return float(between(-1e6, 1e6)); // beyond -256..256
        case 3: return float(between(-256.01, 256.01)); // the edges of the range
        case 4: return float(between(-1, 1)) * 1e-3f; // within a step of 0
        case 5: case 6: case 7: case 8: return float(between(-250, 250));
        default: return float(int(pick(17)) - 8) / 128; // on a small grid: corners meet
        }
    }

    Vertex point(bool wild) { return Vertex{component(wild), component(wild), component(wild)}; }

    // A point from a few values only, so that faces often lie in a line or fold flat.
    Vertex gridPoint(bool wild)
    {
        auto c = [&] { return pick(8) == 0 ? component(wild) : float(int(pick(5)) - 2) * 0.5f; };
        return Vertex{c(), c(), c()};
    }

    Vertex nearPoint(double extent)
    {
        return Vertex{float(between(-extent, extent)), float(between(-extent, extent)),
                      float(between(-extent, extent))};
    }

    Vertex boundPoint(bool wild) { return pick(6) == 0 ? point(wild) : nearPoint(8); }

    // A third of the models have wild values, the others only values within reach.
    void fill(ColModel& model)
    {
        const bool wild = pick(3) == 0;
        model.boundingBox = Box{boundPoint(wild), boundPoint(wild)};
        model.boundingSphere =
            Sphere{boundPoint(wild), pick(8) == 0 ? component(wild) : float(between(0, 14))};
        std::vector<Vertex> vertices(pick(4) == 0 ? pick(4) : pick(70));
        const bool grid = pick(2) == 0;
        for (Vertex& v : vertices)
            v = grid ? gridPoint(wild) : pick(2) ? nearPoint(9) : point(wild);
        std::vector<ColFace> faces(pick(90));
        const uint32_t n = uint32_t(vertices.size());
        for (ColFace& f : faces) {
            uint32_t* corners[3] = {&f.a, &f.b, &f.c};
            for (uint32_t* corner : corners) {
                switch (pick(40)) {
                case 0: *corner = n; break;
                case 1: *corner = 0xFFFFFFFFu; break;
                case 2: *corner = n + pick(1000); break;
                default: *corner = n ? pick(n) : 0;
                }
            }
            if (pick(10) == 0)
                f.c = f.a;
        }
        std::vector<ColObject<Sphere>> spheres(pick(3));
        for (auto& sphere : spheres)
            sphere = colSphere(boundPoint(wild), pick(8) == 0 ? component(wild) : float(between(0, 3)));
        std::vector<ColObject<Box>> boxes(pick(2));
        for (auto& box : boxes)
            box = colBox(boundPoint(wild), boundPoint(wild));
        set(model.vertices, vertices);
        set(model.faces, faces);
        set(model.spheres, spheres);
        set(model.boxes, boxes);
    }

    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); }

private:
    double between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }

    template <typename Container, typename Element>
    static void set(Container& container, const std::vector<Element>& elements)
    {
        container.release();
        if (!elements.empty())
            container.allocate(uint32_t(elements.size()), elements.data());
    }

    std::mt19937 random;
};

void expectSameAsReference(const ColModelChecks& checks, const ReferenceChecks& reference)
{
    const auto& outside = checks.finding(ColModelChecks::outsideBounds);
    EXPECT_EQ(outside.count, reference.outsideModels);
    EXPECT_EQ(std::memcmp(&outside.amount, &reference.amount, sizeof(float)), 0)
        << outside.amount << " instead of " << reference.amount;
    EXPECT_EQ(outside.invertedBoxes, reference.invertedBoxes);
    EXPECT_EQ(checks.finding(ColModelChecks::badFaceIndex).count, reference.badIndices);
    EXPECT_EQ(checks.finding(ColModelChecks::degenerateFace).count, reference.degenerate);
}

// Many random files of random models: every count, first model and amount is the
// reference's, for vertices packed to fixed point and for vertices kept as floats,
// model by model (where the amount is the model's own distance) and file by file.
TEST(ColModelChecksTest, FindsWhatThePlainPassesFind)
{
    RandomModels models(20261224);
    for (int file = 0; file < 1000; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        const bool packed = file % 2 == 0;
        ColModelChecks checks;
        ReferenceChecks reference;
        std::string firstOutside, firstBad, firstDegenerate;
        for (int m = 0; m < 30; ++m) {
            ColModel model;
            model.name = RsString(("m" + std::to_string(m)).c_str());
            models.fill(model);
            ReferenceChecks before = reference;
            reference.check(model, packed);
            if (!before.outsideModels && reference.outsideModels)
                firstOutside = model.name.c_str();
            if (!before.badIndices && reference.badIndices)
                firstBad = model.name.c_str();
            if (!before.degenerate && reference.degenerate)
                firstDegenerate = model.name.c_str();
            checks.check(model, packed);
            ColModelChecks alone;
            alone.check(model, packed);
            ReferenceChecks aloneReference;
            aloneReference.check(model, packed);
            SCOPED_TRACE("model " + std::to_string(m));
            expectSameAsReference(alone, aloneReference);
        }
        expectSameAsReference(checks, reference);
        EXPECT_EQ(checks.finding(ColModelChecks::outsideBounds).firstModel, firstOutside);
        EXPECT_EQ(checks.finding(ColModelChecks::badFaceIndex).firstModel, firstBad);
        EXPECT_EQ(checks.finding(ColModelChecks::degenerateFace).firstModel, firstDegenerate);
    }
}

void expectSameFindings(const ColModelChecks& a, const ColModelChecks& b)
{
    for (int kind = 0; kind < ColModelChecks::kindCount; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const auto& x = a.finding(ColModelChecks::Kind(kind));
        const auto& y = b.finding(ColModelChecks::Kind(kind));
        EXPECT_EQ(x.count, y.count);
        EXPECT_EQ(x.firstModel, y.firstModel);
        EXPECT_EQ(std::memcmp(&x.amount, &y.amount, sizeof(float)), 0) << x.amount << " and " << y.amount;
        EXPECT_EQ(x.invertedBoxes, y.invertedBoxes);
        EXPECT_EQ(x.cutNames, y.cutNames);
    }
}

// The batch run checks each model from what the COL2 writer stored of it: every
// finding is the one of checking the model itself, and the reference's. Models the
// writer refuses (an index above 65535) are never checked.
TEST(ColModelChecksTest, FindsTheSameFromTheStoredEntry)
{
    RandomModels models(20261225);
    int refused = 0, farPlanes = 0;
    for (int file = 0; file < 500; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        RsMemoryOutStream out;
        GTACol2FileWriter writer(out);
        ColModelChecks fromModel, fromStored;
        ReferenceChecks reference;
        for (int m = 0; m < 30; ++m) {
            ColModel model;
            model.name = RsString(("m" + std::to_string(m % 20)).c_str());
            models.fill(model);
            try {
                writer.writeModel(model);
            } catch (const RsString&) {
                ++refused;
                continue;
            }
            fromModel.check(model);
            fromStored.check(model, writer.stored());
            reference.check(model, true);
        }
        expectSameFindings(fromModel, fromStored);
        expectSameAsReference(fromStored, reference);
        farPlanes += fromStored.finding(ColModelChecks::farPlane).count != 0;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(farPlanes, 0);
}

// The passes over stored vertices and faces give the reach and the counts of the
// passes over the packed floats, for arrays of every length around a step, and for
// a model with more vertices than a 16-bit index reaches (no index is bad there).
TEST(ColModelScanTest, StoredPassesAgreeWithThePackedOnes)
{
    using Stored = FixPointVector<3, 128>;
    using MeasurePass = ColModelScan::Reach (*)(const Stored*, uint32_t, const Vertex&);
    using FacePass = ColModelScan::FaceCounts (*)(const ColFaceData*, uint32_t, const Stored*, uint32_t);
    std::vector<std::pair<MeasurePass, FacePass>> passes = {
        {ColModelScan::measureStoredScalar, ColModelScan::countStoredFacesScalar},
        {ColModelScan::measureStored, ColModelScan::countStoredFaces},
#ifdef WEXTIL_SCAN_SSE2
        {ColModelScan::measureStoredSse2, ColModelScan::countStoredFacesSse2},
#endif
    };
#ifdef WEXTIL_SCAN_AVX2
    if (ColModelScan::processorHasAvx2())
        passes.push_back({ColModelScan::measureStored, ColModelScan::countStoredFacesAvx2});
#endif
    RandomModels models(9);
    for (int round = 0; round < 2001; ++round) {
        SCOPED_TRACE(round);
        ColModel model;
        models.fill(model);
        if (round == 2000) {
            // 65,537 vertices, faces on the last ones and one at index 65535.
            std::vector<Vertex> many(65537, Vertex{1, 2, 3});
            many[65535] = Vertex{4, 0, 0};
            many[65534] = Vertex{0, 5, 0};
            model.vertices.release();
            model.vertices.allocate(uint32_t(many.size()), many.data());
            setElements<ColFace>(model.faces, {colFace(65535, 65534, 0), colFace(65535, 65535, 1),
                                               colFace(0, 1, 2)});
        }
        const uint32_t n = model.vertices.count;
        // Indices above 65535 do not reach a stored entry.
        for (uint32_t i = 0; i < model.faces.count; ++i)
            for (uint32_t* index : {&model.faces.data[i].a, &model.faces.data[i].b, &model.faces.data[i].c})
                *index &= 0xFFFF;
        const Vertex centre = model.boundingSphere.center;
        std::vector<float> plain(3 * n + ColModelScan::storedPadding);
        const ColModelScan::Reach expected =
            ColModelScan::packVerticesScalar(plain.data(), model.vertices.data, n, centre);
        std::vector<Stored> stored(n + 1, Stored{7, 7, 7});
        packFixPoints(stored.data(), model.vertices.data, n);
        stored[n] = Stored{0, 0, 0};
        std::vector<ColFaceData> faces(model.faces.count + 1);
        packFaces(faces.data(), model.faces.data, model.faces.count);
        ColModelScan::FaceCounts counts =
            n ? ColModelScan::countFacesScalar(model.faces.data, model.faces.count, plain.data(), n)
              : ColModelScan::FaceCounts{model.faces.count, 0};
        if (round == 2000) {
            EXPECT_EQ(counts.badIndices, 0u);
            EXPECT_EQ(counts.degenerate, 2u);
        }
        for (size_t k = 0; k < passes.size(); ++k) {
            SCOPED_TRACE("pass " + std::to_string(k));
            ColModelScan::Reach reach = passes[k].first(stored.data(), n, centre);
            EXPECT_EQ(std::memcmp(&reach, &expected, sizeof reach), 0);
            ColModelScan::FaceCounts c = passes[k].second(faces.data(), model.faces.count, stored.data(), n);
            EXPECT_EQ(c.badIndices, counts.badIndices);
            EXPECT_EQ(c.degenerate, counts.degenerate);
        }
    }
}

#ifdef WEXTIL_SCAN_SSE2
using PackPass = ColModelScan::Reach (*)(float*, const Vertex*, uint32_t, const Vertex&);
using FacePass = ColModelScan::FaceCounts (*)(const ColFace*, uint32_t, const float*, uint32_t);

// A vector pass and the plain one agree on every vertex stored, every reach and
// every count, for arrays of every length around the vertices and faces a step takes.
void expectSameAsPlain(PackPass pack, FacePass faces)
{
    RandomModels models(7);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        ColModel model;
        models.fill(model);
        const uint32_t n = model.vertices.count;
        const Vertex centre = model.boundingSphere.center;
        std::vector<float> plain(3 * n + ColModelScan::storedPadding, 1),
            vector(3 * n + ColModelScan::storedPadding, 2);
        ColModelScan::Reach a = ColModelScan::packVerticesScalar(plain.data(), model.vertices.data, n, centre);
        ColModelScan::Reach b = pack(vector.data(), model.vertices.data, n, centre);
        EXPECT_EQ(std::memcmp(plain.data(), vector.data(), plain.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        if (n == 0)
            continue;
        ColModelScan::FaceCounts p = ColModelScan::countFacesScalar(model.faces.data, model.faces.count, plain.data(), n);
        ColModelScan::FaceCounts v = faces(model.faces.data, model.faces.count, vector.data(), n);
        EXPECT_EQ(p.badIndices, v.badIndices);
        EXPECT_EQ(p.degenerate, v.degenerate);
    }
}
#endif

TEST(ColModelScanTest, Sse2AndPlainPassesAgree)
{
#ifdef WEXTIL_SCAN_SSE2
    expectSameAsPlain(ColModelScan::packVerticesSse2, ColModelScan::countPackedFacesSse2);
#else
    GTEST_SKIP() << "no SSE2 passes in this build";
#endif
}

TEST(ColModelScanTest, Avx2AndPlainPassesAgree)
{
#ifdef WEXTIL_SCAN_AVX2
    if (!ColModelScan::processorHasAvx2())
        GTEST_SKIP() << "the processor has no AVX2";
    expectSameAsPlain(ColModelScan::packVerticesAvx2, ColModelScan::countPackedFacesAvx2);
#else
    GTEST_SKIP() << "no AVX2 passes in this build";
#endif
}

// The last file entered holds a name; a file written again takes its own place.
TEST(ColNameTableTest, NamesTheEarlierFileOfARepeatedName)
{
    ColNameTable table;
    EXPECT_EQ(table.enter("a.col", {"Tree", "rock", "rock", "stone"}).count, 0u);
    ColNameTable::Repeat repeat = table.enter("b.col", {"bush", "ROCK", "tree"});
    EXPECT_EQ(repeat.count, 2u);
    EXPECT_EQ(repeat.firstModel, "ROCK");
    EXPECT_EQ(repeat.otherFile, "a.col");
    EXPECT_EQ(ColNameTable::notice(repeat).line(),
              "2 model names are also in a.col, ignoring letter case; the game keeps only the "
              "entry loaded last (first: \"ROCK\")");
    // b.col now holds tree: a later file repeating it names b.col.
    EXPECT_EQ(table.enter("c.col", {"tree"}).otherFile, "b.col");
    // a.col written again without stone: stone is in no file now; bush is in b.col.
    EXPECT_EQ(table.enter("a.col", {"bush"}).otherFile, "b.col");
    EXPECT_EQ(table.enter("d.col", {"stone"}).count, 0u);
    EXPECT_TRUE(ColNameTable::notice(ColNameTable::Repeat{}).empty());
}

// Many names over many files, as a large run enters them: every repeat is found
// with the file that held the name last, also after a file is written again; the
// same in a table that grows and in one sized for every name at once (of a size
// that is no power of two, filled to its limit).
TEST(ColNameTableTest, KeepsEveryNameOfALargeRun)
{
    for (bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "reserved" : "growing");
        ColNameTable table;
        if (reserved)
            table.reserve(400 * 50 + 7, 405, 405 * 10);
        for (int file = 0; file < 400; ++file) {
            std::vector<std::string> names;
            for (int model = 0; model < 50; ++model)
                names.push_back("f" + std::to_string(file) + "_m" + std::to_string(model));
            ASSERT_EQ(table.enter("out" + std::to_string(file) + ".col", names).count, 0u);
        }
        ColNameTable::Repeat repeat = table.enter("late.col", {"F7_M3", "f399_m49", "new"});
        EXPECT_EQ(repeat.count, 2u);
        EXPECT_EQ(repeat.otherFile, "out7.col");
        // out7.col written again without its names: they are in no file but late.col now.
        EXPECT_EQ(table.enter("out7.col", {"other"}).count, 0u);
        EXPECT_EQ(table.enter("later.col", {"f7_m4"}).count, 0u);
        EXPECT_EQ(table.enter("last.col", {"f7_m3", "f8_m0"}).count, 2u);
        EXPECT_EQ(table.enter("again.col", {"f7_m3"}).otherFile, "last.col");
    }
}

// Outputs written again and again, as a tree with several sources per folder gives
// them, across the table's growth: every repeat is the one a plain table of the
// names each file holds now finds, with the same first model and earlier file.
TEST(ColNameTableTest, FilesWrittenAgainGiveTheRepeatsOfTheirLastVersionOnly)
{
    ColNameTable table;
    std::map<std::string, std::vector<std::string>> held; // file -> its names, lower case
    std::map<std::string, std::string> ownerOf;           // name -> the file entered last
    uint32_t state = 12345;
    auto next = [&](uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    size_t repeats = 0;
    for (int step = 0; step < 3000; ++step) {
        const std::string file = "o" + std::to_string(next(300)) + ".col";
        std::vector<std::string> names;
        for (uint32_t n = next(6); n > 0; --n)
            names.push_back((next(2) ? "N" : "n") + std::to_string(next(900)));
        // The plain table: the file's earlier names go, then its new ones are entered.
        for (const std::string& name : held[file]) {
            auto owner = ownerOf.find(name);
            if (owner != ownerOf.end() && owner->second == file)
                ownerOf.erase(owner);
        }
        ColNameTable::Repeat expected;
        for (const std::string& name : names) {
            std::string lower = ColModelChecks::lowerCase(name);
            auto owner = ownerOf.find(lower);
            if (owner != ownerOf.end() && owner->second != file && expected.count++ == 0) {
                expected.firstModel = name;
                expected.otherFile = owner->second;
            }
            ownerOf[lower] = file;
        }
        held[file].clear();
        for (const std::string& name : names)
            held[file].push_back(ColModelChecks::lowerCase(name));

        ColNameTable::Repeat repeat = table.enter(file, names);
        ASSERT_EQ(repeat.count, expected.count) << "step " << step;
        ASSERT_EQ(repeat.firstModel, expected.firstModel) << "step " << step;
        ASSERT_EQ(repeat.otherFile, expected.otherFile) << "step " << step;
        repeats += repeat.count;
    }
    // The sequence meets repeats often enough to mean something.
    EXPECT_GT(repeats, 1000u);
}

} // namespace
