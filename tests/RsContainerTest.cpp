/*
 * Checks how the array containers own their blocks: when they allocate, copy, free and hand over,
 * and what they hold after a failure. Running through the tests is one invariant, that an empty
 * container has count 0 and a null data pointer, even after an allocation has failed. The line
 * helpers give each element values that tell it from its neighbours, so a stale or misplaced copy
 * shows. The last part runs one typed test over the element types to see which bytes a new element
 * sets to zero.
 */
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AllocationCounters.h"
#include "MessageChecks.h"
#include "collision/ColElements.h"
#include "collision/VXElements.h"
#include "serial/RsContainer.h"
#include "serial/Serializable.h"

namespace {

// Compares the bits of all six floats, so it suits lines that were copied, not lines that were
// computed in another way.
bool sameLine(const Line& a, const Line& b)
{
    return std::memcmp(&a, &b, sizeof(Line)) == 0;
}

// Six consecutive values: lineFrom(11) is {11, 12, 13} to {14, 15, 16}.
Line lineFrom(float first)
{
    return Line{{first, first + 1, first + 2}, {first + 3, first + 4, first + 5}};
}

// Element i starts at first + 10 * i. The step is larger than the six values of a line, so no two
// elements share a number: with first = 1 they hold 1 to 6, 11 to 16 and so on.
void fillLines(DataContainer<Line>& lines, uint32_t n, float first)
{
    lines.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        lines.data[i] = lineFrom(first + 10 * float(i));
}

TEST(RsContainerTest, StartsEmptyAndAllocatingZeroReadsNothing)
{
    ClonableContainer<Vertex> vertices;
    EXPECT_EQ(vertices.count, 0u);
    EXPECT_EQ(vertices.data, nullptr);

    // An address that cannot be read: allocate(0, ...) must not touch it.
    const Vertex* unreadable = reinterpret_cast<const Vertex*>(uintptr_t(16));
    // Starts after the container exists, so it counts only what allocate itself requests.
    AllocationWatch watch;
    vertices.allocate(0, unreadable);
    EXPECT_EQ(watch.requests(), 0u);
    EXPECT_EQ(vertices.count, 0u);
    EXPECT_EQ(vertices.data, nullptr);
}

TEST(RsContainerTest, CopiesTheSourceIntoOneBlockOfItsOwn)
{
    const Vertex source[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    AllocationWatch watch;
    ClonableContainer<Vertex> vertices(3, source);
    EXPECT_EQ(watch.requests(), 1u);
    // Three vertices of 12 bytes: the block holds the elements and nothing else.
    EXPECT_EQ(watch.largest(), 36u);
    ASSERT_EQ(vertices.count, 3u);
    EXPECT_NE(vertices.data, source);
    EXPECT_EQ(std::memcmp(vertices.data, source, sizeof source), 0);
}

TEST(RsContainerTest, AssignmentGivesADeepCopyOfExactlyTheSourceCount)
{
    struct Case {
        uint32_t sourceCount, targetCount;
    };
    // Covers empty onto empty, emptying a filled target, filling an empty one, shrinking, growing
    // and equal counts.
    const Case cases[] = {{0, 0}, {0, 3}, {2, 0}, {2, 5}, {5, 2}, {4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.sourceCount) + ", target " +
                     std::to_string(c.targetCount));
        // Lives on the heap so that it can be destroyed before the target's elements are checked.
        auto source = std::make_unique<DataContainer<Line>>();
        fillLines(*source, c.sourceCount, 1);
        DataContainer<Line> target;
        // Old target values start at 500 and source values stay below 50, so an element left over
        // from the target cannot pass for a copied one.
        fillLines(target, c.targetCount, 500);

        target = *source;
        ASSERT_EQ(target.count, c.sourceCount);
        if (c.sourceCount == 0) {
            EXPECT_EQ(target.data, nullptr);
            // Both pointers are null here, so the check for different blocks below would fail.
            continue;
        }
        EXPECT_NE(target.data, source->data);
        source.reset(); // the copy must not depend on the source's block
        for (uint32_t i = 0; i < c.sourceCount; ++i)
            EXPECT_TRUE(sameLine(target.data[i], lineFrom(1 + 10 * float(i)))) << "element " << i;
    }
}

// An assignment that freed the target's block before copying would destroy its own source; the
// unchanged addresses show that nothing was freed or copied again.
TEST(RsContainerTest, SelfAssignmentKeepsElementsAndBlock)
{
    DataContainer<Line> lines;
    fillLines(lines, 2, 1);
    const Line* block = lines.data;
    DataContainer<Line>& alias = lines;
    lines = alias;
    EXPECT_EQ(lines.count, 2u);
    EXPECT_EQ(lines.data, block);
    EXPECT_TRUE(sameLine(lines.data[1], lineFrom(11)));

    StringArray names{"reading", "writing"};
    // Kept as an address: EXPECT_EQ on it below asks whether the text still lies in the same
    // place, which equal characters alone would not show.
    const char* first = names.data[0].c_str();
    StringArray& namesAlias = names;
    names = namesAlias;
    EXPECT_EQ(names.data[0].c_str(), first);
    EXPECT_STREQ(names.data[1].c_str(), "writing");
}

TEST(RsContainerTest, AtChecksTheIndexAgainstTheCount)
{
    DataContainer<Line> lines;
    fillLines(lines, 3, 1);
    const DataContainer<Line>& constLines = lines;
    // Comparing addresses shows that at() refers to the element in the block and does not return a
    // copy.
    EXPECT_EQ(&lines.at(0), lines.data);
    EXPECT_EQ(&lines.at(2), lines.data + 2);
    EXPECT_EQ(&constLines.at(2), lines.data + 2);

    struct Case {
        uint32_t count, index;
        const char* message;
    };
    // The first bad index equals the count, the largest must be printed as unsigned, and an empty
    // array has no valid index at all, not even 0.
    const Case cases[] = {
        {3, 3, "Array index out of bounds: no index 3 in Array with 3 elements"},
        {3, 0xFFFFFFFF, "Array index out of bounds: no index 4294967295 in Array with 3 elements"},
        {0, 0, "Array index out of bounds: no index 0 in Array with 0 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // constLines refers to the same container, so it sees each refill too.
        fillLines(lines, c.count, 1);
        EXPECT_THROWS_MESSAGE(lines.at(c.index), c.message);
        EXPECT_THROWS_MESSAGE(constLines.at(c.index), c.message);
    }
}

// A record so large that no count above 2^22 can be had in a 64-bit address space;
// its elements are not initialised, so nothing is touched if a platform hands out
// the block anyway.
struct Huge {
    char bytes[1 << 20];
};

TEST(RsContainerTest, FailedAllocationLeavesTheContainerEmpty)
{
    {
        ClonableContainer<Huge> huge;
        // Just under 2^32 elements of 2^20 bytes make almost 2^52 bytes. That still fits a 64-bit
        // size, so the request fails for being too large and does not wrap round to a small one.
        EXPECT_THROWS_MESSAGE(huge.allocate(0xFFFFFFFF, nullptr),
                              "failed to alocate Array with 4294967295 elements");
        EXPECT_EQ(huge.count, 0u);
        EXPECT_EQ(huge.data, nullptr);
    }
    {
        SCOPED_TRACE("resize of a filled container");
        DataContainer<Line> lines;
        fillLines(lines, 3, 1);
        // Only requests of exactly this size fail, 120 bytes for five lines of 24. The three old
        // lines are lost as well: a failed resize leaves an empty container, not the former one.
        EXPECT_THROWS_MESSAGE_WHEN_FAILING(5 * sizeof(Line), lines.resize(5),
                              "failed to alocate Array with 5 elements");
        EXPECT_EQ(lines.count, 0u);
        EXPECT_EQ(lines.data, nullptr);
    }
    {
        SCOPED_TRACE("assignment");
        DataContainer<Line> source, target;
        fillLines(source, 5, 1);
        fillLines(target, 2, 100);
        // The target gives up its two lines although the copy fails, while the source keeps all
        // five.
        EXPECT_THROWS_MESSAGE_WHEN_FAILING(5 * sizeof(Line), target = source,
                              "failed to alocate Array with 5 elements");
        EXPECT_EQ(target.count, 0u);
        EXPECT_EQ(target.data, nullptr);
        EXPECT_EQ(source.count, 5u);
    }
    {
        SCOPED_TRACE("part list");
        int a = 0, b = 0, c = 0;
        // The parentheses around the braced list keep its commas from splitting the macro's
        // arguments. The constructor throws, so there is no container left to check.
        EXPECT_THROWS_MESSAGE_WHEN_FAILING(3 * sizeof(int*), PtrArray<int> parts({&a, &b, &c}),
                              "failed to alocate Array with 3 elements");
    }
}

// A block converted where it lies passes to a container of the target records: the
// same block, uncopied; the taker's old block is freed, the giver left empty.
TEST(RsContainerTest, AdoptBlockTakesTheBlockOfRecordsLaidOutAlike)
{
    const VXVertex points[2] = {{1, 2, 3}, {4, 5, 6}};
    DataContainer<VXVertex> giver(2, points);
    DataContainer<Vertex> taker;
    // Gives the taker a block of its own, which adoptBlock has to free.
    taker.resize(3);
    const VXVertex* block = giver.data;
    taker.adoptBlock(giver);
    // The two pointers have different types, so the addresses are compared as void pointers.
    EXPECT_EQ(static_cast<const void*>(taker.data), static_cast<const void*>(block));
    ASSERT_EQ(taker.count, 2u);
    EXPECT_EQ(taker.data[1].z, 6);
    EXPECT_EQ(giver.count, 0u);
    EXPECT_EQ(giver.data, nullptr);

    DataContainer<VXVertex> empty;
    // Taking from an empty giver must empty the taker, not leave it the two elements it had.
    taker.adoptBlock(empty);
    EXPECT_EQ(taker.count, 0u);
    EXPECT_EQ(taker.data, nullptr);
}

TEST(RsContainerTest, StringArrayOwnsCopiesOfItsTexts)
{
    char first[] = "reading";
    char second[] = "writing";
    StringArray names{first, second, ""};
    // Changing the caller's buffers after construction would show through if the array had kept
    // their addresses.
    first[0] = 'X';
    second[0] = 'Y';
    ASSERT_EQ(names.count, 3u);
    EXPECT_STREQ(names.at(0).c_str(), "reading");
    EXPECT_STREQ(names.at(1).c_str(), "writing");
    EXPECT_NE(names.at(0).c_str(), first);
    EXPECT_TRUE(names.at(2).empty());
}

TEST(RsContainerTest, ObjectContainerAssignmentCopiesEveryText)
{
    // make_unique cannot deduce a type from a bare braced list, so the initializer_list is spelled
    // out.
    auto source =
        std::make_unique<StringArray>(std::initializer_list<const char*>{"one", "", "three"});
    StringArray target{"x"};
    target = *source;
    ASSERT_EQ(target.count, 3u);
    // Copying only the pointers would leave both arrays owning one text, which would be gone after
    // the reset below.
    EXPECT_NE(target.data[0].c_str(), source->data[0].c_str());
    source.reset();
    EXPECT_STREQ(target.data[0].c_str(), "one");
    EXPECT_TRUE(target.data[1].empty());
    EXPECT_STREQ(target.data[2].c_str(), "three");
}

TEST(RsContainerTest, PtrArrayLeavesThePartsItPointsTo)
{
    auto first = std::make_unique<Vertex>(Vertex{1, 2, 3});
    auto second = std::make_unique<Vertex>(Vertex{4, 5, 6});
    {
        PtrArray<Vertex> parts{first.get(), second.get()};
        ASSERT_EQ(parts.count, 2u);
        EXPECT_EQ(parts.data[0], first.get());
        EXPECT_EQ(parts.data[1], second.get());
    }
    // The array has been destroyed by now. Had it deleted its parts, these reads would touch freed
    // memory and the unique_ptrs would free it again.
    EXPECT_EQ(first->x, 1);
    EXPECT_EQ(second->z, 6);
}

// New elements come from blocks that the test program fills with 0xA5, so every
// zero seen here was set by the element type.
template <typename T>
struct DefinedBytes {
    // Covers the whole record, so any padding inside it would have to be zero too.
    static constexpr size_t begin = 0, end = sizeof(T);
};
template <>
struct DefinedBytes<ColFace> { // only the surface; the indices are filled in by the creator
    // Three 4-byte indices fill bytes 0 to 11, and the 4-byte surface follows.
    static constexpr size_t begin = 12, end = 16;
};
template <>
struct DefinedBytes<FaceGroup> { // only the corners; the face range is filled in by the creator
    // Two corners of 12 bytes each.
    static constexpr size_t begin = 0, end = 24;
};

// Carries no state; it exists because a typed suite needs a class template to instantiate for each
// element type.
template <typename T>
class RsContainerNewElementTest : public ::testing::Test {};

using ZeroedElementTypes =
    ::testing::Types<Vertex, VXVertex, Line, ColObject<Sphere>, ColObject<Box>,
                     ColGeometry<VXSphere>, ColGeometry<VXBox>, ColFace, FaceGroup>;
TYPED_TEST_SUITE(RsContainerNewElementTest, ZeroedElementTypes);

TYPED_TEST(RsContainerNewElementTest, HasItsDefinedBytesZero)
{
    DataContainer<TypeParam> elements;
    elements.resize(3);
    ASSERT_EQ(elements.count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Looks at raw bytes, so a leftover 0xA5 shows whatever the type of the field it lies in.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&elements.data[i]);
        for (size_t b = DefinedBytes<TypeParam>::begin; b < DefinedBytes<TypeParam>::end; ++b)
            EXPECT_EQ(bytes[b], 0) << "element " << i << ", byte " << b;
    }
}

} // namespace
