// wextil-bench-listing: the batch run's listing of a tree of empty folders (10,000 to
// 300,000), the part of a run that grows with the folders rather than the bytes. The
// time per folder should stay flat as the tree grows. The trees are made once in the
// temporary folder (TMPDIR) and removed at the end.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "app/run/BatchObserver.h"
#include "app/run/SourceListing.h"

namespace {

class QuietObserver final : public BatchObserver {};

// Folders below a root: `folders / 1000` folders of 1000 empty folders each.
class EmptyTrees {
public:
    ~EmptyTrees()
    {
        std::error_code ignored;
        for (const auto& tree : trees)
            std::filesystem::remove_all(tree.second, ignored);
    }

    const std::string& tree(int64_t folders)
    {
        auto found = trees.find(folders);
        if (found != trees.end())
            return found->second;
        std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("wextil-listing-" + std::to_string(folders));
        std::filesystem::remove_all(root);
        for (int64_t parent = 0; parent < folders / 1000; ++parent)
            for (int child = 0; child < 1000; ++child)
                std::filesystem::create_directories(root / std::to_string(parent) /
                                                    std::to_string(child));
        return trees[folders] = root.string();
    }

private:
    std::map<int64_t, std::string> trees;
};

EmptyTrees emptyTrees;

void BM_ListingEmptyFolders(benchmark::State& state)
{
    const std::string& root = emptyTrees.tree(state.range(0));
    QuietObserver observer;
    for (auto _ : state) {
        SourceListing listing(observer);
        if (!listing.list(root))
            state.SkipWithError("the tree cannot be listed");
        benchmark::DoNotOptimize(listing.sources.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_ListingEmptyFolders)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
