#include "RsFileStream.h"

#include <sys/stat.h>

#include <cerrno>

#include "RsErrors.h"
#include "RsString.h"

// Static lifetime, in this order: the table of open handles and its lock, then the
// name tables. The name tables are only read after start-up, so threads share them
// without a lock.
std::map<FILE*, uint8_t> RsFileStream::openFiles;
std::mutex RsFileStream::openFilesLock;
const StringArray RsFileStream::directionNames{"reading", "writing"};
const StringArray RsFileStream::modeNames{"text", "binary"};

namespace {

const char accessCharacters[2] = {'r', 'w'};
const char translationCharacters[2] = {'\0', 'b'};

} // namespace

RsFileStream::RsFileStream(const char* path, bool write, bool binary)
{
    // "%c%c" with a zero translation character ends the text after the access
    // character, so a text-mode open uses "r" or "w", never a "t".
    RsString mode("%c%c", 3, accessCharacters[write], translationCharacters[binary]);
    file = std::fopen(path, mode.c_str());
    if (!file)
        throwOpenFailure(path, write, binary, errno);
    enterOpenFile();
}

RsFileStream::RsFileStream(FILE* opened, size_t bufferSize)
    : file(opened), ioBuffer(new char[bufferSize])
{
    enterOpenFile();
    std::setvbuf(file, ioBuffer.get(), _IOFBF, bufferSize);
}

void RsFileStream::enterOpenFile()
{
    std::lock_guard<std::mutex> hold(openFilesLock);
    openFiles[file] = 1;
}

RsFileStream::~RsFileStream()
{
    bool close;
    {
        std::lock_guard<std::mutex> hold(openFilesLock);
        uint8_t& entry = openFiles[file];
        --entry;
        close = entry == 0;
        if (close)
            openFiles.erase(file);
    }
    // Closing writes the last buffered bytes; other streams need not wait for that.
    // Once closed the runtime may hand the same handle to another open, whose entry
    // is made after this one is gone.
    if (close)
        std::fclose(file);
}

RsFileInStream::RsFileInStream(const char* path) : RsFileStream(path, false, true)
{
    measure(path);
}

RsFileInStream::RsFileInStream(FILE* opened, const char* path)
    : RsFileStream(opened, adoptedInBufferSize)
{
    measure(path);
}

RsFileInStream::RsFileInStream(FILE* opened, const char* path, uint64_t size)
    : RsFileStream(opened, adoptedInBufferSize)
{
    takeSize(path, size);
}

void RsFileInStream::measure(const char* path)
{
    // The size comes from the handle just opened, never from seeking to the end.
    // A file whose size cannot be read fails the open; one of 4 GiB or more cannot
    // be described by the 32-bit positions of the format and is refused here.
    struct stat status;
    if (fstat(fileno(file), &status) != 0)
        throwOpenFailure(path, false, true, errno);
    takeSize(path, static_cast<uint64_t>(status.st_size));
}

void RsFileInStream::takeSize(const char* path, uint64_t size)
{
    if (size > UINT32_MAX)
        throwFileTooLarge(path, size);
    fileSize = static_cast<uint32_t>(size);
}

void RsFileInStream::seek(int32_t offset)
{
    if (std::fseek(file, offset, SEEK_SET) != 0)
        throwSeekFailure();
    position = static_cast<uint32_t>(offset);
}

void RsFileInStream::skip(int32_t offset)
{
    if (std::fseek(file, offset, SEEK_CUR) != 0)
        throwSeekFailure();
    position = static_cast<uint32_t>(ftello(file));
}

void RsFileInStream::read(void* buffer, uint32_t length)
{
    if (std::fread(buffer, length, 1, file) == 0) {
        // A short read leaves the position wherever the runtime left it.
        position = static_cast<uint32_t>(ftello(file));
        throwReadFailure(length);
    }
    position += length;
}

RsFileOutStream::RsFileOutStream(const char* path) : RsFileStream(path, true, true) {}

RsFileOutStream::RsFileOutStream(FILE* opened, size_t bufferSize)
    : RsFileStream(opened, bufferSize)
{
}

void RsFileOutStream::write(const void* data, uint32_t length)
{
    if (std::fwrite(data, length, 1, file) == 0)
        throwWriteFailure(length, errno);
    unflushed = length > UINT32_MAX - unflushed ? UINT32_MAX : unflushed + length;
}

void RsFileOutStream::flush()
{
    if (std::fflush(file) != 0)
        throwWriteFailure(unflushed, errno);
    unflushed = 0;
}
