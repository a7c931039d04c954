// wextil-bench-pipeline: the conversion of one source file after another, in
// process, through memory streams, so that a change to the core can be judged
// without the disk. Rates are bytes of source input per second.
//
// Shapes: large_models (one 32 MiB file of 100 KB to 1.1 MB models), small_models
// (one 32 MiB file of 0.5 to 16 KB models), small_files (512 files of about 20 KB,
// each with a reader, a writer and a model of its own, as the batch run does).
// For each shape: the whole pipeline, the whole pipeline with the game checks of
// each model between writing it and reading the next (as the batch run does),
// reading and converting alone, writing alone, and the checks alone over models
// kept in memory.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "LevelGenerator.h"
#include "col2/GTACol2FileWriter.h"
#include "collision/ColModelChecks.h"
#include "collision/VXColFileReader.h"
#include "serial/RsMemoryStream.h"
#include "serial/RsString.h"

namespace {

enum class Shape { largeModels, smallModels, smallFiles };

struct Corpus {
    std::vector<std::vector<uint8_t>> files;
    uint64_t bytes = 0;
    uint64_t models = 0;
};

constexpr uint64_t mebibyte = 1024 * 1024;

Corpus makeCorpus(Shape shape)
{
    Corpus corpus;
    LevelGenerator generator(shape == Shape::largeModels   ? 11
                             : shape == Shape::smallModels ? 12
                                                           : 13);
    switch (shape) {
    case Shape::largeModels:
        corpus.files.push_back(generator.makeFile(32 * mebibyte, 100 * 1024, 1100 * 1024));
        break;
    case Shape::smallModels:
        corpus.files.push_back(generator.makeFile(32 * mebibyte, 512, 16 * 1024));
        break;
    case Shape::smallFiles: {
        BenchRandom sizes(14);
        for (int i = 0; i < 512; ++i)
            corpus.files.push_back(
                generator.makeFile(uint64_t(sizes.real(5000, 35000)), 512, 16 * 1024));
        break;
    }
    }
    for (const auto& file : corpus.files)
        corpus.bytes += file.size();
    corpus.models = generator.stats().models;
    return corpus;
}

// Reads every entry of `file` and writes it to `out`, with the game checks of each
// when `checks` is given; returns the entries written.
uint64_t convertFile(const std::vector<uint8_t>& file, RsMemoryOutStream& out,
                     uint64_t* losses = nullptr, ColModelChecks* checks = nullptr)
{
    RsMemoryInStream in(file);
    VXColFileReader reader(in);
    GTACol2FileWriter writer(out);
    ColModel model;
    uint64_t entries = 0;
    while (reader.readNext(model)) {
        writer.writeModel(model);
        // A name longer than the entry's name field is cut.
        if (losses && model.name.c_str() && std::strlen(model.name.c_str()) > 23)
            ++*losses;
        if (checks)
            checks->check(model, writer.stored());
        ++entries;
    }
    if (losses)
        *losses += writer.clampedComponents();
    return entries;
}

// Each shape is generated once and checked once: every entry must come through
// the reader and the writer, and nothing may be stored with loss, or the figures
// would not describe a real conversion.
const Corpus& corpusFor(Shape shape, benchmark::State& state)
{
    static std::unique_ptr<Corpus> corpora[3];
    static bool checked[3] = {};
    const int slot = static_cast<int>(shape);
    if (!corpora[slot]) {
        corpora[slot] = std::make_unique<Corpus>(makeCorpus(shape));
        try {
            uint64_t entries = 0, losses = 0;
            for (const auto& file : corpora[slot]->files) {
                RsMemoryOutStream out;
                entries += convertFile(file, out, &losses);
            }
            checked[slot] = entries == corpora[slot]->models && losses == 0;
        } catch (const RsString& message) {
            state.SkipWithError(message.c_str());
            return *corpora[slot];
        }
    }
    if (!checked[slot])
        state.SkipWithError("the generated level set did not convert cleanly");
    return *corpora[slot];
}

void reportRates(benchmark::State& state, const Corpus& corpus)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(corpus.models));
    state.counters["input_MiB"] = double(corpus.bytes) / mebibyte;
}

