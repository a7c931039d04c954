#include "OutputNames.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

void OutputNames::keep(size_t job, const std::vector<std::string>& names)
{
    size_t bytes = 0;
    for (const std::string& name : names)
        bytes += name.size() + 1;
    if (bytes > std::numeric_limits<uint32_t>::max() || job >= forgotten)
        throw std::bad_alloc();
    Output output{uint32_t(job), 0, 0, uint32_t(names.size())};
    if (!names.empty()) {
        if (blocks.empty() || bytes > blockSize - used) {
            blocks.push_back(std::make_unique<char[]>(std::max(bytes, blockSize)));
            used = 0;
        }
        output.block = uint32_t(blocks.size() - 1);
        output.offset = uint32_t(used);
        char* text = blocks.back().get() + used;
        for (const std::string& name : names) {
            // A model's name is zero-terminated text: it holds no zero byte of its own.
            std::memcpy(text, name.c_str(), name.size() + 1);
            text += name.size() + 1;
        }
        used += bytes;
    }
    outputs.push_back(output);
    liveNames += names.size();
    ++liveOutputs;
}

void OutputNames::forget(size_t job)
{
    auto output = std::lower_bound(outputs.begin(), outputs.end(), job,
                                   [](const Output& kept, size_t j) { return kept.job < j; });
    if (output == outputs.end() || output->job != job || output->block == forgotten)
        return;
    output->block = forgotten;
    liveNames -= output->count;
    --liveOutputs;
}
