#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "OutputFile.h"
#include "serial/RsFileStream.h"

// Outputs that went unnamed (held back for a later file of the same output name,
// which took their place), kept open to be written again as later outputs of the
// run. Freed, each would leave the file system a file to free and the next output
// one to make: on ext4 without a journal, making a file steps over every file freed
// in the last minutes, so that a run that replaces thousands of outputs grows slower
// with each. Only unnamed files are kept (Linux); the others close as committed
// outputs do.
class SpareOutputFiles {
public:
    SpareOutputFiles() = default;
    SpareOutputFiles(const SpareOutputFiles&) = delete;
    SpareOutputFiles& operator=(const SpareOutputFiles&) = delete;

    // Keeps the output's file for a later output and returns true, taking both; false
    // (taking neither) where the file is not one to write again, or enough are kept.
    // Any thread.
    bool add(std::unique_ptr<OutputFile>& file, std::unique_ptr<RsFileOutStream>& stream);
    // An emptied unnamed file of the output folder, whose descriptor the caller owns
    // now, or -1 where none is kept. Any thread: the file is emptied there.
    int take();
    // Closes every file kept. Any thread.
    void close();

private:
    struct Output {
        std::unique_ptr<OutputFile> file;
        std::unique_ptr<RsFileOutStream> stream; // destroyed first: closes the output
    };
    // A few: outputs go unnamed at most one a turn, and every file started takes one.
    static constexpr size_t most = 4;
    std::mutex lock;
    std::vector<Output> kept;
};
