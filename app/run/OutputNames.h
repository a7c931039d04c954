#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The model names of the outputs of a run as they stand, kept for the end of the
// run at a few bytes more than their text: each output's names follow one another
// in blocks of text, a zero byte after each. An output replaced later is forgotten;
// its text stays in its block until the run ends (a replaced output's names are
// those of one source file).
class OutputNames {
public:
    // The `count` names of the output of job `job`, committed after every output kept
    // so far: `text` holds them one after another, each followed by a zero byte.
    void keep(size_t job, const std::string& text, size_t count);
    // The output of job `job` is no longer in the output folder.
    void forget(size_t job);
    // The names of every output kept and not forgotten.
    size_t nameCount() const { return liveNames; }
    size_t outputCount() const { return liveOutputs; }
    // Calls `each(job, names)` for every output kept and not forgotten, in the order
    // they were kept.
    template <class Each>
    void forEach(Each&& each) const
    {
        std::vector<std::string> names;
        for (const Output& output : outputs) {
            if (output.block == forgotten)
                continue;
            names.clear();
            const char* text = output.count ? blocks[output.block].get() + output.offset : nullptr;
            for (uint32_t i = 0; i < output.count; ++i) {
                names.emplace_back(text);
                text += names.back().size() + 1;
            }
            each(output.job, names);
        }
    }

private:
    // Where one output's names are, 16 bytes: a run has fewer than 2^32 jobs.
    struct Output {
        uint32_t job;
        uint32_t block; // `forgotten` once the output is no longer there
        uint32_t offset;
        uint32_t count;
    };
    static constexpr uint32_t forgotten = UINT32_MAX;
    // Blocks of 1 MiB, or of one output's names where they take more.
    static constexpr size_t blockSize = 1 << 20;

    std::deque<Output> outputs; // by job, as kept; a deque grows without copying
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t used = 0; // of the last block
    size_t liveNames = 0;
    size_t liveOutputs = 0;
};
