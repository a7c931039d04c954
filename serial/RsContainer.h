#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "RsString.h"

// Fixed-size counted arrays. A container owns one heap block of exactly `count`
// elements (none when `count` is 0) and never grows in place: building, assigning,
// resizing or loading it drops every previous element first.
template <typename T>
class RsContainer {
public:
    uint32_t count = 0;
    T* data = nullptr;

    RsContainer() = default;
    RsContainer(const RsContainer&) = delete; // derived classes copy through copyElements
    virtual ~RsContainer() { delete[] data; }

    RsContainer& operator=(const RsContainer& other)
    {
        if (this != &other) {
            release();
            allocate(other.count, other.data);
        }
        return *this;
    }

    // Sizes an empty container to n default-constructed elements and, when `source`
    // is given, copies n elements from it by the container's own copy rule. After a
    // failed allocation the container is left empty.
    void allocate(uint32_t n, const T* source)
    {
        count = 0;
        data = nullptr;
        if (n == 0)
            return;
        T* block;
        try {
            block = new T[n];
        } catch (const std::bad_alloc&) {
            throw RsString("failed to alocate Array with %u elements", 64, n);
        }
        data = block;
        count = n;
        if (source)
            copyElements(source);
    }

    T& at(uint32_t index)
    {
        checkIndex(index);
        return data[index];
    }
    const T& at(uint32_t index) const
    {
        checkIndex(index);
        return data[index];
    }

    // Exchanges the element arrays of two containers of the same type.
    void swap(RsContainer& other) noexcept
    {
        std::swap(count, other.count);
        std::swap(data, other.data);
    }

    // Drops every element; the container is empty afterwards.
    void release()
    {
        delete[] data;
        data = nullptr;
        count = 0;
    }

protected:
    virtual void copyElements(const T* source) = 0;

private:
    void checkIndex(uint32_t index) const
    {
        if (index >= count)
            throw RsString("Array index out of bounds: no index %u in Array with %u elements",
                           64, index, count);
    }
};

// Elements that are plain records or pointers, copied as one block of bytes.
template <typename T>
class ClonableContainer : public RsContainer<T> {
    static_assert(std::is_trivially_copyable<T>::value,
                  "block-copied elements must be plain records");

public:
    ClonableContainer() = default;
    ClonableContainer(uint32_t n, const T* source) { this->allocate(n, source); }
    ClonableContainer(const ClonableContainer& other) : RsContainer<T>()
    {
        this->allocate(other.count, other.data);
    }
    ClonableContainer& operator=(const ClonableContainer& other)
    {
        RsContainer<T>::operator=(other);
        return *this;
    }

protected:
    void copyElements(const T* source) override
    {
        std::memcpy(static_cast<void*>(this->data), source, sizeof(T) * this->count);
    }
};

// Non-owning pointers to the parts of a composite record, in file order.
template <typename T>
class PtrArray : public ClonableContainer<T*> {
public:
    PtrArray(std::initializer_list<T*> parts)
    {
        this->allocate(static_cast<uint32_t>(parts.size()), parts.begin());
    }
};

// Elements that own resources, copied one by one through their assignment.
template <typename T>
class ObjContainer : public RsContainer<T> {
public:
    ObjContainer() = default;
    ObjContainer(const ObjContainer& other) : RsContainer<T>()
    {
        this->allocate(other.count, other.data);
    }
    ObjContainer& operator=(const ObjContainer& other)
    {
        RsContainer<T>::operator=(other);
        return *this;
    }

protected:
    void copyElements(const T* source) override
    {
        for (uint32_t i = 0; i < this->count; ++i)
            if (&source[i] != &this->data[i])
                this->data[i] = source[i];
    }
};

class StringArray : public ObjContainer<RsString> {
public:
    StringArray(std::initializer_list<const char*> texts);
};
