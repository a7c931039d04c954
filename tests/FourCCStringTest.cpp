/*
 * Tests two small serial types on in-memory streams: a string kept in whole groups of four bytes,
 * and a padding that is two zero bytes or nothing. The string is filled either group by group
 * until a zero turns up, or from a stored count rounded up to a multiple of four; both ways the
 * count covers the whole last group. Recording streams keep the length of each call, which shows
 * how the bytes were fetched as well as what they were.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounters.h"
#include "ByteChecks.h"
#include "MessageChecks.h"
#include "RecordingStreams.h"
#include "serial/FourCCString.h"
#include "serial/RsMemoryStream.h"

namespace {

TEST(FourCCStringTest, ReadsGroupsUpToTheFirstZeroByte)
{
    struct Case {
        Bytes stream;
        const char* text;
        uint32_t count;
    };
    const Case cases[] = {
        {{'A', 'B', 'C', 0}, "ABC", 4},
        // Four characters take a second group for their terminating zero.
        {{'A', 'B', 'C', 'D', 0, 0, 0, 0}, "ABCD", 8},
        {{'A', 'B', 'C', 'D', 'E', 0, 0, 0}, "ABCDE", 8},
        {{0, 'A', 'B', 'C'}, "", 4},
        // Reading stops after the first group with a zero, whatever follows in it.
        {{'A', 0, 'B', 0}, "A", 4},
        {{'A', 'B', 0, 0, 'N', 'E', 'X', 'T'}, "AB", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RsMemoryInStream in(c.stream.bytes);
        FourCCString name;
        name.readChunked(in);
        EXPECT_STREQ(name.c_str(), c.text);
        // A wrong count ends the test here, because the memcmp below reads that many bytes from
        // both buffers.
        ASSERT_EQ(name.count, c.count);
        EXPECT_EQ(in.tell(), c.count);
        EXPECT_EQ(std::memcmp(name.data, c.stream.bytes.data(), c.count), 0)
            << "the whole last group is kept as read";
    }
}

TEST(FourCCStringTest, NameWithoutZeroUpToTheEndFails)
{
    // The 0, 6 and 8 bytes run out at the first, second and third group. Groups already read must
    // not survive the failure, so the name is empty each time.
    const Bytes streams[] = {
        {},
        {'A', 'B', 'C', 'D', 'E', 'F'},
        {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
    };
    for (const Bytes& stream : streams) {
        SCOPED_TRACE(stream.size());
        RsMemoryInStream in(stream.bytes);
        FourCCString name;
        EXPECT_THROWS_MESSAGE(name.readChunked(in), "failed reading 4 Byte from file");
        EXPECT_EQ(name.count, 0u);
        EXPECT_STREQ(name.c_str(), "");
    }
}

TEST(FourCCStringTest, SizesRoundUpToWholeGroups)
{
    struct Case {
        uint32_t requested, count;
    };
    const Case cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        FourCCString name;
        // Each request thus meets an existing block of 8 bytes; a request of 0 must drop it and
        // leave a null pointer.
        name.resize(7);
        name.resize(c.requested);
        EXPECT_EQ(name.count, c.count);
        EXPECT_EQ(name.byteSize(), c.count);
        EXPECT_EQ(name.data == nullptr, c.count == 0);
    }
    // A count too close to 2^32 to be rounded cannot be held.
    const uint32_t unroundable[] = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
    // The largest multiple of four in 32 bits is 0xFFFFFFFC, so rounding these up would wrap to 0
    // and pass for an empty string. The message names the count asked for, not a rounded one.
    for (uint32_t requested : unroundable) {
        FourCCString name;
        EXPECT_THROWS_MESSAGE(name.resize(requested), "failed to alocate Array with " +
                                                          std::to_string(requested) + " elements");
        EXPECT_EQ(name.count, 0u);
    }
}

// The counted operations call the replaced count rule: a stored count of 5 loads
// as 8 bytes, and is stored back as 8.
TEST(FourCCStringTest, CountedLoadAndStoreUseTheRoundedCount)
{
    const Bytes stream = Bytes().u32(5).text("ABCDE").zeros(3);
    RecordingInStream in(stream.bytes);
    FourCCString name;
    name.loadCounted(in);
    EXPECT_EQ(in.reads, (std::vector<uint32_t>{4, 8}));
    EXPECT_EQ(name.count, 8u);
    EXPECT_STREQ(name.c_str(), "ABCDE");
    EXPECT_EQ(name.countedSize(), 12u);

    RecordingOutStream out;
    name.storeCounted(out);
    EXPECT_TRUE(sameBytes(out.memory.bytes, Bytes().u32(8).text("ABCDE").zeros(3)));

    // A count whose rounded block cannot follow fails on the block read.
    const Bytes shortStream = Bytes().u32(5).text("ABCDE");
    RsMemoryInStream shortIn(shortStream.bytes);
    FourCCString shortName;
    EXPECT_THROWS_MESSAGE(shortName.loadCounted(shortIn), "failed reading 8 Byte from file");
    // An absurd count fails before any allocation.
    const Bytes absurd = Bytes().u32(0xFFFFFFF0).text("AB");
    RsMemoryInStream absurdIn(absurd.bytes);
    AllocationWatch watch;
    EXPECT_THROWS_MESSAGE(shortName.loadCounted(absurdIn),
                          "failed reading 4294967280 Byte from file");
    // The bound leaves room for small allocations, such as one for the 40 characters of the
    // message.
    EXPECT_LT(watch.largest(), 64u);
}

TEST(OptionalPaddingTest, StoresTwoZeroBytesOnlyWhenPresent)
{
    // Four bytes are on offer, so a load that did read the padding would succeed and show up in
    // reads.
    const Bytes stream{1, 2, 3, 4};
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        OptionalPadding padding(present);
        EXPECT_EQ(padding.byteSize(), present ? 2u : 0u);
        RecordingOutStream out;
        padding.store(out);
        EXPECT_TRUE(sameBytes(out.memory.bytes, present ? Bytes{0, 0} : Bytes{}));
        RecordingInStream in(stream.bytes);
        padding.load(in);
        EXPECT_TRUE(in.reads.empty());
    }
}

} // namespace
