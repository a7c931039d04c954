#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "MessageChecks.h"
#include "TempDir.h"
#include "app/run/OutputSync.h"

namespace {

// Stands for the file system: counts the syncs, tells on which thread they ran, and
// fails the one numbered `failing` (from 1) with `error`.
struct CountedSyncs {
    std::atomic<int> count{0};
    std::atomic<bool> offTheCaller{false};
    int failing = 0;
    int error = 0;
    std::thread::id caller = std::this_thread::get_id();

    OutputSync::Sync sync()
    {
        return [this] {
            int number = ++count;
            if (std::this_thread::get_id() != caller)
                offTheCaller = true;
            return number == failing ? error : 0;
        };
    }

    // Until the background syncs reached `wanted` (a test that hangs here failed).
    void waitFor(int wanted) const
    {
        while (count.load() < wanted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    OutputSync outputs("/out", syncs.sync());
    // Named a millisecond apart, as small outputs are, the outputs share their syncs:
    // about one per interval.
    for (int i = 0; i < 30; ++i) {
        outputs.leftToSync();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    syncs.waitFor(1);
    EXPECT_TRUE(syncs.offTheCaller);
    const int beside = syncs.count;
    EXPECT_LE(beside, 10);

    // Later outputs get a sync of their own once the earlier one is over.
    outputs.leftToSync();
    syncs.waitFor(beside + 1);
    EXPECT_NO_THROW(outputs.finish());
    EXPECT_GE(syncs.count.load(), beside + 2);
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

// The system tells a failed writeback to one sync only: a failure met beside the run
// is the run's failure even when the last sync succeeds.
TEST(OutputSyncTest, EveryFailedSyncIsToldAtTheEnd)
{
    struct Case {
        const char* what;
        bool leftToSync;
        int failing;
        int error;
    };
    const Case cases[] = {
        {"the sync beside the run", true, 1, EIO},
        {"the last sync, after one beside the run", true, 2, ENOSPC},
        {"the only sync", false, 1, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedSyncs syncs;
        syncs.failing = c.failing;
        syncs.error = c.error;
        OutputSync outputs("/out", syncs.sync());
        if (c.leftToSync) {
            outputs.leftToSync();
            syncs.waitFor(1);
        }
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
