#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include "ByteChecks.h"
#include "Conversions.h"
#include "MessageChecks.h"
#include "SourceFileBuilder.h"
#include "TempDir.h"
#include "serial/RsFileStream.h"
#include "serial/RsMemoryStream.h"

namespace {

// Gives the tests the handle that a file stream owns.
class ProbeStream : public RsFileStream {
public:
    using RsFileStream::RsFileStream;
    FILE* handle() const { return file; }
};

class ProbeInStream : public RsFileInStream {
public:
    using RsFileInStream::RsFileInStream;
    FILE* handle() const { return file; }
};

bool descriptorIsOpen(int descriptor)
{
#ifdef _WIN32
    return _get_osfhandle(descriptor) != -1;
#else
    return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
#endif
}

TEST(RsFileStreamTest, OpenFailureNamesPathKindAndDirection)
{
    TempDir dir;
    const std::string path = dir.path("no such folder/level.col");
    struct Case {
        bool write, binary;
        const char* ending;
    };
    const Case cases[] = {
        {false, true, " for binary reading"},
        {true, true, " for binary writing"},
        {false, false, " for text reading"},
        {true, false, " for text writing"},
    };
    const size_t openBefore = RsFileStream::openFiles.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        EXPECT_THROWS_MESSAGE(ProbeStream stream(path.c_str(), c.write, c.binary),
                              "failed to open file " + path + c.ending + ": " +
                                  std::strerror(ENOENT));
        EXPECT_EQ(RsFileStream::openFiles.size(), openBefore);
    }
    EXPECT_THROWS_MESSAGE(RsFileInStream in(path.c_str()),
                          "failed to open file " + path + " for binary reading: " +
                              std::strerror(ENOENT));
    EXPECT_THROWS_MESSAGE(RsFileOutStream out(path.c_str()),
                          "failed to open file " + path + " for binary writing: " +
                              std::strerror(ENOENT));
    EXPECT_EQ(RsFileStream::openFiles.size(), openBefore);
}

// Reading opens "r"/"rb" (read only, the file kept), writing "w"/"wb" (write only,
// the file truncated); text and binary differ in nothing else on this platform.
TEST(RsFileStreamTest, OpensForReadingOrTruncatingWrite)
{
    TempDir dir;
    struct Case {
        bool write, binary;
        int accessMode;
        size_t sizeAfterOpen;
    };
    const Case cases[] = {
        {false, true, O_RDONLY, 3},
        {false, false, O_RDONLY, 3},
        {true, true, O_WRONLY, 0},
        {true, false, O_WRONLY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.write ? "writing" : "reading") +
                     (c.binary ? " binary" : " text"));
        const std::string path = dir.writeFile("existing.bin", {1, 2, 3});
        {
            ProbeStream stream(path.c_str(), c.write, c.binary);
#ifdef _WIN32
            // Windows tells only the translation mode: "b" must turn it off, or every
            // 0x0A byte of an output would be written as 0D 0A.
            (void)c.accessMode;
            int previous = _setmode(fileno(stream.handle()), _O_BINARY);
            EXPECT_EQ(previous, c.binary ? _O_BINARY : _O_TEXT);
#else
            int flags = fcntl(fileno(stream.handle()), F_GETFL);
            EXPECT_EQ(flags & O_ACCMODE, c.accessMode);
            EXPECT_EQ(flags & O_APPEND, 0);
#endif
        }
        EXPECT_EQ(dir.readFile("existing.bin").size(), c.sizeAfterOpen);
    }
}

TEST(RsFileStreamTest, RegistersEachOpenHandleAndClosesItOnce)
{
    TempDir dir;
    const std::string path = dir.writeFile("reopened.bin", {7});
    // Open, close and open again: the handle value may repeat, and each stream
    // must register and close it on its own.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int descriptor;
        FILE* handle;
        {
            ProbeInStream in(path.c_str());
            handle = in.handle();
            descriptor = fileno(handle);
            ASSERT_EQ(RsFileStream::openFiles.count(handle), 1u);
            EXPECT_EQ(RsFileStream::openFiles[handle], 1);
            uint8_t byte = 0;
            in.read(&byte, 1);
            EXPECT_EQ(byte, 7);
        }
        EXPECT_EQ(RsFileStream::openFiles.count(handle), 0u);
        EXPECT_FALSE(descriptorIsOpen(descriptor));
    }
}

TEST(RsFileStreamTest, ClosesOnlyHandlesFoundInTheTable)
{
    TempDir dir;
    const std::string path = dir.writeFile("unlisted.bin", {1});
    FILE* handle;
    {
        ProbeStream stream(path.c_str(), false, true);
        handle = stream.handle();
        RsFileStream::openFiles.erase(handle);
    }
    // The missing entry is taken as count 0, so closing leaves 255 and the handle open.
    ASSERT_EQ(RsFileStream::openFiles.count(handle), 1u);
    EXPECT_EQ(RsFileStream::openFiles[handle], 255);
    EXPECT_TRUE(descriptorIsOpen(fileno(handle)));
    RsFileStream::openFiles.erase(handle);
    std::fclose(handle);
}

