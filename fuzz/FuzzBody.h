#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How one input ended: the number of entries read, and whether the reader (or the
// writer) refused the rest, with the refusal's message.
struct FuzzOutcome {
    uint32_t entries = 0;
    bool refused = false;
    std::string message;
    // Largest heap block and most heap held at once while the input was handled.
    size_t largestAllocation = 0;
    size_t peakHeap = 0;
};

// The body of one fuzz target, run by its libFuzzer entry point and by its replay
// program: fuzz_convert.cpp (the whole conversion of a source file) or
// fuzz_read_col.cpp (the reader of GTA collision files); CMake links one of them.
// A refusal (an RsString) is the expected end of a damaged file; any other fault
// aborts the process so that libFuzzer and the replay both report it.
FuzzOutcome fuzzBody(const uint8_t* data, size_t size);

// Reports a broken invariant and aborts, which libFuzzer and the replay take as a
// finding.
[[noreturn]] void finding(const char* what, unsigned long long got, unsigned long long expected);
