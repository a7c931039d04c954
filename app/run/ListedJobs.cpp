#include "ListedJobs.h"

ListedJobs::ListedJobs(const std::vector<BatchJob>& all)
    : fixed(&all), count(all.size()), ended(true)
{
}

void ListedJobs::add(BatchJob&& job)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        jobs.push_back(std::move(job));
        ++count;
    }
    grown.notify_all();
}

void ListedJobs::addSkip(const BatchFinding& finding)
{
    std::lock_guard<std::mutex> hold(lock);
    skips.push_back({count, finding});
}

void ListedJobs::end()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
    }
    grown.notify_all();
}

const BatchJob* ListedJobs::waitFor(size_t index, unsigned waitRound)
{
    std::unique_lock<std::mutex> hold(lock);
    grown.wait(hold, [&] { return index < count || ended || stopped || round != waitRound; });
    if (index >= count || stopped || round != waitRound)
        return nullptr;
    return fixed ? &(*fixed)[index] : &jobs[index];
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
    std::lock_guard<std::mutex> hold(lock);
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
    std::lock_guard<std::mutex> hold(lock);
    handed = handedCount;
    if (listerWaits && handed >= count)
        caughtUp.notify_all();
}

void ListedJobs::waitUntilHandedBack()
{
    std::unique_lock<std::mutex> hold(lock);
    listerWaits = true;
    caughtUp.wait(hold, [&] { return handed >= count || stopped; });
    listerWaits = false;
}

const BatchJob& ListedJobs::at(size_t index)
{
    std::lock_guard<std::mutex> hold(lock);
    return fixed ? (*fixed)[index] : jobs[index];
}

size_t ListedJobs::listedSoFar(bool& allListed)
{
    std::lock_guard<std::mutex> hold(lock);
    allListed = ended;
    return count;
}

size_t ListedJobs::waitForEnd()
{
    std::unique_lock<std::mutex> hold(lock);
    grown.wait(hold, [&] { return ended; });
    return count;
}

std::vector<BatchFinding> ListedJobs::skipsBefore(size_t index)
{
    std::vector<BatchFinding> due;
    std::lock_guard<std::mutex> hold(lock);
    while (!skips.empty() && skips.front().before <= index) {
        due.push_back(std::move(skips.front().finding));
        skips.pop_front();
    }
    return due;
}
