#pragma once

#include <cstddef>

// Heap allowed for one input, per block and in total: a small multiple of its size,
// plus a little for the refusal message and the exception that carries it. A block
// or a total beyond it aborts the process with the stack of the allocation.
class HeapBudget {
public:
    static constexpr size_t perInputByte = 64;
    static constexpr size_t allowance = 16 * 1024;

    struct Figures {
        size_t largestAllocation = 0;
        size_t peakHeap = 0;
    };

    // Counts the heap from now on for an input of `inputSize` bytes, with `fixed`
    // bytes more for what the work takes whatever the input (a drawing's raster).
    static void start(size_t inputSize, size_t fixed = 0);
    // Stops counting (again, if it had stopped) and gives what was counted.
    static Figures stop();
};
