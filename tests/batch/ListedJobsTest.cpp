#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/run/ListedJobs.h"

namespace {

// Long enough for any machine; a wait that ends by it fails the test.
constexpr std::chrono::seconds deadline{10};

// Adds the job of the level folder `name` of "L" into "out".
void add(ListedJobs& jobs, const std::string& name)
{
    jobs.add("L/" + name + "/x.col", "out/" + name + ".col", FileId{1, std::hash<std::string>()(name)});
}

BatchFinding skip(const std::string& entry)
{
    BatchFinding finding;
    finding.kind = BatchFinding::skipped;
    finding.source = entry;
    finding.text = "skipped: not a regular file";
    return finding;
}

template <typename T>
bool ready(std::future<T>& result)
{
    return result.wait_for(deadline) == std::future_status::ready;
}

template <typename T>
bool stillWaiting(std::future<T>& result)
{
    return result.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout;
}

// A job is found as soon as the listing adds it, from any thread, and stays where
// it is; once the listing ends without it, a wait for it ends empty.
TEST(ListedJobsTest, WaitForGivesAJobOnceListedAndNothingPastTheEnd)
{
    ListedJobs jobs;
    std::future<bool> second =
        std::async(std::launch::async, [&] { return jobs.waitFor(1); });
    add(jobs, "A");
    EXPECT_TRUE(stillWaiting(second));
    add(jobs, "B");
    ASSERT_TRUE(ready(second));
    ASSERT_TRUE(second.get());
    EXPECT_EQ(jobs.at(1).sourcePath, "L/B/x.col");

    bool allListed = true;
    EXPECT_EQ(jobs.listedSoFar(allListed), 2u);
    EXPECT_FALSE(allListed);
    std::future<bool> third =
        std::async(std::launch::async, [&] { return jobs.waitFor(2); });
    EXPECT_TRUE(stillWaiting(third));
    jobs.end();
    ASSERT_TRUE(ready(third));
    EXPECT_FALSE(third.get());
    EXPECT_EQ(jobs.listedSoFar(allListed), 2u);
    EXPECT_TRUE(allListed);
    EXPECT_TRUE(jobs.allListed());
    EXPECT_TRUE(jobs.waitFor(0));
    EXPECT_EQ(jobs.at(0).sourcePath, "L/A/x.col");
}

// Jobs come back as they were added, across the blocks of jobs and of their text:
// paths in the run's folders and outside them, names of any length, a path longer
// than a block of text; two jobs have the same output where their paths are equal.
TEST(ListedJobsTest, JobsComeBackAsAddedAcrossBlocks)
{
    ListedJobs jobs("/levels/", "/out/");
    std::vector<BatchJob> added;
    const size_t count = 5000; // beyond one block of jobs, and many blocks of text
    for (size_t i = 0; i < count; ++i) {
        BatchJob job;
        const std::string name = std::to_string(i) + std::string(i % 50, 'n');
        job.sourcePath = (i % 3 ? "/levels/" : "/elsewhere/") + name + "/x.col";
        // Two sources of a folder after one another share their output, mostly.
        job.outputPath = (i % 5 ? "/out/" : "/other/") + std::to_string(i / 2) + ".col";
        if (i == 4000)
            job.sourcePath = "/levels/" + std::string(100000, 'd') + "/x.col";
        job.sourceId = FileId{7, i};
        jobs.add(job.sourcePath, job.outputPath, job.sourceId);
        added.push_back(job);
    }
    jobs.end();
    for (size_t i = 0; i < count; ++i) {
        const BatchJob job = jobs.at(i);
        ASSERT_EQ(job.sourcePath, added[i].sourcePath) << i;
        ASSERT_EQ(job.outputPath, added[i].outputPath) << i;
        ASSERT_EQ(job.sourceId, added[i].sourceId) << i;
        ASSERT_EQ(jobs.sourceIdAt(i), added[i].sourceId) << i;
        if (i > 0) {
            ASSERT_EQ(jobs.sameOutput(i - 1, i), added[i - 1].outputPath == added[i].outputPath)
                << i;
        }
    }
    EXPECT_EQ(jobs.waitForEnd(), count);
}

// What the listing skips is handed out at its place among the jobs (after the jobs
// listed before it), each skip once.
TEST(ListedJobsTest, SkipsComeAtTheirPlaceAmongTheJobs)
{
    ListedJobs jobs;
    jobs.addSkip(skip("first"));
    add(jobs, "A");
    add(jobs, "B");
    jobs.addSkip(skip("after B"));
    jobs.addSkip(skip("after B too"));
    add(jobs, "C");
    jobs.addSkip(skip("last"));
    jobs.end();

    auto sources = [](const std::vector<BatchFinding>& findings) {
        std::vector<std::string> names;
        for (const BatchFinding& finding : findings)
            names.push_back(finding.source.utf8_string());
        return names;
    };
    EXPECT_EQ(sources(jobs.skipsBefore(0)), std::vector<std::string>{"first"});
    EXPECT_TRUE(jobs.skipsBefore(0).empty());
    EXPECT_TRUE(jobs.skipsBefore(1).empty());
    EXPECT_EQ(sources(jobs.skipsBefore(2)), (std::vector<std::string>{"after B", "after B too"}));
    EXPECT_TRUE(jobs.skipsBefore(2).empty());
    EXPECT_EQ(sources(jobs.skipsBefore(3)), std::vector<std::string>{"last"});
}

// The waits end without a job when the run stops, or when the calling thread
// releases the waits of a round; a wait of the next round goes on as before.
TEST(ListedJobsTest, StoppingAndReleasingEndTheWaits)
{
    {
        ListedJobs jobs;
        std::future<bool> waiting =
            std::async(std::launch::async, [&] { return jobs.waitFor(0); });
        EXPECT_TRUE(stillWaiting(waiting));
        jobs.stopWaiting();
        ASSERT_TRUE(ready(waiting));
        EXPECT_FALSE(waiting.get());
        add(jobs, "A");
        EXPECT_FALSE(jobs.waitFor(0)); // a stopped run takes no more jobs
    }
    {
        ListedJobs jobs;
        const unsigned round = jobs.currentRound();
        std::future<bool> waiting =
            std::async(std::launch::async, [&] { return jobs.waitFor(0, round); });
        EXPECT_TRUE(stillWaiting(waiting));
        jobs.releaseWaiting();
        ASSERT_TRUE(ready(waiting));
        EXPECT_FALSE(waiting.get());
        EXPECT_NE(jobs.currentRound(), round);
        std::future<bool> next =
            std::async(std::launch::async, [&] { return jobs.waitFor(0); });
        add(jobs, "A");
        ASSERT_TRUE(ready(next));
        ASSERT_TRUE(next.get());
        EXPECT_FALSE(jobs.waitFor(0, round)); // the released round stays over
    }
}

// A listing that ran short waits until every job listed so far is handed back, or
// until the run stops, or until the calling thread waits for the listing's end
// (which would otherwise wait for it in turn).
TEST(ListedJobsTest, ListingWaitsUntilItsJobsAreHandedBack)
{
    enum How { handedBack, stopped, callerWaitsForEnd };
    for (How how : {handedBack, stopped, callerWaitsForEnd}) {
        SCOPED_TRACE(how);
        ListedJobs jobs;
        add(jobs, "A");
        add(jobs, "B");
        std::future<void> lister = std::async(std::launch::async, [&] {
            jobs.waitUntilHandedBack();
            if (how == callerWaitsForEnd)
                jobs.end();
        });
        jobs.handedBack(1);
        EXPECT_TRUE(stillWaiting(lister));
        std::future<size_t> end;
        if (how == handedBack)
            jobs.handedBack(2);
        else if (how == stopped)
            jobs.stopWaiting();
        else
            end = std::async(std::launch::async, [&] { return jobs.waitForEnd(); });
        ASSERT_TRUE(ready(lister));
        if (how == callerWaitsForEnd) {
            ASSERT_TRUE(ready(end));
            EXPECT_EQ(end.get(), 2u);
        }
    }
}

} // namespace
