#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "sourcefile/FileId.h"
#include "collision/ColModelChecks.h"
#include "collision/ConversionOptions.h"

class CommittedOutputs;
class OutputFile;
class OutputFolder;
class OutputSync;
class RsFileOutStream;
class SpareOutputFiles;
class LargeFilePipeline;
struct BatchJob;
struct RunSettings;

// What one file's conversion gave, up to but not including its commit: the output
// written and flushed under no name of its own yet, or the failure.
struct ConvertedFile {
    bool pastTheLast = false; // the listing ended before this job
    // What the stream holds still goes to the file system at the commit, on the
    // calling thread.
    bool flushAtCommit = false;
    // The next file listed has the same output: its writeback is left to the run's
    // last sync (see SourceConversion::sendToDisk).
    bool replacedSoon = false;
    std::unique_ptr<OutputFile> outputFile;
    std::unique_ptr<RsFileOutStream> stream; // destroyed after `pipeline`: closes the output
    // A large output's writes still being made beside the worker, waited for at the
    // commit.
    std::unique_ptr<LargeFilePipeline> pipeline;
    std::exception_ptr failure;
    uint64_t models = 0;
    uint64_t bytesWritten = 0;
    uint64_t clamped = 0;
    std::string firstClamped; // the first model with a vertex component clamped
    ConversionCounts changed; // what the conversion mended in the models
    FileId writtenId;         // the output's file, the same once committed
    ColModelChecks checks;    // what the game would do badly with the output

    ConvertedFile();
    ConvertedFile(ConvertedFile&&) noexcept;
    ConvertedFile& operator=(ConvertedFile&&) noexcept;
    ~ConvertedFile();
};

// Converts one source into one output that has no name of its own yet: opens the
// source (only if it is still the file listed), reads every model, converts it,
// writes it as a COL2 entry and runs the game checks over what was stored. Runs on
// any thread and touches nothing shared but the sources and the count of the
// conversions under way.
class SourceConversion {
public:
    SourceConversion(const RunSettings& settings, const ConversionOptions& options,
                     const OutputFolder& outputFolder, OutputSync& outputSync,
                     CommittedOutputs& committed, SpareOutputFiles& spares);

    // `lastListed`: the job is the last of the run, the listing over. `replacedSoon`:
    // the next job listed has the same output, which will likely replace this one.
    ConvertedFile convert(const BatchJob& job, bool lastListed = false,
                          bool replacedSoon = false) const;
    // The writes a conversion left to the calling thread, made before the output is
    // named: flushed and handed to the disk. Throws RsString.
    void finishWrites(ConvertedFile& file) const;

    const RunSettings& settings;

private:
    // Flushes the output and hands its bytes to the disk: the writeback started, or
    // the output left to `outputSync`.
    void sendToDisk(ConvertedFile& file) const;

    const ConversionOptions& conversion;
    const OutputFolder& outputFolder;
    OutputSync& outputSync;
    CommittedOutputs& committed;
    SpareOutputFiles& spares; // files of outputs that went unnamed, to write again
    mutable std::atomic<unsigned> converting{0}; // conversions under way, on any thread
};
