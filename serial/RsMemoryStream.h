#pragma once

#include <cstdint>
#include <vector>

#include "RsStream.h"

// Streams over bytes in memory, with the same failures as the file streams: a
// short or zero-length read and a zero-length write throw, a negative seek throws,
// a seek past the end succeeds and the next read there fails.
class RsMemoryInStream final : public RsInStream {
public:
    RsMemoryInStream(const void* bytes, uint32_t byteCount)
        : begin(static_cast<const uint8_t*>(bytes)), length(byteCount)
    {
    }
    explicit RsMemoryInStream(const std::vector<uint8_t>& bytes)
        : RsMemoryInStream(bytes.data(), static_cast<uint32_t>(bytes.size()))
    {
    }

    void seek(int32_t offset) override;
    void skip(int32_t offset) override;
    uint32_t size() override { return length; }
    void read(void* buffer, uint32_t count) override;
    uint32_t tell() override { return position; }

private:
    const uint8_t* begin;
    uint32_t length;
    uint32_t position = 0;
};

class RsMemoryOutStream final : public RsOutStream {
public:
    void write(const void* data, uint32_t length) override;

    std::vector<uint8_t> bytes;
};
