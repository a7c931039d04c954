#include <gtest/gtest.h>

#ifdef __linux__
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounters.h"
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

// Runs `work` on a thread of its own and waits for it at most `deadline`. A wait
// that never ends cannot be undone from here: the program ends with the failure.
void endsWithin(std::chrono::seconds deadline, const std::function<void()>& work)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    if (done.wait_for(deadline) != std::future_status::ready) {
        std::fprintf(stderr, "a wait of the write-behind stream never ended\n");
        std::_Exit(1);
    }
    done.get();
}

#ifdef __linux__
// Until every other thread of this process sleeps (the write-behind thread waits for
// a piece), for at most a few seconds: false if one never does.
bool otherThreadsAsleep()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string self = std::to_string(::gettid());
    while (std::chrono::steady_clock::now() < deadline) {
        bool allAsleep = true;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            if (task.path().filename() == self)
                continue;
            std::FILE* stat = std::fopen((task.path() / "stat").c_str(), "r");
            char state = '?';
            if (stat) {
                // "TID (NAME) STATE ...": the name may hold spaces, the state follows
                // its last ')'.
                char line[512] = {};
                size_t length = std::fread(line, 1, sizeof line - 1, stat);
                std::fclose(stat);
                const char* end = std::strrchr(line, ')');
                if (end && end + 2 < line + length)
                    state = end[2];
            }
            allAsleep = allAsleep && state == 'S';
        }
        if (allAsleep)
            return true;
        std::this_thread::yield();
    }
    return false;
}
#endif

// Memory that runs out while a piece is handed on (the next piece's buffer cannot
// be had) fails the write that needed it; the piece handed on is still written, and
// the wait for the writes ends.
TEST(WriteBehindStreamTest, MemoryRunningOutAtAPieceFailsTheWriteAndEveryWaitEnds)
{
    TempDir dir;
    const std::vector<char> first(WriteBehindStream::pieceSize - 1, 'a');
    const char more[10] = {};
    std::exception_ptr failure;
    {
        OutputFile output(dir / "A.col");
        RsFileOutStream stream(output.handle());
        {
            WriteBehindStream behind(stream, output);
            behind.write(first.data(), uint32_t(first.size()));
#ifdef __linux__
            // The thread waits for its first piece, as it does by the time a large
            // source has converted its first pieces' worth.
            ASSERT_TRUE(otherThreadsAsleep());
#endif
            {
                FailingAllocations noPiece(WriteBehindStream::pieceSize);
                EXPECT_THROW(behind.write(more, sizeof more), std::bad_alloc);
            }
            failure = std::make_exception_ptr(std::bad_alloc());
            endsWithin(std::chrono::seconds(30), [&] { behind.finishAfter(failure); });
        }
        stream.flush();
        output.commit();
    }
    EXPECT_THROW(std::rethrow_exception(failure), std::bad_alloc);
    EXPECT_EQ(readFile(dir / "A.col").size(), first.size());
}

} // namespace
