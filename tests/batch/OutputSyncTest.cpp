#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "MessageChecks.h"
#include "TempDir.h"
#include "app/run/OutputSync.h"

namespace {

// Stands for the file system: counts the syncs, tells on which thread they ran, and
// fails the one numbered `failing` (from 1) with `error`. While `held`, a sync that
// starts waits until the test lets it go on.
struct CountedSyncs {
    std::atomic<int> count{0};
    std::atomic<bool> offTheCaller{false};
    int failing = 0;
    int error = 0;
    std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;

    OutputSync::Sync sync()
    {
        return [this] {
            std::unique_lock<std::mutex> hold(lock);
            int number = ++count;
            if (std::this_thread::get_id() != caller)
                offTheCaller = true;
            changed.notify_all();
            // Bounded: a test that never lets go fails in waitFor instead.
            changed.wait_for(hold, std::chrono::seconds(30), [&] { return !held; });
            return number == failing ? error : 0;
        };
    }

    // Until `wanted` syncs have started; false after a deadline (the test fails).
    bool waitFor(int wanted)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10),
                                [&] { return count.load() >= wanted; });
    }

    void letGo()
    {
        std::lock_guard<std::mutex> hold(lock);
        held = false;
        changed.notify_all();
    }
};

std::string failureText(int error)
{
    return std::string("failed to write the outputs in /out to the disk: ") +
           std::strerror(error);
}

TEST(OutputSyncTest, OutputsLeftToSyncGoToTheDiskTogetherWhileTheRunGoesOn)
{
    CountedSyncs syncs;
    syncs.held = true;
    OutputSync outputs("/out", syncs.sync());
    // The first output left to sync gets a sync beside the run.
    outputs.leftToSync();
    ASSERT_TRUE(syncs.waitFor(1));
    EXPECT_TRUE(syncs.offTheCaller);

    // The outputs named while that sync is under way share the next one.
    for (int i = 0; i < 30; ++i)
        outputs.leftToSync();
    syncs.letGo();
    ASSERT_TRUE(syncs.waitFor(2));
    EXPECT_NO_THROW(outputs.finish());
    EXPECT_EQ(syncs.count.load(), 3); // and finish's own
}

// Where every output's writeback was started, nothing syncs beside the run: the one
// sync is finish's, on the calling thread.
TEST(OutputSyncTest, NothingLeftToSyncIsSyncedOnceAtTheEnd)
{
    CountedSyncs syncs;
    OutputSync outputs("/out", syncs.sync());
    std::this_thread::sleep_for(2 * OutputSync::interval);
    EXPECT_EQ(syncs.count.load(), 0);
    EXPECT_NO_THROW(outputs.finish());
    EXPECT_EQ(syncs.count.load(), 1);
    EXPECT_FALSE(syncs.offTheCaller);
}

// The last sync goes beside the caller once started, and finish waits for it: it
// neither returns before that sync ends nor syncs again.
TEST(OutputSyncTest, TheLastSyncStartedBesideTheCallerIsWaitedFor)
{
    CountedSyncs syncs;
    syncs.held = true;
    OutputSync outputs("/out", syncs.sync());
    outputs.startLastSync();
    ASSERT_TRUE(syncs.waitFor(1));
    EXPECT_TRUE(syncs.offTheCaller);
    std::atomic<bool> finished{false};
    std::thread finishing([&] {
        outputs.finish();
        finished = true;
    });
    std::this_thread::sleep_for(2 * OutputSync::interval);
    EXPECT_FALSE(finished);
    syncs.letGo();
    finishing.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(syncs.count.load(), 1);
}

// The system tells a failed writeback to one sync only: a failure met beside the run
// is the run's failure even when the last sync succeeds.
TEST(OutputSyncTest, EveryFailedSyncIsToldAtTheEnd)
{
    struct Case {
        const char* what;
        bool leftToSync;
        bool lastStarted; // by startLastSync
        int failing;
        int error;
    };
    const Case cases[] = {
        {"the sync beside the run", true, false, 1, EIO},
        {"the last sync, after one beside the run", true, false, 2, ENOSPC},
        {"the only sync", false, false, 1, EIO},
        {"the last sync started beside the caller", false, true, 1, EIO},
        {"the sync beside the run, then the last started", true, true, 1, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedSyncs syncs;
        syncs.failing = c.failing;
        syncs.error = c.error;
        OutputSync outputs("/out", syncs.sync());
        if (c.leftToSync) {
            outputs.leftToSync();
            ASSERT_TRUE(syncs.waitFor(1));
        }
        if (c.lastStarted)
            outputs.startLastSync();
        EXPECT_THROWS_MESSAGE(outputs.finish(), failureText(c.error));
    }
}

// A run that ends by a failure destroys its sync unfinished: the thread ends, and no
// sync is made for outputs that were never reported as written.
TEST(OutputSyncTest, DestroyedUnfinishedEndsWithoutASync)
{
    CountedSyncs syncs;
    {
        OutputSync outputs("/out", syncs.sync());
        outputs.leftToSync();
    }
    EXPECT_EQ(syncs.count.load(), 0);
}

#ifndef _WIN32
TEST(OutputSyncTest, TheFileSystemOfTheOutputFolderIsSynced)
{
    TempDir folder;
    EXPECT_EQ(OutputSync::ofFileSystem(folder.path())(), 0);
    const std::string missing = folder / "gone";
    OutputSync outputs(missing);
    EXPECT_THROWS_MESSAGE(outputs.finish(), "failed to write the outputs in " + missing +
                                                " to the disk: " + std::strerror(ENOENT));
}
#endif

} // namespace