TEST(RsFileStreamTest, NameTablesAreIndexedByTheFlags)
{
    EXPECT_STREQ(RsFileStream::directionNames.at(0).c_str(), "reading");
    EXPECT_STREQ(RsFileStream::directionNames.at(1).c_str(), "writing");
    EXPECT_STREQ(RsFileStream::modeNames.at(0).c_str(), "text");
    EXPECT_STREQ(RsFileStream::modeNames.at(1).c_str(), "binary");
    EXPECT_THROWS_MESSAGE(RsFileStream::directionNames.at(2),
                          "Array index out of bounds: no index 2 in Array with 2 elements");
    EXPECT_THROWS_MESSAGE(RsFileStream::modeNames.at(2),
                          "Array index out of bounds: no index 2 in Array with 2 elements");
}

// The same requests on a file stream and on a memory stream over the bytes 01 02 03.
void checkReadsAndPositions(RsInStream& in)
{
    EXPECT_EQ(in.size(), 3u);
    EXPECT_EQ(in.remaining(), 3u);
    EXPECT_THROWS_MESSAGE(in.read(nullptr, 0), "failed reading 0 Byte from file");
    uint8_t buffer[4] = {};
    in.seek(0);
    EXPECT_THROWS_MESSAGE(in.read(buffer, 4), "failed reading 4 Byte from file");

    in.seek(1);
    in.skip(1);
    EXPECT_EQ(in.tell(), 2u);
    EXPECT_EQ(in.remaining(), 1u);
    in.read(buffer, 1);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(in.tell(), 3u);
    EXPECT_THROWS_MESSAGE(in.read(buffer, 1), "failed reading 1 Byte from file");

    in.seek(0);
    in.read(buffer, 1);
    EXPECT_EQ(in.tell(), 1u);
    in.read(buffer + 1, 2);
    EXPECT_EQ(in.tell(), 3u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 3);
    in.seek(0);
    in.read(buffer, 3);
    EXPECT_EQ(in.tell(), 3u);
    EXPECT_EQ(in.remaining(), 0u);

    EXPECT_THROWS_MESSAGE(in.seek(-1), "seek failed");
    in.seek(0);
    EXPECT_THROWS_MESSAGE(in.skip(-1), "seek failed");

    // Past the end: the seek succeeds, the next read fails.
    in.seek(100);
    EXPECT_EQ(in.tell(), 100u);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_THROWS_MESSAGE(in.read(buffer, 1), "failed reading 1 Byte from file");
    in.seek(2);
    in.skip(50);
    EXPECT_EQ(in.tell(), 52u);
    EXPECT_EQ(in.size(), 3u);
}

TEST(RsFileInStreamTest, ReadsWholeRecordsAndFailsLikeTheMemoryStream)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = {1, 2, 3};
    {
        SCOPED_TRACE("file stream");
        RsFileInStream in(dir.writeFile("three.bin", bytes).c_str());
        checkReadsAndPositions(in);
    }
    {
        SCOPED_TRACE("memory stream");
        RsMemoryInStream in(bytes);
        checkReadsAndPositions(in);
    }
}

TEST(RsFileInStreamTest, KeepsTheSizeMeasuredAtOpen)
{
    TempDir dir;
    const std::string path = dir.writeFile("growing.bin", std::vector<uint8_t>(10, 1));
    RsFileInStream in(path.c_str());
    FILE* appender = std::fopen(path.c_str(), "ab");
    ASSERT_NE(appender, nullptr);
    std::fputs("more bytes", appender);
    std::fclose(appender);
    in.seek(4);
    in.skip(3);
    EXPECT_EQ(in.size(), 10u);
    EXPECT_EQ(in.tell(), 7u);
    EXPECT_EQ(in.remaining(), 3u);
}

TEST(RsFileInStreamTest, ReadsLittleEndianValuesAndChecksMagic)
{
    TempDir dir;
    RsFileInStream in(
        dir.writeFile("magic.bin", {'C', 'O', 'L', '2', 0x01, 0x02, 0x03, 0x04}).c_str());
    const uint32_t col2 = 0x324C4F43; // "COL2" read as a little-endian value
    in.checkMagic(col2, "COL2");
    EXPECT_EQ(in.tell(), 4u);
    EXPECT_EQ(in.readUInt32(), 0x04030201u);
    EXPECT_THROWS_MESSAGE(in.readUInt32(), "failed reading 4 Byte from file");
    in.seek(4);
    EXPECT_THROWS_MESSAGE(in.checkMagic(col2, "COL2"), "not a valide COL2 format");
}

