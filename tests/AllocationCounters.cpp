#include "AllocationCounters.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// The test program's operator new and delete

namespace {

// The watches and the failure switch are used on the test thread only, but some
// tests convert files on several threads at once, which allocate too.
std::atomic<size_t> requestCount{0};
std::atomic<size_t> largestRequest{0};
std::atomic<size_t> failingSize{0}; // 0: no request fails

constexpr size_t filledPrefix = 4096;

void* allocateBlock(size_t size) noexcept
{
    requestCount.fetch_add(1, std::memory_order_relaxed);
    size_t largest = largestRequest.load(std::memory_order_relaxed);
    while (size > largest &&
           !largestRequest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    if (failingSize != 0 && size == failingSize)
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block)
        std::memset(block, 0xA5, std::min(size, filledPrefix));
    return block;
}

} // namespace

void* operator new(size_t size)
{
    if (void* block = allocateBlock(size))
        return block;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    if (void* block = allocateBlock(size))
        return block;
    throw std::bad_alloc();
}

void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocateBlock(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocateBlock(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// Under AddressSanitizer a request that cannot be met must come back as a failure
// for the allocation tests, not end the program (CTest sets the same option).
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

AllocationWatch::AllocationWatch() : startRequests(requestCount)
{
    largestRequest = 0;
}

size_t AllocationWatch::requests() const
{
    return requestCount - startRequests;
}

size_t AllocationWatch::largest() const
{
    return largestRequest;
}

FailingAllocations::FailingAllocations(size_t bytes)
{
    failingSize = bytes;
}

FailingAllocations::~FailingAllocations()
{
    failingSize = 0;
}

