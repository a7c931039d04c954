#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "RsErrors.h"
#include "RsString.h"

// Fixed-size counted arrays. A container owns one heap block of exactly `count`
// elements (none when `count` is 0) and never grows in place: building, assigning,
// resizing or loading it drops every previous element first.
template <typename T>
class RsContainer {
public:
    uint32_t count = 0;
    T* data = nullptr;

    // Elements whose bytes are all there is to them: copied as blocks, and stored in
    // blocks that need no construction before a caller fills them.
    static constexpr bool plainRecords =
        std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value;

    RsContainer() = default;
    RsContainer(const RsContainer&) = delete; // derived classes copy through copyElements
    virtual ~RsContainer() { freeBlock(data); }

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
        // The non-throwing form: a sanitizer's allocator reports failure by null too.
        T* block = new (std::nothrow) T[n];
        if (!block)
            throwArrayAllocationFailure(n);
        data = block;
        count = n;
        if (source)
            copyElements(source);
    }

    // Sizes an empty container to n elements that the caller overwrites at once, as
    // a read from a stream or a conversion does: plain records are not zero-filled
    // first, other elements are default-constructed as by allocate.
    void allocateForOverwrite(uint32_t n)
    {
        if constexpr (!plainRecords) {
            allocate(n, nullptr);
        } else {
            count = 0;
            data = nullptr;
            if (n == 0)
                return;
            // new T[n] would run each element's zeroing initialisers; a record whose
            // bytes all come from the caller needs only the storage.
            void* block = ::operator new[](size_t(n) * sizeof(T), std::nothrow);
            if (!block)
                throwArrayAllocationFailure(n);
            data = static_cast<T*>(block);
            count = n;
        }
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

    // Takes over the element block of a container of records with the same memory
    // image (plain records of one size), which is left empty; the old elements go.
    // A conversion that rewrites a block in place hands it on this way, uncopied.
    template <typename U>
    void adoptBlock(RsContainer<U>& other) noexcept
    {
        static_assert(plainRecords && RsContainer<U>::plainRecords && sizeof(T) == sizeof(U) &&
                          alignof(T) == alignof(U),
                      "only blocks of records laid out alike change hands");
        release();
        data = reinterpret_cast<T*>(other.data);
        count = other.count;
        other.data = nullptr;
        other.count = 0;
    }

    // Drops every element; the container is empty afterwards.
    void release()
    {
        freeBlock(data);
        data = nullptr;
        count = 0;
    }

protected:
    virtual void copyElements(const T* source) = 0;

private:
    // A block of plain records comes from operator new[] either way: raw from
    // allocateForOverwrite, or from new T[n], which adds no array header for elements
    // without a destructor. Both are freed alike; no element needs destroying.
    static void freeBlock(T* block)
    {
        if constexpr (plainRecords) {
            if (block)
                ::operator delete[](static_cast<void*>(block));
        } else {
            delete[] block;
        }
    }

    void checkIndex(uint32_t index) const
    {
        if (index >= count)
            throwIndexOutOfBounds(index, count);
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
