#pragma once

// The test program replaces the global operator new and delete
// (AllocationCounters.cpp): every request is counted, the start of every new block
// is filled with 0xA5 so that a default state the code relies on must really be
// set, and requests of one chosen size can be made to fail.

#include <cstddef>

// Counts the requests made while it lives (one watch at a time).
class AllocationWatch {
public:
    AllocationWatch();
    size_t requests() const;
    // The largest single request, in bytes.
    size_t largest() const;

private:
    size_t startRequests;
};

// While it lives, every request of exactly `bytes` bytes fails as if memory were
// exhausted (throwing new throws std::bad_alloc, nothrow new returns null).
class FailingAllocations {
public:
    explicit FailingAllocations(size_t bytes);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
