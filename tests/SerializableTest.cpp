/*
 * Checks how DataContainer moves its elements through streams, with and without a leading 32-bit
 * count. The recording streams log the length of each transfer, so the tests fix not only the
 * bytes but also the calls that carry them: one for the count and, if there are elements, one for
 * the whole block. store and load leave the count out and rely on the one the container already
 * holds, whereas loadCounted takes it from the stream and checks it against the bytes that remain
 * before allocating. Failures surface as RsString messages.
 */
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "AllocationCounters.h"
#include "ByteChecks.h"
#include "MessageChecks.h"
#include "RecordingStreams.h"
#include "collision/ColElements.h"
#include "serial/RsFileStream.h"
#include "serial/RsMemoryStream.h"
#include "serial/Serializable.h"

namespace {

TEST(SerializableContainerTest, EmptyContainerStoresOnlyItsZeroCount)
{
    DataContainer<Vertex> empty;
    EXPECT_EQ(empty.byteSize(), 0u);
    EXPECT_EQ(empty.countSize(), 4u);
    EXPECT_EQ(empty.countedSize(), 4u);

    RecordingOutStream counted;
    empty.storeCounted(counted);
    EXPECT_TRUE(sameBytes(counted.memory.bytes, Bytes{0, 0, 0, 0}));
    // A single entry means that no zero-length write follows the count.
    EXPECT_EQ(counted.writes, std::vector<uint32_t>{4});

    RecordingOutStream blockOnly;
    empty.store(blockOnly);
    EXPECT_TRUE(blockOnly.writes.empty());
}

TEST(SerializableContainerTest, StoresTheCountThenAllElementImagesInOneWrite)
{
    DataContainer<ColFaceData> faces;
    faces.resize(2);
    faces.data[0] = ColFaceData{1, 2, 3, 4, 5};
    // Two-byte fields are stored low byte first, so 0x0102 becomes 02 01; each face takes 8 bytes,
    // giving 16 for the block and 20 with the count.
    faces.data[1] = ColFaceData{0x0102, 0xFFFF, 0, 0xAA, 0xBB};
    EXPECT_EQ(faces.byteSize(), 16u);
    EXPECT_EQ(faces.countedSize(), 20u);

    RecordingOutStream out;
    faces.storeCounted(out);
    EXPECT_TRUE(sameBytes(out.memory.bytes, Bytes().u32(2)
                                                .u16(1).u16(2).u16(3).u8(4).u8(5)
                                                .u16(0x0102).u16(0xFFFF).u16(0).u8(0xAA).u8(0xBB)));
    EXPECT_EQ(out.writes, (std::vector<uint32_t>{4, 16}));
}

TEST(SerializableContainerTest, LoadCountedReplacesEveryElement)
{
    struct Case {
        const char* what;
        uint32_t countBefore;
        Bytes stream;
        uint32_t countAfter;
        std::vector<uint32_t> reads;
    };
    const Case cases[] = {
        {"count 0 into an empty container", 0, Bytes().u32(0).u32(0xDEADBEEF), 0, {4}},
        {"count 0 into a filled container", 3, Bytes().u32(0).u32(0xDEADBEEF), 0, {4}},
        {"count 2 into a filled container", 3,
         Bytes().u32(2).vec(1, 2, 3).vec(4, 5, 6).u32(0xDEADBEEF), 2, {4, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataContainer<Vertex> vertices;
        vertices.resize(c.countBefore);
        RecordingInStream in(c.stream.bytes);
        vertices.loadCounted(in);
        EXPECT_EQ(in.reads, c.reads);
        EXPECT_EQ(in.tell(), 4 + 12 * c.countAfter); // the trailing word is left
        ASSERT_EQ(vertices.count, c.countAfter);
        if (c.countAfter == 0) {
            // A container without elements holds a null pointer, even when it had a block before
            // the load.
            EXPECT_EQ(vertices.data, nullptr);
        } else {
            EXPECT_EQ(vertices.data[0].x, 1);
            EXPECT_EQ(vertices.data[1].z, 6);
        }
    }
}

TEST(SerializableContainerTest, LoadReadsTheElementBlockAndNoCount)
{
    const Bytes stream = Bytes().i16(1).i16(-2).i16(3).fill(24, 0x11).u32(0xDEADBEEF);
    DataContainer<FixPointVector<3, 128>> vertices;
    // load reads as many elements as the container has, so the size is set first: 5 elements of
    // three 16-bit values make 30 bytes, 6 written singly and 24 from the fill.
    vertices.resize(5);
    RecordingInStream in(stream.bytes);
    vertices.load(in);
    EXPECT_EQ(in.reads, std::vector<uint32_t>{30});
    EXPECT_EQ(in.tell(), 30u);
    EXPECT_EQ(vertices.count, 5u);
    EXPECT_EQ(vertices.data[0].y, -2);
    EXPECT_EQ(vertices.data[4].z, 0x1111);

    DataContainer<FixPointVector<3, 128>> empty;
    RecordingInStream untouched(stream.bytes);
    empty.load(untouched);
    EXPECT_TRUE(untouched.reads.empty());
}

// Loads a counted array of T and gives the message it fails with, if any.
template <typename T>
void loadCountedArray(RsInStream& in)
{
    DataContainer<T> elements;
    elements.loadCounted(in);
}

// A count read from a damaged file must not be trusted with an allocation: when
// the block cannot follow in the rest of the stream, the read fails at once with
// the message that reading the block would give.
TEST(SerializableContainerTest, CountThatCannotFollowFailsBeforeAnyAllocation)
{
    struct Case {
        void (*load)(RsInStream&);
        size_t skipped; // bytes in front of the count, already read past
        uint32_t count;
        size_t following;
        const char* message; // null: the load succeeds
    };
    // 0x15555555 vertices are 4294967292 bytes, the largest block of 12-byte elements a 32-bit
    // size can hold. One more makes 4294967304, which would wrap to 8 in 32 bits and seem to fit
    // in the 10 bytes that follow; the message then gives count and element size instead of a
    // total. In the case with 30 skipped bytes the stream is 64 bytes long, so only a comparison
    // with the remaining 30 refuses the 36.
    const Case cases[] = {
        {loadCountedArray<Vertex>, 0, 3, 36, nullptr},
        {loadCountedArray<Vertex>, 0, 3, 35, "failed reading 36 Byte from file"},
        {loadCountedArray<Vertex>, 0, 3, 30, "failed reading 36 Byte from file"},
        // The bytes already behind the read position do not count.
        {loadCountedArray<Vertex>, 30, 3, 30, "failed reading 36 Byte from file"},
        {loadCountedArray<char>, 0, 0xFFFFFFFF, 10, "failed reading 4294967295 Byte from file"},
        {loadCountedArray<Vertex>, 0, 0x15555555, 10, "failed reading 4294967292 Byte from file"},
        {loadCountedArray<Vertex>, 0, 0x15555556, 10,
         "failed reading 357913942 elements of 12 Byte from file"},
        {loadCountedArray<Line>, 0, 0x7FFFFFFF, 96,
         "failed reading 2147483647 elements of 24 Byte from file"},
        {loadCountedArray<FaceGroup>, 0, 0xFFFFFFFF, 0,
         "failed reading 4294967295 elements of 28 Byte from file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "success");
        const Bytes stream = Bytes().fill(c.skipped, 0x55).u32(c.count).fill(c.following, 0x11);
        RecordingInStream in(stream.bytes);
        in.seek(int32_t(c.skipped));
        // Starts after the fixture and the stream are built, so that their blocks do not count as
        // the largest.
        AllocationWatch watch;
        if (c.message) {
            EXPECT_THROWS_MESSAGE(c.load(in), c.message);
            EXPECT_EQ(in.reads, std::vector<uint32_t>{4});
            EXPECT_LT(watch.largest(), 64u); // only the message itself
        } else {
            c.load(in);
            EXPECT_EQ(in.tell(), stream.size());
        }
    }
}

TEST(SerializableContainerTest, StreamEndingInsideTheCountFails)
{
    // The message names the 4 bytes asked for, not the 3 that are there.
    const Bytes stream{1, 0, 0};
    RsMemoryInStream in(stream.bytes);
    EXPECT_THROWS_MESSAGE(loadCountedArray<Vertex>(in), "failed reading 4 Byte from file");
}

TEST(SerializableContainerTest, FailedBlockWriteNamesTheWholeBlock)
{
    // /dev/full opens like a file but refuses writes for lack of space, which gives a real write
    // error without filling a disk.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this system";
    DataContainer<Vertex> vertices;
    vertices.resize(1000);
    RsFileOutStream out("/dev/full");
    // The count goes to the stream's buffer; the block is too large for it.
    EXPECT_THROWS_MESSAGE(vertices.storeCounted(out), "failed writing 12000 Byte to file");
}

} // namespace
