/*
 * Checks that a ColModel starts empty, copies deeply, keeps its blocks on self-assignment, swaps
 * without allocating and can be destroyed after a copy fails for lack of memory. Where a test
 * needs an expected value that the operation cannot touch, it builds a second model with the same
 * fillModel arguments or copies one beforehand, then compares with sameModel. Comparing block
 * addresses as well tells a copied block from one that was shared, kept or handed over.
 */
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "AllocationCounters.h"
#include "Bytes.h"
#include "MessageChecks.h"
#include "ModelFixtures.h"
#include "collision/ColModel.h"

namespace {

// A model with something in every member.
void fillModel(ColModel& model, const char* name, float base, uint32_t vertexCount)
{
    model.name = RsString(name);
    // With base 10 the box holds 10 to 15 and the sphere 16 to 19, so a mixed-up member changes
    // the comparison.
    model.boundingBox = Box{{base, base + 1, base + 2}, {base + 3, base + 4, base + 5}};
    model.boundingSphere = Sphere{{base + 6, base + 7, base + 8}, base + 9};
    setElements(model.spheres, {colSphere({base, 0, 0}, 1, {1, 2, 3, 4})});
    setElements(model.boxes, {colBox({base, 1, 1}, {2, 2, 2}, {5, 6, 7, 8}),
                              colBox({base, 3, 3}, {4, 4, 4})});
    setElements(model.faces, {colFace(0, 1, 2, {9, 0, 0, 1})});
    model.vertices.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        model.vertices.data[i] = Vertex{base + float(i), 0, 0};
    setElements(model.faceGroups, {faceGroup({base, 0, 0}, {1, 1, 1}, 0, 0)});
    setElements(model.lines, {Line{{base, 1, 2}, {3, 4, 5}}});
}

TEST(ColModelTest, StartsWithoutNameBoundsOrElements)
{
    // On the heap, whose new blocks the test program fills with 0xA5.
    auto model = std::make_unique<ColModel>();
    EXPECT_TRUE(model->name.empty());
    // Walks min and max as six consecutive floats; comparing bits means that even a negative zero
    // fails.
    const float* bounds = &model->boundingBox.min.x;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bitsOf(bounds[i]), 0u) << "box value " << i;
    const float* sphere = &model->boundingSphere.center.x;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bitsOf(sphere[i]), 0u) << "sphere value " << i;
    EXPECT_EQ(model->spheres.count + model->boxes.count + model->faces.count +
                  model->vertices.count + model->faceGroups.count + model->lines.count,
              0u);
    EXPECT_EQ(model->vertices.data, nullptr);
}

TEST(ColModelTest, AssignmentReplacesEveryMemberWithItsOwnCopy)
{
    auto source = std::make_unique<ColModel>();
    fillModel(*source, "level01", 10, 3);
    auto expected = std::make_unique<ColModel>();
    fillModel(*expected, "level01", 10, 3);

    ColModel target;
    // The longer name and 9 vertices against 3 make the assignment shrink members, not just
    // overwrite them.
    fillModel(target, "an older and longer name", 500, 9);
    target = *source;
    EXPECT_TRUE(sameModel(target, *expected));
    EXPECT_NE(target.name.c_str(), source->name.c_str());
    EXPECT_NE(target.vertices.data, source->vertices.data);
    EXPECT_NE(target.lines.data, source->lines.data);

    source.reset(); // the target must not share anything with the source
    EXPECT_TRUE(sameModel(target, *expected));
}

TEST(ColModelTest, AssigningAnEmptyModelEmptiesEveryMember)
{
    ColModel target;
    fillModel(target, "filled", 1, 4);
    ColModel empty;
    target = empty;
    EXPECT_TRUE(sameModel(target, empty));
    EXPECT_TRUE(target.name.empty());
    EXPECT_EQ(target.faceGroups.data, nullptr);
}

TEST(ColModelTest, SelfAssignmentLeavesItUnchanged)
{
    ColModel model;
    fillModel(model, "self", 2, 5);
    ColModel expected;
    fillModel(expected, "self", 2, 5);
    // Equal contents alone would not reveal a block that was freed and copied again, so the
    // address is kept too.
    const Vertex* vertices = model.vertices.data;
    ColModel& alias = model;
    model = alias;
    EXPECT_TRUE(sameModel(model, expected));
    EXPECT_EQ(model.vertices.data, vertices);
}

TEST(ColModelTest, SwapExchangesEveryMemberWithoutCopying)
{
    ColModel first, second, expectedFirst, expectedSecond;
    fillModel(first, "first", 1, 3);
    fillModel(expectedFirst, "first", 1, 3);
    // The other element arrays stay empty here, so the swap also has to exchange filled arrays
    // with empty ones.
    setElements(second.vertices, {Vertex{9, 9, 9}});
    second.name = RsString("second");
    second.boundingSphere.radius = 5;
    expectedSecond = second;
    const Vertex* firstVertices = first.vertices.data;
    const char* firstName = first.name.c_str();

    // Starts after the expected models are built, since those copies allocate, and is read before
    // the comparisons, so the count covers the swap alone.
    AllocationWatch watch;
    first.swap(second);
    EXPECT_EQ(watch.requests(), 0u);
    EXPECT_TRUE(sameModel(first, expectedSecond));
    EXPECT_TRUE(sameModel(second, expectedFirst));
    EXPECT_EQ(second.vertices.data, firstVertices);
    EXPECT_EQ(second.name.c_str(), firstName);
}

TEST(ColModelTest, FailedAssignmentLeavesAModelThatIsSafeToDestroy)
{
    ColModel source;
    fillModel(source, "source", 1, 7); // 7 vertices: the only block of 84 bytes
    auto target = std::make_unique<ColModel>();
    fillModel(*target, "target", 100, 2);
    EXPECT_THROWS_MESSAGE_WHEN_FAILING(7 * sizeof(Vertex), *target = source,
                          "failed to alocate Array with 7 elements");
    // The count has to drop to zero with the pointer: a leftover 2 or 7 beside a null block would
    // send later loops through null.
    EXPECT_EQ(target->vertices.count, 0u);
    EXPECT_EQ(target->vertices.data, nullptr);
    // Runs the destructor on the half-assigned model within the test body.
    target.reset();
}

} // namespace
