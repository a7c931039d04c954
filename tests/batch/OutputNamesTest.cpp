#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/run/OutputNames.h"

namespace {

using Kept = std::vector<std::pair<size_t, std::vector<std::string>>>;

Kept everyKept(const OutputNames& names)
{
    Kept kept;
    names.forEach([&](size_t job, const std::vector<std::string>& modelNames) {
        kept.emplace_back(job, modelNames);
    });
    return kept;
}

} // namespace

// Names of many outputs run over the blocks they are kept in, and one output holds
// more than a block: each comes back whole, in order, and a forgotten output is gone.
TEST(OutputNamesTest, NamesComeBackAcrossBlocksWithoutTheForgotten)
{
    OutputNames names;
    Kept expected;
    size_t nameCount = 0;
    for (size_t job = 0; job < 3000; ++job) {
        std::vector<std::string> modelNames;
        std::string text;
        // Every tenth output has no models; output 1500 has 1.5 MiB of names.
        const size_t count = job % 10 == 0 ? 0 : job == 1500 ? 30000 : job % 7 + 1;
        for (size_t i = 0; i < count; ++i) {
            modelNames.push_back("m" + std::to_string(job) + "_" + std::to_string(i) +
                                 std::string(job == 1500 ? 40 : i % 30, 'x'));
            text.append(modelNames.back().c_str(), modelNames.back().size() + 1);
        }
        names.keep(job * 2, text, count);
        if (job % 3 == 1) {
            names.forget(job * 2);
        } else {
            expected.emplace_back(job * 2, modelNames);
            nameCount += count;
        }
    }
    // Job numbers that were never kept, or forgotten already, change nothing.
    names.forget(1);
    names.forget(2);
    names.forget(1 << 20);

    EXPECT_EQ(names.outputCount(), expected.size());
    EXPECT_EQ(names.nameCount(), nameCount);
    EXPECT_EQ(everyKept(names), expected);
}
