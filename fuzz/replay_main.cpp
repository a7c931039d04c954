// Runs the body of one fuzz target over saved inputs, so that a corpus or a crash
// file can be replayed as an ordinary test without libFuzzer:
//   fuzz_replay [-v] FILE_OR_DIRECTORY...            (body of fuzz_convert)
//   fuzz_replay_read_col [-v] FILE_OR_DIRECTORY...   (body of fuzz_read_col)
// The body is the target's own source file, linked in by CMake (see FuzzBody.h).
// Directories are walked recursively. A fault aborts the process exactly as under
// libFuzzer; otherwise the program prints how many inputs were handled completely
// and how many were refused. -v prints one line per input: the entries handled,
// the refusal, and the heap the input held.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzBody.h"

namespace {

struct Totals {
    unsigned inputs = 0;
    unsigned refused = 0;
    double largestRatio = 0;
};

bool replayFile(const std::filesystem::path& path, bool verbose, Totals& totals)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    FuzzOutcome outcome = fuzzBody(bytes.data(), bytes.size());
    ++totals.inputs;
    if (outcome.refused)
        ++totals.refused;
    // Below a few hundred bytes the fixed allowance (refusal message, exception)
    // dominates the ratio.
    if (bytes.size() >= 256)
        totals.largestRatio =
            std::max(totals.largestRatio, double(outcome.peakHeap) / double(bytes.size()));
    if (verbose)
        std::printf("%s: %zu Byte, %u entries%s%s, largest block %zu, peak heap %zu\n",
                    path.c_str(), bytes.size(), outcome.entries,
                    outcome.refused ? ", refused: " : "", outcome.message.c_str(),
                    outcome.largestAllocation, outcome.peakHeap);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool verbose = false;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else
            inputs.emplace_back(argv[i]);
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s [-v] FILE_OR_DIRECTORY...\n", argv[0]);
        return 2;
    }

    Totals totals;
    bool ok = true;
    for (const auto& input : inputs) {
        std::error_code error;
        if (std::filesystem::is_directory(input, error)) {
            // Sorted, so that a failing run names the same input every time.
            std::vector<std::filesystem::path> files;
            for (const auto& item : std::filesystem::recursive_directory_iterator(input))
                if (item.is_regular_file())
                    files.push_back(item.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                ok = replayFile(file, verbose, totals) && ok;
        } else {
            ok = replayFile(input, verbose, totals) && ok;
        }
    }
    std::printf("replayed %u inputs: %u handled completely, %u refused; peak heap at most "
                "%.1f x the input (inputs of 256 Byte or more)\n",
                totals.inputs, totals.inputs - totals.refused, totals.refused,
                totals.largestRatio);
    if (totals.inputs == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    return ok ? 0 : 1;
}
