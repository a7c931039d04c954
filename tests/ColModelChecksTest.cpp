#include <functional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ByteChecks.h"
#include "MessageChecks.h"
#include "ModelFixtures.h"
#include "SourceFileBuilder.h"
#include "TempDir.h"
#include "collision/ColModelChecks.h"
#include "collision/ColNameTable.h"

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
    EXPECT_EQ(checks.notices()[0],
              "2 models have no spheres, boxes or faces and collide with nothing (first: Empty1)");
    EXPECT_EQ(checks.names(), (std::vector<std::string>{"clean", "Empty1", "empty2"}));
}

TEST(ColModelChecksTest, SaysByHowMuchTheBoundsMiss)
{
    ColModelChecks checks;
    ColModel model;
    makeClean(model, "far");
    model.vertices.data[0] = Vertex{0, 0, -3.25f};
    checks.check(model);
    ASSERT_EQ(checks.notices().size(), 1u);
    EXPECT_NE(checks.notices()[0].find("outside their bounds, by up to 1.250 m"), std::string::npos)
        << checks.notices()[0];
    EXPECT_EQ(checks.finding(ColModelChecks::outsideBounds).invertedBoxes, 0u);

    ColModel inverted;
    makeClean(inverted, "inverted");
    std::swap(inverted.boundingBox.min.y, inverted.boundingBox.max.y);
    checks.check(inverted);
    EXPECT_EQ(checks.notices()[0],
              "2 models have vertices, spheres or boxes outside their bounds, by up to 3.000 m "
              "(1 of them with a box whose minimum lies above its maximum); the game misses "
              "them in collision tests (first: far)");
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
              "2 faces lie in planes 256 m or more from the model's origin; the game's line "
              "tests miss them (first in: far)");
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
              "1 models have vertices, spheres or boxes outside their bounds, by up to 1.250 m; "
              "the game misses them in collision tests; a remedy (first: far)");
}

TEST(ColModelChecksTest, SlotNameHolds17Characters)
{
    EXPECT_EQ(ColModelChecks::slotNameNotice("abcdefghijklmnopq"), "");
    EXPECT_EQ(ColModelChecks::slotNameNotice("abcdefghijklmnopqr"),
              "the output name abcdefghijklmnopqr has 18 characters; the game's collision file "
              "slots hold 17, so the name is cut when the file is registered");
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
    EXPECT_EQ(ColNameTable::notice(repeat),
              "2 model names are also in a.col, ignoring letter case; the game keeps only the "
              "entry loaded last (first: ROCK)");
    // b.col now holds tree: a later file repeating it names b.col.
    EXPECT_EQ(table.enter("c.col", {"tree"}).otherFile, "b.col");
    // a.col written again without stone: stone is in no file now; bush is in b.col.
    EXPECT_EQ(table.enter("a.col", {"bush"}).otherFile, "b.col");
    EXPECT_EQ(table.enter("d.col", {"stone"}).count, 0u);
    EXPECT_EQ(ColNameTable::notice(ColNameTable::Repeat{}), "");
}

// Many names over many files, as a large run enters them: every repeat is found
// with the file that held the name last, also after a file is written again.
TEST(ColNameTableTest, KeepsEveryNameOfALargeRun)
{
    ColNameTable table;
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

} // namespace
