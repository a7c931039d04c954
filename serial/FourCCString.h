#pragma once

#include "Serializable.h"

// A counted array of bytes holding a text.
class SerializableString : public DataContainer<char> {};

// An entry name of the source collision file: stored in whole groups of 4 bytes,
// the last group holding the terminating zero. `count` is always a multiple of 4.
class FourCCString : public SerializableString {
public:
    void resize(uint32_t n) override;
    void loadCount(RsInStream& in) override;

    // Reads 4-byte groups up to and including the first one that holds a zero byte.
    void readChunked(RsInStream& in);

    // The zero-terminated text, or "" when there is no array.
    const char* c_str() const { return data ? data : ""; }
};

// Two zero bytes of alignment after a block whose size leaves 2 modulo 4.
class OptionalPadding final : public SerializableObject {
public:
    explicit OptionalPadding(bool isPresent) : present(isPresent) {}

    bool present;

    void load(RsInStream&) override {}
    void store(RsOutStream& out) const override;
    uint32_t byteSize() const override { return present ? 2 : 0; }
};
