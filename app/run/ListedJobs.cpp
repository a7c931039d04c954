#include "ListedJobs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// One job as kept: its source's identity and where its paths' text is.
struct KeptJob {
    FileId sourceId;
    uint32_t textBlock;
    uint32_t textOffset;
};

// How much of `path` the folder takes: all of the folder where it begins the path.
size_t folderPart(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0 ? folder.size() : 0;
}

size_t keptLength(const std::string& path, const std::string& folder)
{
    return 1 + path.size() - folderPart(path, folder) + 1;
}

// Keeps the text of one path at `text`: a byte that says whether the run's folder
// begins it (1) or not (0), then the rest of the path and its zero byte. Returns
// where the next text goes.
char* keepPath(char* text, const std::string& path, const std::string& folder)
{
    const size_t from = folderPart(path, folder);
    *text++ = from > 0 ? 1 : 0;
    std::memcpy(text, path.c_str() + from, path.size() - from + 1);
    return text + path.size() - from + 1;
}

// The kept text of the path that follows the one at `text`.
const char* nextKept(const char* text)
{
    return text + 1 + std::strlen(text + 1) + 1;
}

const char* keptPath(const char* text, const std::string& folder, std::string& path)
{
    const bool inFolder = *text++ == 1;
    const size_t length = std::strlen(text);
    path.reserve((inFolder ? folder.size() : 0) + length);
    if (inFolder)
        path = folder;
    path.append(text, length);
    return text + length + 1;
}

template <typename T>
T** zeroedTable(size_t count)
{
    // Zeroed pages the system hands out only once written.
    T** table = static_cast<T**>(std::calloc(count, sizeof(T*)));
    if (!table)
        throw std::bad_alloc();
    return table;
}

} // namespace

struct ListedJobs::Blocks {
    Blocks() : jobs(zeroedTable<KeptJob>(blockCount))
    {
        try {
            texts = zeroedTable<char>(textBlockCount);
        } catch (...) {
            std::free(jobs);
            throw;
        }
    }
    ~Blocks()
    {
        for (size_t i = 0; i < blockCount && jobs[i]; ++i)
            delete[] jobs[i];
        for (size_t i = 0; i < textBlockCount && texts[i]; ++i)
            delete[] texts[i];
        std::free(jobs);
        std::free(texts);
    }
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    KeptJob& at(size_t index) const { return jobs[index / blockSize][index % blockSize]; }

    KeptJob** jobs;
    char** texts;
    size_t textBlocks = 0;  // in use
    size_t textUsed = 0;    // of the last one
};

ListedJobs::ListedJobs(std::string sourceFolderText, std::string outputFolderText)
    : sourceFolder(std::move(sourceFolderText)), outputFolder(std::move(outputFolderText)),
      blocks(std::make_unique<Blocks>())
{
}

ListedJobs::~ListedJobs() = default;

void ListedJobs::add(const std::string& sourcePath, const std::string& outputPath,
                     const FileId& sourceId)
{
    const size_t index = count.load(std::memory_order_relaxed);
    if (index == blockSize * blockCount)
        throw std::bad_alloc();
    const size_t textLength =
        keptLength(sourcePath, sourceFolder) + keptLength(outputPath, outputFolder);
    // Whatever memory the job takes is taken before anything changes.
    KeptJob*& block = blocks->jobs[index / blockSize];
    if (!block)
        block = new KeptJob[blockSize];
    if (blocks->textBlocks == 0 || textLength > textBlockSize - blocks->textUsed) {
        if (blocks->textBlocks == textBlockCount)
            throw std::bad_alloc();
        blocks->texts[blocks->textBlocks] = new char[std::max(textLength, textBlockSize)];
        ++blocks->textBlocks;
        blocks->textUsed = 0;
    }
    char* text = blocks->texts[blocks->textBlocks - 1] + blocks->textUsed;
    keepPath(keepPath(text, sourcePath, sourceFolder), outputPath, outputFolder);
    block[index % blockSize] =
        KeptJob{sourceId, uint32_t(blocks->textBlocks - 1), uint32_t(blocks->textUsed)};
    // A job's text fills a block of its own where it takes more than one.
    blocks->textUsed = std::min(blocks->textUsed + textLength, textBlockSize);
    bool wake;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Published with the count: a reader that sees it sees the job.
        count.store(index + 1, std::memory_order_release);
        wake = waiting > 0;
    }
    if (wake)
        grown.notify_all();
}

