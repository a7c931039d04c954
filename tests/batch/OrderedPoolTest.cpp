#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/run/OrderedPool.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

// A result that counts its live copies and the ones destroyed without having been
// handed to the caller, as a converted file's temporary output would be discarded.
std::atomic<int> liveResults{0};
std::atomic<int> discardedResults{0};

// However often a result is moved, only its last holder is not movedFrom, so the whole chain
// counts as at most one discarded result.
class Tracked {
public:
    explicit Tracked(size_t index) : job(index) { ++liveResults; }
    Tracked(Tracked&& other) noexcept : job(other.job), handedOver(other.handedOver)
    {
        // The source is still destroyed later and lowers liveResults then, hence the increment
        // below; the mark keeps that destructor from counting a discard.
        other.movedFrom = true;
        ++liveResults;
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked()
    {
        if (!movedFrom && !handedOver)
            ++discardedResults;
        --liveResults;
    }

    size_t job;
    // Set by the hand-back callback and carried along by the move constructor, so a later move
    // does not turn a delivered result into a discarded one.
    bool handedOver = false;
    bool movedFrom = false;
};

// Waits for `condition` at most ten seconds; a bound, not a timing assertion.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Finishing times that differ from job to job, so that with several workers later
// jobs often finish before earlier ones.
void uneven(size_t job)
{
    // Jobs 0 to 4 sleep 0, 600, 1200, 300 and 900 microseconds, so job 3 can overtake job 2.
    std::this_thread::sleep_for(std::chrono::microseconds(300 * ((job * 7) % 5)));
}

// The pools under test: one job on the calling thread, one on a worker beside it,
// and several workers.
struct PoolShape {
    unsigned jobs;
    OrderedPool::Single single;
};

class OrderedPoolTest : public ::testing::TestWithParam<PoolShape> {
protected:
    void SetUp() override
    {
        // The counters are global and outlive a test, so they start again from zero here.
        liveResults = 0;
        discardedResults = 0;
    }
    OrderedPool makePool() const { return OrderedPool(GetParam().jobs, GetParam().single); }
    // Every job on the calling thread, one at a time.
    bool alone() const
    {
        return GetParam().jobs == 1 && GetParam().single == OrderedPool::Single::onCallingThread;
    }
};

TEST_P(OrderedPoolTest, HandsResultsBackInJobOrderOnTheCallingThread)
{
    OrderedPool pool = makePool();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> onCaller{0};
    std::vector<size_t> handedBack;
    pool.run(
        40,
        [&](size_t job) {
            uneven(job);
            onCaller += std::this_thread::get_id() == caller;
            return job * job;
        },
        [&](size_t job, size_t& square) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(square, job * job);
            handedBack.push_back(job);
            return true;
        });
    std::vector<size_t> inOrder(40);
    for (size_t i = 0; i < inOrder.size(); ++i)
        inOrder[i] = i;
    EXPECT_EQ(handedBack, inOrder);
    // One job on the calling thread: it does the work; else the workers do all of it.
    EXPECT_EQ(onCaller, alone() ? 40 : 0);

    // The same pool runs a second time, now without jobs: run has to return without calling the
    // hand-back.
    pool.run(
        0, [](size_t job) { return job; },
        [](size_t, size_t&) {
            ADD_FAILURE() << "an empty run hands nothing back";
            return true;
        });
}

