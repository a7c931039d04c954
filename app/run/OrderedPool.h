#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Runs the jobs of a batch on several worker threads and hands their results back
// to the calling thread one by one, strictly in job order, so that everything the
// user sees (notices, failures, progress) and every output committed follows the
// listing order whatever the order in which the jobs finish.
//
// Workers start the jobs in job order, with at most `inFlightPerWorker` jobs per
// worker started and not yet handed back; so the results that wait for their turn
// (and the memory they hold) stay bounded, never the whole batch. When the caller
// stops (or a job or the caller throws), jobs not yet started are
// dropped, the jobs running are let finish, and every result not yet handed back
// is destroyed unseen, so that its own destructor discards what it holds.
//
// With one job (`jobs` == 1) the calling thread does every job itself, in the same
// order, with the same outcome, unless the pool is asked for a worker beside it
// (`Single::onWorker`): then one worker does the jobs one after another while the
// calling thread takes each result in turn. The calling thread also does every job
// itself when the system cannot start a thread, and fewer threads than asked for
// run when it can start only some.
class OrderedPool {
public:
    // Results started and not yet handed back, per worker. Enough that a worker seldom
    // waits for the calling thread's turns on small files (at two a worker they waited
    // for a job thousands of times a run); a lone worker beside the calling thread
    // runs as far ahead, so that a slow commit (a large folder to name the file in)
    // does not hold it up. A batch run's result that waits holds its output's
    // descriptor, not its buffer.
    static constexpr size_t inFlightPerWorker = 8;
    static constexpr size_t inFlightAlone = 8;

    // Where a pool of one job does its jobs.
    enum class Single { onCallingThread, onWorker };

    // `jobs` workers; 0 counts as 1.
    explicit OrderedPool(unsigned jobs, Single single = Single::onCallingThread)
        : workers(jobs == 0 ? 1 : jobs), alone(workers == 1 && single == Single::onCallingThread)
    {
    }

    // The most results started and not yet handed back at any time.
    size_t window() const
    {
        return alone ? 1 : workers == 1 ? inFlightAlone : size_t(workers) * inFlightPerWorker;
    }

    // The CPUs the process may run on (its affinity mask), at most 8 (beyond that
    // the disk, not the conversion, sets the pace): a process kept to 7 cores of 15
    // gets 7 workers, not 8 that share them with the listing and the calling
    // thread. Each system's file asks for the mask; the number of cores where it
    // cannot, 1 when nothing tells.
    static unsigned defaultJobs();
    // The default jobs of a process whose mask, as the system gives it, is the
    // `size` bytes at `mask`: one job for each bit set, from 1 to 8.
    static unsigned jobsForMask(const void* mask, size_t size);
    // The default jobs where the system gives no mask.
    static unsigned jobsForCores();

    // Runs jobs 0 to count - 1.
    // - `work(i)` runs on a worker and returns job i's result (any movable type); an
    //   exception it throws reaches the caller at job i's turn, thrown by run itself
    //   once the pool has stopped.
    // - `deliver(i, result)` runs on the calling thread, in job order; returning false
    //   stops the run after job i.
    template <typename Work, typename Deliver>
    void run(size_t count, Work&& work, Deliver&& deliver);

private:
    // The scheduling, for results held by the caller in `window()` slots: job i
    // uses slot i % window(). `work(i, slot)` fills the slot, `deliver(i, slot)`
    // hands it over and empties it, `discard(slot)` empties it unseen.
    struct Slots {
        std::function<void(size_t job, size_t slot)> work;
        std::function<bool(size_t job, size_t slot)> deliver;
        std::function<void(size_t slot)> discard;
    };
    void runOnCallingThread(size_t count, const Slots& slots);
    void runOnWorkers(size_t count, const Slots& slots);

    unsigned workers;
    bool alone; // every job on the calling thread
};

template <typename Work, typename Deliver>
void OrderedPool::run(size_t count, Work&& work, Deliver&& deliver)
{
    using Result = decltype(work(size_t(0)));
    std::vector<std::optional<Result>> results(window());
    Slots slots;
    slots.work = [&](size_t job, size_t slot) { results[slot].emplace(work(job)); };
    slots.deliver = [&](size_t job, size_t slot) {
        // The result leaves its slot first: a caller that throws still loses it.
        Result result = std::move(*results[slot]);
        results[slot].reset();
        return bool(deliver(job, result));
    };
    slots.discard = [&](size_t slot) { results[slot].reset(); };
    if (alone)
        runOnCallingThread(count, slots);
    else
        runOnWorkers(count, slots);
}
