#pragma once

// Streams over memory that record the length of every transfer, for the tests that
// check how many calls a block takes.

#include <cstdint>
#include <vector>

#include "serial/RsMemoryStream.h"
#include "serial/RsStream.h"

// Keeps everything written, and the length of every write call, in order.
class RecordingOutStream final : public RsOutStream {
public:
    void write(const void* data, uint32_t length) override
    {
        writes.push_back(length);
        memory.write(data, length);
    }

    std::vector<uint32_t> writes;
    RsMemoryOutStream memory;
};

// Reads from bytes in memory and keeps the length of every read call, in order.
class RecordingInStream final : public RsInStream {
public:
    explicit RecordingInStream(const std::vector<uint8_t>& bytes) : memory(bytes) {}

    void seek(int32_t offset) override { memory.seek(offset); }
    void skip(int32_t offset) override { memory.skip(offset); }
    uint32_t size() override { return memory.size(); }
    void read(void* buffer, uint32_t length) override
    {
        reads.push_back(length);
        memory.read(buffer, length);
    }
    uint32_t tell() override { return memory.tell(); }

    std::vector<uint32_t> reads;
    RsMemoryInStream memory;
};
