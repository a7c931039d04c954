/*
 * Fields are put together byte by byte as little-endian values, so neither alignment nor the
 * machine's byte order matters. Reading past the end throws std::out_of_range from at(). The
 * comparisons return an AssertionResult, so a failing check prints both sizes and the bytes around
 * the first difference.
 */
#pragma once

// Reading fields out of written bytes, and comparing byte images with the first
// difference shown.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <vector>

#include "Bytes.h"

inline uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Widened before the shift, because a byte of 0x80 or more moved up by 24 does not fit an int.
    return uint32_t(bytes.at(offset)) | uint32_t(bytes.at(offset + 1)) << 8 |
           uint32_t(bytes.at(offset + 2)) << 16 | uint32_t(bytes.at(offset + 3)) << 24;
}

inline uint16_t u16At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint16_t(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

// Equal byte images, or the first difference with the bytes around it.
inline ::testing::AssertionResult sameBytes(const std::vector<uint8_t>& actual,
                                            const std::vector<uint8_t>& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // When one image is the start of the other, this stops at the shorter size, and only the
    // longer dump has a byte in brackets.
    size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first])
        ++first;
    auto dump = [first](const std::vector<uint8_t>& bytes) {
        std::ostringstream text;
        // Clamped because first - 8 would wrap for a difference near the start; a difference at
        // byte 20 shows bytes 12 to 27.
        size_t from = first < 8 ? 0 : first - 8;
        for (size_t i = from; i < bytes.size() && i < first + 8; ++i)
            text << (i == first ? "[" : "") << std::hex << std::setw(2) << std::setfill('0')
                 << unsigned(bytes[i]) << (i == first ? "]" : "") << ' ';
        return text.str();
    };
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " (actual) and " << expected.size()
           << " (expected), first difference at byte " << first << "\n  actual:   "
           << dump(actual) << "\n  expected: " << dump(expected);
}

inline ::testing::AssertionResult sameBytes(const std::vector<uint8_t>& actual,
                                            const Bytes& expected)
{
    return sameBytes(actual, expected.bytes);
}