// Positions of the format are 32 bits wide; a file of 4 GiB or more is refused at
// open, and closed again. Sparse files stand in for large ones.
TEST(RsFileInStreamTest, RefusesFilesOfFourGibibytesOrMore)
{
    TempDir dir;
    struct Case {
        uint64_t size;
        const char* mebibytes; // in the message; null: the open succeeds
    };
    const Case cases[] = {
        {0xFFFFFFFFull, nullptr},
        {0x100000000ull, "4096"},
        {0x100000001ull, "4096"},
        {0x140000000ull, "5120"},
    };
    const size_t openBefore = RsFileStream::openFiles.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = dir.writeFile("sparse.bin", {});
        std::error_code failure;
        std::filesystem::resize_file(path, c.size, failure);
        ASSERT_FALSE(failure) << failure.message();
        if (c.mebibytes) {
            EXPECT_THROWS_MESSAGE(RsFileInStream in(path.c_str()),
                                  "file " + path + " is too large: " + c.mebibytes +
                                      " MiB, the limit is 4 GiB");
        } else {
            RsFileInStream in(path.c_str());
            EXPECT_EQ(in.size(), 0xFFFFFFFFu);
            // Positions past 2 GiB: the C runtime's long is 32 bits wide on Windows.
            in.skip(INT32_MAX);
            in.skip(0x40000000);
            uint8_t byte = 1;
            in.read(&byte, 1);
            EXPECT_EQ(byte, 0);
            EXPECT_EQ(in.tell(), 0xC0000000u);
            in.skip(0x3FFFFFFE);
            uint8_t pair[2];
            EXPECT_THROWS_MESSAGE(in.read(pair, 2), "failed reading 2 Byte from file");
            EXPECT_EQ(in.tell(), 0xFFFFFFFFu);
        }
        EXPECT_EQ(RsFileStream::openFiles.size(), openBefore);
        std::remove(path.c_str());
    }
}

TEST(RsFileOutStreamTest, CreatesOrTruncatesAndWritesExactBytes)
{
    TempDir dir;
    const std::string path = dir.writeFile("out.col", std::vector<uint8_t>(50, 9));
    {
        RsFileOutStream out(path.c_str());
        const uint8_t first[] = {1, 2, 3};
        out.write(first, 3);
        out.writeBlock(first, 2);
        out.flush();
    }
    EXPECT_TRUE(sameBytes(dir.readFile("out.col"), Bytes{1, 2, 3, 1, 2}));

    {
        RsFileOutStream created(dir.path("new.col").c_str());
    }
    EXPECT_TRUE(dir.readFile("new.col").empty());
}

TEST(RsFileOutStreamTest, ZeroLengthWriteFailsButWriteBlockSkipsIt)
{
    TempDir dir;
    const uint8_t byte = 5;
    {
        RsFileOutStream out(dir.path("zero.bin").c_str());
        RsMemoryOutStream memory;
        RsOutStream* const streams[] = {&out, &memory};
        for (RsOutStream* stream : streams) {
            EXPECT_THROWS_MESSAGE(stream->write(&byte, 0), "failed writing 0 Byte to file");
            stream->writeBlock(&byte, 0);
            stream->writeBlock(nullptr, 4);
        }
        EXPECT_TRUE(memory.bytes.empty());
    }
    EXPECT_TRUE(dir.readFile("zero.bin").empty());
}

// Small writes only reach the buffer; the flush is where a full disk shows, and it
// names every byte handed over since the last successful flush.
TEST(RsFileOutStreamTest, FlushReportsTheBytesThatCouldNotBeWritten)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this system";
    const uint8_t bytes[8] = {};
    {
        RsFileOutStream out("/dev/full");
        out.write(bytes, 3);
        out.write(bytes, 4);
        EXPECT_THROWS_MESSAGE(out.flush(), "failed writing 7 Byte to file");
    }
    {
        RsFileOutStream out("/dev/full");
        out.flush();
        std::vector<uint8_t> large(1 << 20);
        EXPECT_THROWS_MESSAGE(out.write(large.data(), uint32_t(large.size())),
                              "failed writing 1048576 Byte to file");
    }
}

