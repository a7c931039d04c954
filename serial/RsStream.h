#pragma once

#include <cstdint>

// Abstract binary streams. Every request either succeeds completely or throws an
// RsString; nothing returns an error code. Values travel in the machine's byte
// order, which the formats require to be little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the collision formats are stored as little-endian memory images");

class RsInStream {
public:
    virtual void seek(int32_t offset) = 0;
    virtual void skip(int32_t offset) = 0;
    virtual uint32_t size() = 0;
    virtual void read(void* buffer, uint32_t length) = 0;
    virtual uint32_t tell() = 0;

    uint32_t readUInt32();
    // Reads 4 bytes and throws "not a valide %s format" when they differ from `magic`.
    void checkMagic(const uint32_t& magic, const char* formatName);

    // Bytes between the read position and the end; 0 when positioned past the end.
    uint32_t remaining();

protected:
    // Streams are never destroyed through this interface, hence no virtual destructor.
    ~RsInStream() = default;
};

class RsOutStream {
public:
    virtual void write(const void* data, uint32_t length) = 0;
    // A zero-length transfer is a failure of the file streams; containers store
    // their (possibly null) element arrays through this guard instead.
    virtual void writeBlock(const void* data, uint32_t length);

protected:
    ~RsOutStream() = default;
};
