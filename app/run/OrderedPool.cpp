#include "OrderedPool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

unsigned OrderedPool::jobsForMask(const void* mask, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(mask);
    unsigned cpus = 0;
    for (size_t i = 0; i < size; ++i)
        for (unsigned byte = bytes[i]; byte != 0; byte &= byte - 1)
            ++cpus;
    return std::clamp(cpus, 1u, 8u);
}

unsigned OrderedPool::jobsForCores()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void OrderedPool::runOnCallingThread(size_t count, const Slots& slots)
{
    // Jobs run one after another, so every earlier job has been handed back before
    // the next starts, and a failing job throws straight to the caller.
    for (size_t job = 0; job < count; ++job) {
        slots.work(job, 0);
        if (!slots.deliver(job, 0))
            return;
    }
}

namespace {

// What the workers and the calling thread share during one run; every field is
// read and written under `lock`.
struct Schedule {
    Schedule(size_t jobCount, size_t width)
        : count(jobCount), finished(width), failures(width)
    {
    }

    std::mutex lock;
    std::condition_variable workerWake; // a job may start, or the run stops
    std::condition_variable callerWake; // a job finished

    const size_t count;
    size_t nextToStart = 0; // workers take the jobs in this order
    size_t admitted = 0;    // jobs below this are in the window and may start
    size_t handedBack = 0;  // jobs below this have been delivered
    bool stopping = false;
    // Each change wakes only the thread it concerns: a worker when one is idle and
    // a job may start, the caller when the job it waits for is done. Waking every
    // thread on every change costs more than a small file's conversion.
    size_t idleWorkers = 0;
    bool callerWaits = false; // for job `handedBack`
    // Per slot: the job in it has finished, with this failure (or none).
    std::vector<char> finished;
    std::vector<std::exception_ptr> failures;

    size_t slotOf(size_t job) const { return job % finished.size(); }

    bool nextMayStart() const { return nextToStart < admitted; }

    // After a change that may let the next job start, whether a worker is to be woken;
    // called under `lock`. The thread that changed it wakes the worker once it has
    // let go of the lock: a worker woken under it only waits for the lock again.
    bool workerToWake() const { return idleWorkers > 0 && nextMayStart(); }

    // The same for the calling thread, which hands the jobs back one by one: a wake-up
    // costs it about as much as committing a small file, so it wakes a worker only
    // once `batch` jobs wait to start (the worker woken wakes the next while more
    // wait), or when the job it is about to wait for, `awaited`, has not started.
    // Workers that are busy take the waiting jobs without any wake-up.
    bool workerToWakeFromCaller(size_t batch, size_t awaited) const
    {
        return (admitted - nextToStart >= batch || nextToStart <= awaited) && workerToWake();
    }
};

void workOn(Schedule& schedule, const std::function<void(size_t, size_t)>& work)
{
    std::unique_lock<std::mutex> hold(schedule.lock);
    for (;;) {
        ++schedule.idleWorkers;
        schedule.workerWake.wait(hold, [&] {
            return schedule.stopping || schedule.nextToStart >= schedule.count ||
                   schedule.nextMayStart();
        });
        --schedule.idleWorkers;
        if (schedule.stopping || schedule.nextToStart >= schedule.count)
            return;
        const size_t job = schedule.nextToStart++;
        const size_t slot = schedule.slotOf(job);
        // The job after this one may start too: it goes to another worker.
        const bool wakeNext = schedule.workerToWake();
        hold.unlock();
        if (wakeNext)
            schedule.workerWake.notify_one();
        std::exception_ptr failure;
        try {
            work(job, slot);
        } catch (...) {
            failure = std::current_exception();
        }
        hold.lock();
        schedule.failures[slot] = failure;
        schedule.finished[slot] = 1;
        if (schedule.callerWaits && job == schedule.handedBack) {
            hold.unlock();
            schedule.callerWake.notify_one();
            hold.lock();
        }
    }
}

// Starts the workers and, however the run ends, stops them: jobs not started are
// dropped, running ones finish, and every result left in a slot is discarded.
class Workers {
public:
    Workers(Schedule& shared, unsigned n, const std::function<void(size_t, size_t)>& work,
            const std::function<void(size_t)>& discardSlot)
        : schedule(shared), discard(discardSlot)
    {
        threads.reserve(n);
        // A system that cannot start another thread (no memory, a limit of processes)
        // gets the run with the threads it started: the outcome is the same with any
        // number of them.
        try {
            for (unsigned i = 0; i < n; ++i)
                threads.emplace_back([&shared, &work] { workOn(shared, work); });
        } catch (const std::system_error&) {
        }
    }
    size_t started() const { return threads.size(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() { stop(); }

    void stop()
    {
        {
            std::lock_guard<std::mutex> hold(schedule.lock);
            schedule.stopping = true;
        }
        schedule.workerWake.notify_all();
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
        // No worker runs any more: the slots belong to this thread alone.
        for (size_t slot = 0; slot < schedule.finished.size(); ++slot)
            discard(slot);
    }

private:
    Schedule& schedule;
    const std::function<void(size_t)>& discard;
    std::vector<std::thread> threads;
};

} // namespace

void OrderedPool::runOnWorkers(size_t count, const Slots& slots)
{
    const size_t width = window();
    // Half the workers, rounded up: enough to keep the window full, a wake-up per
    // several jobs. Fewer jobs between wake-ups cost the calling thread, the one that
    // names every output, time on small files (at 3 of 7 workers the wake-ups took 6 %
    // of it, and the small tree 8 % longer than at 4); more leave workers idle where
    // the calling thread goes fast (at 7, outputs held for a later source of their
    // name took a quarter longer).
    const size_t batch = std::max<size_t>(1, (workers + 1) / 2);
    Schedule schedule(count, width);
    const unsigned threadCount = unsigned(std::min<size_t>(workers, count));
    Workers pool(schedule, threadCount, slots.work, slots.discard);
    if (pool.started() == 0) {
        runOnCallingThread(count, slots);
        return;
    }

    for (size_t job = 0; job < count; ++job) {
        // Jobs enter the window as earlier ones are handed back: their slots are
        // free then (the jobs that used them were handed back).
        const size_t admit = std::min(count, job + width);

        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> hold(schedule.lock);
            if (admit > schedule.admitted)
                schedule.admitted = admit;
            if (schedule.workerToWakeFromCaller(batch, job)) {
                hold.unlock();
                schedule.workerWake.notify_one();
                hold.lock();
            }
            const size_t slot = schedule.slotOf(job);
            schedule.callerWaits = true;
            schedule.callerWake.wait(hold, [&] { return schedule.finished[slot] != 0; });
            schedule.callerWaits = false;
            schedule.finished[slot] = 0;
            failure = std::move(schedule.failures[slot]);
            schedule.failures[slot] = nullptr;
        }
        if (failure) {
            pool.stop();
            std::rethrow_exception(failure);
        }
        const bool goOn = slots.deliver(job, schedule.slotOf(job));
        {
            // The window moves on at the next turn, which wakes a worker for the job
            // that enters it.
            std::lock_guard<std::mutex> hold(schedule.lock);
            schedule.handedBack = job + 1;
        }
        if (!goOn)
            return;
    }
}
