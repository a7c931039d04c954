#include "ListedJobs.h"

#include <cstdlib>
#include <new>

struct ListedJobs::Blocks {
    Blocks()
    {
        // Zeroed pages the system hands out only once written.
        table = static_cast<BatchJob**>(std::calloc(blockCount, sizeof(BatchJob*)));
        if (!table)
            throw std::bad_alloc();
    }
    ~Blocks()
    {
        for (size_t i = 0; i < blockCount && table[i]; ++i)
            delete[] table[i];
        std::free(table);
    }
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    BatchJob& at(size_t index) const { return table[index / blockSize][index % blockSize]; }

    BatchJob** table;
};

ListedJobs::ListedJobs() : blocks(std::make_unique<Blocks>()) {}

ListedJobs::~ListedJobs() = default;

void ListedJobs::makeRoom()
{
    const size_t index = count.load(std::memory_order_relaxed);
    if (index == blockSize * blockCount)
        throw std::bad_alloc();
    BatchJob*& block = blocks->table[index / blockSize];
    if (!block)
        block = new BatchJob[blockSize];
}

void ListedJobs::add(BatchJob&& job)
{
    makeRoom();
    const size_t index = count.load(std::memory_order_relaxed);
    blocks->table[index / blockSize][index % blockSize] = std::move(job);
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

const BatchJob& ListedJobs::at(size_t index) const
{
    return blocks->at(index);
}

const BatchJob* ListedJobs::waitFor(size_t index, unsigned waitRound)
{
    if (index < count.load(std::memory_order_acquire) && !stopped && round == waitRound)
        return &at(index);
    std::unique_lock<std::mutex> hold(lock);
    ++waiting;
    grown.wait(hold, [&] { return index < count || ended || stopped || round != waitRound; });
    --waiting;
    if (index >= count || stopped || round != waitRound)
        return nullptr;
    return &at(index);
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
    while (!skips.empty() && skips.front().before <= index) {
        due.push_back(std::move(skips.front().finding));
        skips.pop_front();
    }
    return due;
}
