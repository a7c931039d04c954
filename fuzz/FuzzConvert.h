#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How one input ended: the number of entries converted, and whether the reader or
// the writer refused the rest (with the refusal's message).
struct ConvertOutcome {
    uint32_t entries = 0;
    bool refused = false;
    std::string message;
    // Largest heap block and most heap held at once while the input was converted.
    size_t largestAllocation = 0;
    size_t peakHeap = 0;
};

// Runs the bytes through the whole conversion: VXColFileReader over them, readNext
// until it returns false, every model written by GTACol2FileWriter into memory.
// A refusal (an RsString) is the expected end of a damaged file; any other fault
// aborts the process so that libFuzzer and the replay both report it.
ConvertOutcome convertSource(const uint8_t* data, size_t size);

// Heap allowed for one input, per block and in total: a small multiple of its
// size, plus a little for the refusal message and the exception that carries it.
constexpr size_t heapPerInputByte = 64;
constexpr size_t heapAllowance = 16 * 1024;