void BM_Pipeline(benchmark::State& state, Shape shape)
{
    const Corpus& corpus = corpusFor(shape, state);
    // One output stream whose capacity stays between iterations, like the page
    // cache behind a file: the rate is that of the core, not of growing a vector.
    RsMemoryOutStream out;
    out.bytes.reserve(corpus.bytes);
    for (auto _ : state) {
        for (const auto& file : corpus.files) {
            out.bytes.clear();
            benchmark::DoNotOptimize(convertFile(file, out));
            benchmark::ClobberMemory();
        }
    }
    reportRates(state, corpus);
}

void BM_CheckedPipeline(benchmark::State& state, Shape shape)
{
    const Corpus& corpus = corpusFor(shape, state);
    RsMemoryOutStream out;
    out.bytes.reserve(corpus.bytes);
    for (auto _ : state) {
        for (const auto& file : corpus.files) {
            out.bytes.clear();
            ColModelChecks checks;
            benchmark::DoNotOptimize(convertFile(file, out, nullptr, &checks));
            benchmark::DoNotOptimize(checks.finding(ColModelChecks::degenerateFace).count);
            benchmark::ClobberMemory();
        }
    }
    reportRates(state, corpus);
}

void BM_ReadConvert(benchmark::State& state, Shape shape)
{
    const Corpus& corpus = corpusFor(shape, state);
    for (auto _ : state) {
        for (const auto& file : corpus.files) {
            RsMemoryInStream in(file);
            VXColFileReader reader(in);
            ColModel model;
            while (reader.readNext(model))
                benchmark::DoNotOptimize(model.vertices.data);
            benchmark::ClobberMemory();
        }
    }
    reportRates(state, corpus);
}

using FileModels = std::vector<std::vector<std::unique_ptr<ColModel>>>;

// The converted models of every file, kept in memory so that only the step
// measured runs.
FileModels convertedModels(const Corpus& corpus)
{
    FileModels models;
    for (const auto& file : corpus.files) {
        RsMemoryInStream in(file);
        VXColFileReader reader(in);
        models.emplace_back();
        auto next = std::make_unique<ColModel>();
        while (reader.readNext(*next)) {
            models.back().push_back(std::move(next));
            next = std::make_unique<ColModel>();
        }
    }
    return models;
}

void BM_Write(benchmark::State& state, Shape shape)
{
    const Corpus& corpus = corpusFor(shape, state);
    const FileModels models = convertedModels(corpus);
    RsMemoryOutStream out;
    out.bytes.reserve(corpus.bytes);
    for (auto _ : state) {
        for (const auto& fileModels : models) {
            out.bytes.clear();
            GTACol2FileWriter writer(out);
            for (const auto& model : fileModels)
                writer.writeModel(*model);
            benchmark::ClobberMemory();
        }
    }
    reportRates(state, corpus);
}

// The game checks of each output, one set of checks per file as the batch run makes.
void BM_Checks(benchmark::State& state, Shape shape)
{
    const Corpus& corpus = corpusFor(shape, state);
    const FileModels models = convertedModels(corpus);
    for (auto _ : state) {
        for (const auto& fileModels : models) {
            ColModelChecks checks;
            for (const auto& model : fileModels)
                checks.check(*model);
            benchmark::DoNotOptimize(checks.finding(ColModelChecks::degenerateFace).count);
        }
    }
    reportRates(state, corpus);
}

} // namespace

BENCHMARK_CAPTURE(BM_Pipeline, large_models, Shape::largeModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, small_models, Shape::smallModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, small_files, Shape::smallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckedPipeline, large_models, Shape::largeModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckedPipeline, small_models, Shape::smallModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckedPipeline, small_files, Shape::smallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadConvert, large_models, Shape::largeModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadConvert, small_models, Shape::smallModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadConvert, small_files, Shape::smallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, large_models, Shape::largeModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, small_models, Shape::smallModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, small_files, Shape::smallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Checks, large_models, Shape::largeModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Checks, small_models, Shape::smallModels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Checks, small_files, Shape::smallFiles)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