TEST_P(OrderedPoolTest, StartsNoJobBeyondTheWindow)
{
    OrderedPool pool = makePool();
    const size_t window = pool.window();
    std::atomic<size_t> started{0};
    size_t mostAhead = 0;
    pool.run(
        30,
        [&](size_t job) {
            ++started;
            return job;
        },
        [&](size_t job, size_t&) {
            // A slow caller: the workers run ahead as far as they may.
            if (job < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The job being handed back still fills a place in the window: with a window of 4, at
            // most jobs 0 to 3 have started when job 0 arrives.
            EXPECT_LE(started.load(), job + window) << "job " << job;
            // The job itself has started by now, so the difference is at least 1 and cannot wrap
            // below zero.
            mostAhead = std::max(mostAhead, started.load() - job);
            return true;
        });
    EXPECT_EQ(started, 30u);
    EXPECT_LE(mostAhead, window);
}

TEST_P(OrderedPoolTest, StopDropsLaterJobsAndDiscardsTheirResults)
{
    OrderedPool pool = makePool();
    std::atomic<size_t> started{0};
    std::vector<size_t> handedBack;
    pool.run(
        100,
        [&](size_t job) {
            ++started;
            uneven(job);
            return Tracked(job);
        },
        [&](size_t job, Tracked& result) {
            result.handedOver = true;
            handedBack.push_back(job);
            // Returning false ends the run, but job 5 itself has been handed over by then, which
            // makes six results.
            return job != 5;
        });
    EXPECT_EQ(handedBack, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_LE(started.load(), 6 + pool.window());
    // Checked while the pool still exists, so run itself has to destroy the leftovers, not the
    // pool's destructor.
    EXPECT_EQ(liveResults, 0);
    // With 9 jobs started, for example, 3 results must have been destroyed without reaching the
    // callback.
    EXPECT_EQ(size_t(discardedResults), started - 6);
}

TEST_P(OrderedPoolTest, FailingJobReachesTheCallerAtItsTurn)
{
    OrderedPool pool = makePool();
    std::vector<size_t> handedBack;
    try {
        pool.run(
            50,
            [&](size_t job) {
                uneven(job);
                // Later jobs may already be done when this one throws; their results must not be
                // handed back, and the exception has to wait until jobs 0 to 6 have been.
                if (job == 7)
                    throw std::runtime_error("job 7 failed");
                return Tracked(job);
            },
            [&](size_t job, Tracked& result) {
                result.handedOver = true;
                handedBack.push_back(job);
                return true;
            });
        ADD_FAILURE() << "the failure of job 7 did not reach the caller";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "job 7 failed");
    }
    EXPECT_EQ(handedBack, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(liveResults, 0);
}

TEST_P(OrderedPoolTest, CallerThatThrowsStopsThePool)
{
    OrderedPool pool = makePool();
    std::atomic<size_t> started{0};
    EXPECT_THROW(pool.run(
                     50,
                     [&](size_t job) {
                         ++started;
                         return Tracked(job);
                     },
                     [&](size_t job, Tracked&) -> bool {
                         // Jobs 0 to 3 reach the callback, hence the 4 in the bound below.
                         if (job == 3)
                             throw std::runtime_error("observer failed");
                         return true;
                     }),
                 std::runtime_error);
    EXPECT_LE(started.load(), 4 + pool.window());
    EXPECT_EQ(liveResults, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, OrderedPoolTest,
    ::testing::Values(PoolShape{1, OrderedPool::Single::onCallingThread},
                      PoolShape{1, OrderedPool::Single::onWorker},
                      PoolShape{2, OrderedPool::Single::onCallingThread},
                      PoolShape{8, OrderedPool::Single::onCallingThread}),
    [](const ::testing::TestParamInfo<PoolShape>& shape) {
        // Test names must be unique and two shapes have one job, so single tells those apart.
        if (shape.param.jobs == 1)
            return std::string(shape.param.single == OrderedPool::Single::onWorker ? "1JobOnAWorker"
                                                                                   : "1Job");
        return std::to_string(shape.param.jobs) + "Jobs";
    });

// Job 0 finishes only once job 1 has started: that happens only when the jobs run
// side by side.
TEST(OrderedPoolTest, RunsJobsSideBySide)
{
    OrderedPool pool(4);
    std::atomic<bool> secondStarted{false};
    std::atomic<bool> sawSecond{false};
    pool.run(
        4,
        [&](size_t job) {
            if (job == 1)
                secondStarted = true;
            // If jobs ran one after another, job 1 could not start before this returns; the wait
            // then gives false after ten seconds instead of hanging.
            if (job == 0)
                sawSecond = eventually([&] { return secondStarted.load(); });
            return job;
        },
        [](size_t, size_t&) { return true; });
    EXPECT_TRUE(sawSecond);
}

// One job for each CPU the mask allows, wherever its bits lie, from 1 to 8.
TEST(OrderedPoolTest, DefaultJobsAreTheCpusOfTheMaskUpToEight)
{
    struct Case {
        std::vector<unsigned char> mask;
        unsigned jobs;
    };
    const Case cases[] = {
        {{}, 1u},
        {{0x00, 0x00}, 1u},
        {{0x01}, 1u},
        {{0x00, 0x7f}, 7u},        // cores 8 to 14 of 15
        {{0xff, 0x7f}, 8u},        // all 15
        {{0x55, 0x00, 0x00, 0x81}, 6u},
        {std::vector<unsigned char>(128, 0xff), 8u}, // 1024 CPUs
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, 1u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrderedPool::jobsForMask(c.mask.data(), c.mask.size()), c.jobs)
            << c.mask.size() << " bytes";
}

#ifdef __linux__
// The process's own mask, not the machine's cores: what taskset or a container
// allows.
TEST(OrderedPoolTest, DefaultJobsFollowTheProcessAffinity)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(OrderedPool::defaultJobs(),
              std::clamp(unsigned(CPU_COUNT(&allowed)), 1u, 8u));
    // The mask asked for is the calling thread's, as under taskset: kept to two of
    // its CPUs, it gets two jobs.
    cpu_set_t two;
    CPU_ZERO(&two);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    if (kept < 2)
        GTEST_SKIP() << "one CPU only";
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    const unsigned jobs = OrderedPool::defaultJobs();
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(jobs, 2u);
}
#endif

// No jobs asked for counts as one: the calling thread does them all, in order.
TEST(OrderedPoolTest, ZeroJobsRunOnTheCallingThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<size_t> order;
    bool elsewhere = false;
    OrderedPool(0).run(
        5,
        [&](size_t i) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            return i;
        },
        [&](size_t, size_t& result) {
            order.push_back(result);
            return true;
        });
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

} // namespace
