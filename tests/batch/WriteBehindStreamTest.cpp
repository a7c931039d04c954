#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "LevelTree.h"
#include "app/run/OutputFile.h"
#include "app/run/WriteBehindStream.h"
#include "serial/RsFileStream.h"
#include "serial/RsString.h"

namespace {

// Writes of many sizes, small ones between pieces and some as large as a piece or
// larger, each of its own bytes.
std::vector<std::vector<char>> manyWrites()
{
    const size_t sizes[] = {4, 1, 4096, 100000, WriteBehindStream::pieceSize - 3, 7,
                            WriteBehindStream::pieceSize, 2 * WriteBehindStream::pieceSize + 5,
                            12, 300000, 300000, 300000, 300000, 1};
    std::vector<std::vector<char>> writes;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::vector<char> bytes(sizes[i]);
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = char((k * 31 + i * 7) & 0xff);
        writes.push_back(std::move(bytes));
    }
    return writes;
}

template <typename Stream>
void writeAll(Stream& stream, const std::vector<std::vector<char>>& writes)
{
    for (const std::vector<char>& bytes : writes)
        stream.write(bytes.data(), uint32_t(bytes.size()));
}

TEST(WriteBehindStreamTest, EveryWriteReachesTheFileInOrder)
{
    TempDir dir;
    const std::vector<std::vector<char>> writes = manyWrites();
    {
        OutputFile output(dir / "A.col");
        RsFileOutStream stream(output.handle());
        {
            WriteBehindStream behind(stream, output);
            writeAll(behind, writes);
            behind.finish();
        }
        stream.flush();
        output.commit();
    }
    std::vector<uint8_t> expected;
    for (const std::vector<char>& bytes : writes)
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(readFile(dir / "A.col") == expected);
}

#ifndef _WIN32 // /dev/full
// What a write that fails tells, written directly from this thread.
std::string directFailure(const std::vector<std::vector<char>>& writes)
{
    try {
        RsFileOutStream full(std::fopen("/dev/full", "wb"));
        writeAll(full, writes);
        full.flush();
    } catch (const RsString& failure) {
        return failure.c_str();
    }
    return "";
}

// The failure is the one the same writes give without the thread, told at a write
// or at the end; after a failed conversion it takes the conversion's place, as it
// came first.
TEST(WriteBehindStreamTest, FailureIsThatOfTheSameWritesMadeDirectly)
{
    TempDir dir;
    const std::vector<std::vector<char>> writes = manyWrites();
    const std::string expected = directFailure(writes);
    ASSERT_NE(expected, "");
    for (bool conversionFails : {false, true}) {
        SCOPED_TRACE(conversionFails);
        OutputFile output(dir / "A.col");
        RsFileOutStream full(std::fopen("/dev/full", "wb"));
        std::string told;
        {
            WriteBehindStream behind(full, output);
            try {
                writeAll(behind, writes);
                if (conversionFails)
                    throw RsString("failed reading 4 Byte from file x.col");
                behind.finish();
                full.flush();
            } catch (...) {
                std::exception_ptr failure = std::current_exception();
                behind.finishAfter(failure);
                try {
                    std::rethrow_exception(failure);
                } catch (const RsString& message) {
                    told = message.c_str();
                }
            }
        }
        EXPECT_EQ(told, expected);
    }
}
#endif

// A conversion that fails while every write went well keeps its own failure.
TEST(WriteBehindStreamTest, ConversionFailureStaysWhereTheWritesWentWell)
{
    TempDir dir;
    OutputFile output(dir / "A.col");
    RsFileOutStream stream(output.handle());
    WriteBehindStream behind(stream, output);
    writeAll(behind, manyWrites());
    std::exception_ptr failure = std::make_exception_ptr(RsString("failed reading"));
    behind.finishAfter(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const RsString& message) {
        EXPECT_STREQ(message.c_str(), "failed reading");
    }
}

} // namespace
