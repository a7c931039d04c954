// wextil-levelgen: writes a tree of source level collision files for the benchmarks.
//
//   wextil-levelgen [--seed N] [--shape large|small] [--total-mb N] [--files N]
//                   [--per-folder N] [--quiet] OUTDIR
//
// large: files of 20 to 50 MB (or --files of them), models of 100 KB to 1.1 MB.
// small: --files files (10000 unless given) around total / files bytes each
//        (a quarter to 1.75 times that), models of 0.5 to 16 KB.
// Each folder holds --per-folder sources (1 unless given): the batch run names an
// output after the folder of its source, so 1 gives one output per source and more
// make later sources replace earlier ones. Folders are grouped 100 to a zone:
// OUTDIR/z000/l00000/l00000.col. The same arguments give the same bytes.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LevelGenerator.h"

namespace {

constexpr uint64_t megabyte = 1024 * 1024;

struct Options {
    uint64_t seed = 1;
    bool small = false;
    uint64_t totalMb = 0; // 0: the shape's default
    uint32_t files = 0;   // 0: the shape's default
    uint32_t perFolder = 1;
    bool quiet = false;
    std::string outDir;
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "wextil-levelgen: %s\n"
                 "usage: wextil-levelgen [--seed N] [--shape large|small] [--total-mb N]\n"
                 "                       [--files N] [--per-folder N] [--quiet] OUTDIR\n",
                 problem);
    std::exit(2);
}

uint64_t parseNumber(const char* option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-')
        usage((std::string("not a number for ") + option + ": " + text).c_str());
    return value;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage((arg + " needs a value").c_str());
            return argv[++i];
        };
        if (arg == "--seed")
            options.seed = parseNumber("--seed", value());
        else if (arg == "--total-mb")
            options.totalMb = parseNumber("--total-mb", value());
        else if (arg == "--files")
            options.files = static_cast<uint32_t>(parseNumber("--files", value()));
        else if (arg == "--per-folder")
            options.perFolder = static_cast<uint32_t>(parseNumber("--per-folder", value()));
        else if (arg == "--shape") {
            std::string shape = value();
            if (shape != "large" && shape != "small")
                usage("--shape is large or small");
            options.small = shape == "small";
        } else if (arg == "--quiet")
            options.quiet = true;
        else if (!arg.empty() && arg[0] == '-')
            usage(("unknown option " + arg).c_str());
        else if (options.outDir.empty())
            options.outDir = arg;
        else
            usage("more than one OUTDIR");
    }
    if (options.outDir.empty())
        usage("OUTDIR missing");
    if (options.perFolder == 0)
        usage("--per-folder must be at least 1");
    if (options.totalMb == 0)
        options.totalMb = options.small ? 200 : 500;
    if (options.small && options.files == 0)
        options.files = 10000;
    return options;
}

// The size of every file, in bytes, summing to the total.
std::vector<uint64_t> planFiles(const Options& options, BenchRandom& random)
{
    const uint64_t total = options.totalMb * megabyte;
    std::vector<uint64_t> sizes;
    if (options.files != 0) {
        // Around the mean, then scaled so that the sizes add up to the total.
        double mean = double(total) / options.files;
        std::vector<double> weights(options.files);
        double sum = 0;
        for (double& weight : weights) {
            weight = options.small ? random.real(0.25f, 1.75f) : random.real(0.8f, 1.2f);
            sum += weight;
        }
        uint64_t planned = 0;
        for (double weight : weights) {
            uint64_t size = std::max<uint64_t>(64, uint64_t(weight / sum * mean * options.files));
            sizes.push_back(size);
            planned += size;
        }
        if (planned < total)
            sizes.back() += total - planned;
        return sizes;
    }
    // Large files of 20 to 50 MB until the total is reached; a remainder under
    // 1 MB joins the file before it rather than making a file of its own.
    uint64_t left = total;
    while (left > 0) {
        uint64_t size = std::min(uint64_t(random.between(20, 50)) * megabyte, left);
        if (left - size < megabyte)
            size = left;
        sizes.push_back(size);
        left -= size;
    }
    return sizes;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "wextil-levelgen: cannot create %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "wextil-levelgen: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root(options.outDir);
    if (fs::exists(root, error) && !fs::is_empty(root, error)) {
        std::fprintf(stderr, "wextil-levelgen: %s exists and is not empty\n", root.c_str());
        return 1;
    }

    BenchRandom planner(options.seed);
    const std::vector<uint64_t> sizes = planFiles(options, planner);
    const uint32_t minModel = options.small ? 512 : 100 * 1024;
    const uint32_t maxModel = options.small ? 16 * 1024 : 1100 * 1024;

    LevelStats totals;
    uint32_t folders = 0;
    for (size_t index = 0; index < sizes.size(); ++index) {
        const size_t folderIndex = index / options.perFolder;
        const size_t slot = index % options.perFolder;
        char zone[32], folder[32], name[64];
        std::snprintf(zone, sizeof zone, "z%03zu", folderIndex / 100);
        std::snprintf(folder, sizeof folder, "l%05zu", folderIndex);
        if (options.perFolder == 1)
            std::snprintf(name, sizeof name, "%s.col", folder);
        else
            std::snprintf(name, sizeof name, "%s_%zu.col", folder, slot);
        const fs::path directory = root / zone / folder;
        if (slot == 0) {
            fs::create_directories(directory, error);
            if (error) {
                std::fprintf(stderr, "wextil-levelgen: cannot create %s: %s\n",
                             directory.c_str(), error.message().c_str());
                return 1;
            }
            ++folders;
        }
        // Each file has a seed of its own, so a file does not depend on the ones
        // written before it, only on the seed and its place in the tree.
        LevelGenerator generator(BenchRandom(options.seed * 0x100000001B3ull + index).next());
        writeFile(directory / name, generator.makeFile(sizes[index], minModel, maxModel));
        totals += generator.stats();
    }

    if (!options.quiet)
        std::printf("%zu files in %u folders, %" PRIu64 " bytes (%.1f MiB): %" PRIu64
                    " models, %" PRIu64 " spheres, %" PRIu64 " lines, %" PRIu64
                    " vertices, %" PRIu64 " faces\n",
                    sizes.size(), folders, totals.bytes, double(totals.bytes) / megabyte,
                    totals.models, totals.spheres, totals.lines, totals.vertices, totals.faces);
    return 0;
}
