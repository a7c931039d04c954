#include "SpareOutputFiles.h"

bool SpareOutputFiles::add(std::unique_ptr<OutputFile>& file,
                           std::unique_ptr<RsFileOutStream>& stream)
{
    if (!file || !file->reusable())
        return false;
    std::lock_guard<std::mutex> hold(lock);
    if (kept.size() >= most)
        return false;
    kept.push_back({std::move(file), std::move(stream)});
    return true;
}

int SpareOutputFiles::take()
{
    Output output;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (kept.empty())
            return -1;
        output = std::move(kept.back());
        kept.pop_back();
    }
    // The file stays open by the descriptor taken here while the output (and a stream
    // it may still have) closes; emptied only then, once nothing the stream held can
    // reach it.
    const int descriptor = output.file->releaseDescriptor();
    output.stream.reset();
    output.file.reset();
    return OutputFile::emptyForReuse(descriptor) ? descriptor : -1;
}

void SpareOutputFiles::close()
{
    std::vector<Output> closing;
    std::lock_guard<std::mutex> hold(lock);
    closing.swap(kept);
}
