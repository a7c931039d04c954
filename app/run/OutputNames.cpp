/*
 * Packs the names of each output into shared blocks of text and records where they lie; forgetting
 * an output marks its record and lowers the live totals.
 */
#include "OutputNames.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

void OutputNames::keep(size_t job, const std::string& text, size_t count)
{
    const size_t bytes = text.size();
    // Keeps the casts to 32 bits below exact. A name takes at least its zero byte, so the count
    // cannot exceed the bytes.
    if (bytes > std::numeric_limits<uint32_t>::max() || count > bytes || job >= forgotten)
        throw std::bad_alloc();
    Output output{uint32_t(job), 0, 0, uint32_t(count)};
    if (count > 0) {
        if (blocks.empty() || bytes > blockSize - used) {
            blocks.push_back(std::make_unique<char[]>(std::max(bytes, blockSize)));
            used = 0;
        }
        output.block = uint32_t(blocks.size() - 1);
        output.offset = uint32_t(used);
        std::memcpy(blocks.back().get() + used, text.data(), bytes);
        used += bytes;
    }
    outputs.push_back(output);
    liveNames += count;
    ++liveOutputs;
}

void OutputNames::forget(size_t job)
{
    // The binary search relies on jobs having been kept in rising order.
    auto output = std::lower_bound(outputs.begin(), outputs.end(), job,
                                   [](const Output& kept, size_t j) { return kept.job < j; });
    // Forgetting a job twice must not lower the totals twice.
    if (output == outputs.end() || output->job != job || output->block == forgotten)
        return;
    output->block = forgotten;
    liveNames -= output->count;
    --liveOutputs;
}