// An output adopted from a handle keeps the bytes written in its buffer, of the size
// asked for, until they no longer fit: a large output's writes reach the file system
// in pieces of that size.
TEST(RsFileOutStreamTest, AdoptedHandleHoldsAsManyBytesAsItsBuffer)
{
    TempDir dir;
    for (size_t bufferSize : {RsFileStream::adoptedOutBufferSize, RsFileStream::largeOutBufferSize}) {
        SCOPED_TRACE(bufferSize);
        const std::string path = dir.path("adopted" + std::to_string(bufferSize) + ".bin");
        FILE* handle = std::fopen(path.c_str(), "wb");
        ASSERT_NE(handle, nullptr);
        RsFileOutStream out(handle, bufferSize);
        const std::vector<uint8_t> piece(1000, 7);
        size_t written = 0;
        for (; written + piece.size() <= bufferSize; written += piece.size())
            out.write(piece.data(), uint32_t(piece.size()));
        EXPECT_EQ(std::filesystem::file_size(path), 0u) << written << " bytes written";
        for (; written <= 2 * bufferSize; written += piece.size())
            out.write(piece.data(), uint32_t(piece.size()));
        EXPECT_GT(std::filesystem::file_size(path), 0u);
        out.flush();
        EXPECT_EQ(std::filesystem::file_size(path), written);
    }
}

#ifdef _WIN32
// Windows has no per-process file size limit that could stand in for a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long) {}
    bool active = false;
};
#else
// Lets files grow to `limit` bytes only, for the lifetime of the object; writing
// past the limit then fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit reduced = saved;
        reduced.rlim_cur = limit;
        active = setrlimit(RLIMIT_FSIZE, &reduced) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active = false;

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};
#endif

TEST(RsFileOutStreamTest, FlushNamesOnlyTheBytesSinceTheLastSuccessfulFlush)
{
    TempDir dir;
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RsFileOutStream out(dir.path("limited.bin").c_str());
    {
        FileSizeLimit limit(10);
        if (!limit.active)
            GTEST_SKIP() << "no file size limit (RLIMIT_FSIZE) can be set to stand in for a full disk";
        out.write(bytes, 5);
        out.flush();
        out.write(bytes, 8);
        EXPECT_THROWS_MESSAGE(out.flush(), "failed writing 8 Byte to file");
    }
}

// A source file of its own for each job: a model whose arrays grow with `seed`, so
// that the outputs differ in size and content from job to job.
std::vector<uint8_t> threadedSourceFile(int seed)
{
    std::vector<SourceModel> models;
    for (int entry = 0; entry < 1 + seed % 3; ++entry) {
        SourceModel model;
        model.name = "model" + std::to_string(seed) + "_" + std::to_string(entry);
        model.boundingSphere[3] = float(seed);
        for (int i = 0; i < 1 + seed % 4; ++i)
            model.spheres.push_back({float(i), float(seed), 0.5f, 2, {uint8_t(i), 0, 0, 9}});
        for (int i = 0; i < 30 + 17 * seed; ++i)
            model.vertices.push_back({float(i % 200), float(seed % 100) / 8, -float(i % 50)});
        for (int i = 0; i + 2 < int(model.vertices.size()); ++i)
            model.faces.push_back({uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
        model.lines.push_back({{1, 2, 3}, {float(seed), 5, 6}});
        models.push_back(model);
    }
    return sourceFile(models);
}

// Streams are opened and closed on several threads at once, as a run that converts
// files in parallel does, with failed opens among them: every output holds the
// bytes of a conversion on one thread, and the table of open files ends empty.
TEST(RsFileStreamTest, ThreadsConvertingFilesAtOnceGiveTheBytesOfOneThread)
{
    TempDir dir;
    constexpr int jobs = 96;
    constexpr int threads = 8;
    std::vector<std::vector<uint8_t>> expected;
    for (int job = 0; job < jobs; ++job)
        expected.push_back(convertInMemory(
            readFile(dir.writeFile("levels/" + std::to_string(job) + ".col",
                                   threadedSourceFile(job)))));
    // Every seventh job names a source that is not there.
    auto sourcePath = [&](int job) {
        return dir.path((job % 7 == 6 ? "missing/" : "levels/") + std::to_string(job) + ".col");
    };
    auto outputPath = [&](int job) { return dir.path(std::to_string(job) + ".out"); };

    const size_t openBefore = RsFileStream::openFiles.size();
    std::atomic<int> next{0};
    std::vector<std::string> failures(jobs);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int job = next++; job < jobs; job = next++) {
                try {
                    convertFile(sourcePath(job), outputPath(job));
                } catch (const RsString& message) {
                    failures[job] = message.c_str();
                }
            }
        });
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(RsFileStream::openFiles.size(), openBefore);
    for (int job = 0; job < jobs; ++job) {
        SCOPED_TRACE(job);
        if (job % 7 == 6) {
            EXPECT_EQ(failures[job], "failed to open file " + sourcePath(job) +
                                         " for binary reading: " + std::strerror(ENOENT));
            EXPECT_FALSE(fileExists(outputPath(job)));
        } else {
            EXPECT_EQ(failures[job], "");
            EXPECT_TRUE(sameBytes(readFile(outputPath(job)), expected[job]));
        }
    }
}

} // namespace