void ListedJobs::addSkip(const BatchFinding& finding)
{
    std::lock_guard<std::mutex> hold(lock);
    skips.push_back({count.load(std::memory_order_relaxed), finding});
    anySkip = true;
}

void ListedJobs::end()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
    }
    grown.notify_all();
}

BatchJob ListedJobs::at(size_t index) const
{
    const KeptJob& kept = blocks->at(index);
    BatchJob job;
    job.sourceId = kept.sourceId;
    const char* text = blocks->texts[kept.textBlock] + kept.textOffset;
    keptPath(keptPath(text, sourceFolder, job.sourcePath), outputFolder, job.outputPath);
    return job;
}

FileId ListedJobs::sourceIdAt(size_t index) const
{
    return blocks->at(index).sourceId;
}

bool ListedJobs::sameOutput(size_t a, size_t b) const
{
    // The same path is kept the same way: compared as kept, nothing is made.
    auto outputOf = [&](size_t index) {
        const KeptJob& kept = blocks->at(index);
        return nextKept(blocks->texts[kept.textBlock] + kept.textOffset);
    };
    const char* first = outputOf(a);
    const char* second = outputOf(b);
    return first[0] == second[0] && std::strcmp(first + 1, second + 1) == 0;
}

bool ListedJobs::waitFor(size_t index, unsigned waitRound)
{
    if (index < count.load(std::memory_order_acquire) && !stopped && round == waitRound)
        return true;
    std::unique_lock<std::mutex> hold(lock);
    ++waiting;
    grown.wait(hold, [&] { return index < count || ended || stopped || round != waitRound; });
    --waiting;
    return index < count && !stopped && round == waitRound;
}

void ListedJobs::stopWaiting()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopped = true;
    }
    grown.notify_all();
    caughtUp.notify_all();
}

unsigned ListedJobs::currentRound()
{
    return round;
}

void ListedJobs::releaseWaiting()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        // A thread still holding the old round number gets nullptr even if it starts waiting only
        // after this.
        ++round;
    }
    grown.notify_all();
}

void ListedJobs::handedBack(size_t handedCount)
{
    // Only a listing that ran short waits for this: it says so before it looks at
    // `handed`, this stores `handed` before it looks whether one waits, so that one
    // of the two sees the other.
    handed = handedCount;
    if (!listerWaits)
        return;
    std::lock_guard<std::mutex> hold(lock);
    caughtUp.notify_all();
}

void ListedJobs::waitUntilHandedBack()
{
    std::unique_lock<std::mutex> hold(lock);
    listerWaits = true;
    // Without `callerWaitsForEnd`, the calling thread waiting for the end and the listing waiting
    // for jobs to be handed back would block each other for good.
    caughtUp.wait(hold, [&] { return handed >= count || stopped || callerWaitsForEnd; });
    listerWaits = false;
}

size_t ListedJobs::listedSoFar(bool& allListed) const
{
    // Ended is set after the last job was counted.
    allListed = ended;
    return count;
}

size_t ListedJobs::waitForEnd()
{
    std::unique_lock<std::mutex> hold(lock);
    callerWaitsForEnd = true;
    caughtUp.notify_all();
    grown.wait(hold, [&] { return ended.load(); });
    callerWaitsForEnd = false;
    return count;
}

std::vector<BatchFinding> ListedJobs::skipsBefore(size_t index)
{
    std::vector<BatchFinding> due;
    if (!anySkip)
        return due;
    std::lock_guard<std::mutex> hold(lock);
    // The count never falls, so skips are queued in rising order. One met after three jobs has
    // `before` 3 and comes out ahead of job 3.
    while (!skips.empty() && skips.front().before <= index) {
        due.push_back(std::move(skips.front().finding));
        skips.pop_front();
    }
    return due;
}
