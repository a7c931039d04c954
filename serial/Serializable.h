#pragma once

#include <cstdint>

#include "RsContainer.h"
#include "RsStream.h"

// Everything stored on disk answers three questions: read yourself, write
// yourself, how many bytes you take. Objects are never destroyed through these
// interfaces, hence the protected non-virtual destructors.
class SerializableObject {
public:
    virtual void load(RsInStream& in) = 0;
    virtual void store(RsOutStream& out) const = 0;
    virtual uint32_t byteSize() const = 0;

protected:
    ~SerializableObject() = default;
};

// A counted array: an element block that can travel with or without the 4-byte
// element count in front of it.
class SerializableContainer : public SerializableObject {
public:
    virtual void storeCount(RsOutStream& out) const = 0;
    virtual void loadCount(RsInStream& in) = 0;
    virtual uint32_t countSize() const = 0;
    virtual void resize(uint32_t n) = 0;

    void loadCounted(RsInStream& in)
    {
        loadCount(in);
        load(in);
    }
    void storeCounted(RsOutStream& out) const
    {
        storeCount(out);
        store(out);
    }
    uint32_t countedSize() const { return byteSize() + countSize(); }

protected:
    ~SerializableContainer() = default;
};

// A count read from a damaged file is not trusted with an allocation: when
// count x elementSize bytes cannot follow in the stream, the read fails at once,
// with the message the read of that block would have given.
void requireBlockInStream(RsInStream& in, uint32_t count, uint32_t elementSize);

// A counted array of plain records whose memory image is their stored form.
template <typename T>
class DataContainer : public ClonableContainer<T>, public SerializableContainer {
public:
    using ClonableContainer<T>::ClonableContainer;
    DataContainer() = default;
    DataContainer(const DataContainer&) = default;
    DataContainer& operator=(const DataContainer&) = default;

    uint32_t byteSize() const override { return this->count * static_cast<uint32_t>(sizeof(T)); }
    uint32_t countSize() const override { return 4; }

    void resize(uint32_t n) override
    {
        this->release();
        this->allocate(n, nullptr);
    }

    void loadCount(RsInStream& in) override
    {
        uint32_t n = in.readUInt32();
        requireBlockInStream(in, n, sizeof(T));
        // The block read next fills every element; nothing to zero first.
        this->release();
        this->allocateForOverwrite(n);
    }

    void load(RsInStream& in) override
    {
        if (this->count == 0)
            return;
        uint32_t n = byteSize();
        if (n != 0 && this->data != nullptr)
            in.read(this->data, n);
    }

    void storeCount(RsOutStream& out) const override { out.write(&this->count, 4); }

    void store(RsOutStream& out) const override
    {
        if (this->count == 0)
            return;
        out.writeBlock(this->data, byteSize());
    }
};
