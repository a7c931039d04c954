#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "OutputFile.h"
#include "serial/RsFileStream.h"

// Outputs committed and not yet closed. Closing a file (and freeing its stream) is
// work the workers have time for: at more than one job the calling thread hands each
// output it named here, and the next file a worker starts closes them.
class CommittedOutputs {
public:
    void add(std::unique_ptr<OutputFile> file, std::unique_ptr<RsFileOutStream> stream)
    {
        std::lock_guard<std::mutex> hold(lock);
        held.push_back({std::move(file), std::move(stream)});
    }
    // Closes every output handed in so far. Any thread.
    void close()
    {
        std::vector<Output> closing;
        {
            std::lock_guard<std::mutex> hold(lock);
            closing.swap(held);
        }
    }

private:
    struct Output {
        std::unique_ptr<OutputFile> file;
        std::unique_ptr<RsFileOutStream> stream; // destroyed first: closes the output
    };
    std::mutex lock;
    std::vector<Output> held;
};
