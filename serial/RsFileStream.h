#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "RsContainer.h"
#include "RsStream.h"

// Owns one buffered C runtime file handle. Every handle a stream opened is entered
// in `openFiles`, and a stream closes only a handle found there. Streams may be
// opened, used and closed on several threads at once (each stream on one thread at
// a time): the table is the only thing they share, and every change to it holds
// `openFilesLock`.
class RsFileStream {
public:
    RsFileStream(const char* path, bool write, bool binary);
    RsFileStream(const RsFileStream&) = delete;
    RsFileStream& operator=(const RsFileStream&) = delete;
    virtual ~RsFileStream();

    // Handles opened by file streams, each with count 1 while its stream lives.
    static std::map<FILE*, uint8_t> openFiles;
    static std::mutex openFilesLock;
    // Names used by the open failure message, indexed by the write and binary flags.
    static const StringArray directionNames;
    static const StringArray modeNames;

    // The buffers of outputs opened elsewhere. Outputs wait for their turn to be
    // named, several per worker, so a small one's buffer is small: it still holds a
    // small output whole. A large output goes to the file system in pieces of the
    // larger size, which it takes in fewer, larger steps than pieces of 16 KiB
    // (bench/README.md has the measurements).
    static constexpr size_t adoptedOutBufferSize = 16 * 1024;
    static constexpr size_t largeOutBufferSize = 256 * 1024;

private:
    void enterOpenFile();

protected:
    // Takes over a handle opened elsewhere for binary use, before any input or output
    // on it; it is entered in `openFiles` and closed like one the stream opened
    // itself. It reads or writes through a buffer of the stream's own, of
    // `bufferSize` bytes: the C runtime's default is one block of the file system,
    // so that a file of a few dozen KB would take several system calls, and sizing
    // it costs an fstat.
    RsFileStream(FILE* opened, size_t bufferSize);

    // A batch run reads one source per worker at a time, so its buffer can hold a
    // whole small source.
    static constexpr size_t adoptedInBufferSize = 64 * 1024;

    FILE* file;

private:
    // Outlives the handle: the destructor closes the handle before members go.
    std::unique_ptr<char[]> ioBuffer;
};

class RsFileInStream : public RsFileStream, public RsInStream {
public:
    explicit RsFileInStream(const char* path);
    // Reads from a handle opened for binary reading elsewhere, and closes it; `path`
    // names the file in messages.
    RsFileInStream(FILE* opened, const char* path);
    // The same for a file whose size the opener has just read from the handle
    // (it asked the system anyway): the stream does not ask again.
    RsFileInStream(FILE* opened, const char* path, uint64_t size);

    void seek(int32_t offset) override;
    void skip(int32_t offset) override;
    uint32_t size() override { return fileSize; }
    void read(void* buffer, uint32_t length) override;
    uint32_t tell() override { return position; }

private:
    void measure(const char* path);
    void takeSize(const char* path, uint64_t size);

    // Taken once from the file system right after the open; never changes.
    uint32_t fileSize;
    // The read position as the C runtime keeps it, followed here because asking
    // the runtime costs a system call per entry.
    uint32_t position = 0;
};

class RsFileOutStream : public RsFileStream, public RsOutStream {
public:
    explicit RsFileOutStream(const char* path);
    // Writes to a handle opened for binary writing elsewhere, and closes it.
    explicit RsFileOutStream(FILE* opened, size_t bufferSize = adoptedOutBufferSize);

    void write(const void* data, uint32_t length) override;

    // Hands every buffered byte to the file system. Closing the file does not report
    // a failure, so a writer calls this before it treats the output as complete.
    void flush();

private:
    // Bytes handed to the C runtime since the last successful flush.
    uint32_t unflushed = 0;
};
