#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/run/ListedJobs.h"

namespace {

// Long enough for any machine; a wait that ends by it fails the test.
constexpr std::chrono::seconds deadline{10};

BatchJob job(const std::string& name)
{
    BatchJob listed;
    listed.sourcePath = "L/" + name + "/x.col";
    listed.outputPath = "out/" + name + ".col";
    return listed;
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
    std::future<const BatchJob*> second =
        std::async(std::launch::async, [&] { return jobs.waitFor(1); });
    jobs.add(job("A"));
    EXPECT_TRUE(stillWaiting(second));
    jobs.add(job("B"));
    ASSERT_TRUE(ready(second));
    const BatchJob* found = second.get();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->sourcePath, "L/B/x.col");
    EXPECT_EQ(&jobs.at(1), found);

    bool allListed = true;
    EXPECT_EQ(jobs.listedSoFar(allListed), 2u);
    EXPECT_FALSE(allListed);
    std::future<const BatchJob*> third =
        std::async(std::launch::async, [&] { return jobs.waitFor(2); });
    EXPECT_TRUE(stillWaiting(third));
    jobs.end();
    ASSERT_TRUE(ready(third));
    EXPECT_EQ(third.get(), nullptr);
    EXPECT_EQ(jobs.listedSoFar(allListed), 2u);
    EXPECT_TRUE(allListed);
    EXPECT_TRUE(jobs.allListed());
    EXPECT_EQ(jobs.waitFor(0)->sourcePath, "L/A/x.col");
}

// A job added after many others keeps its place and every earlier one keeps its
// address: the listing adds while the workers read.
TEST(ListedJobsTest, JobsKeepTheirPlacesAcrossBlocks)
{
    ListedJobs jobs;
    const size_t count = 3000; // beyond one block of jobs
    std::vector<const BatchJob*> seen;
    for (size_t i = 0; i < count; ++i) {
        jobs.add(job(std::to_string(i)));
        seen.push_back(&jobs.at(i));
    }
    jobs.end();
    for (size_t i = 0; i < count; i += 997) {
        EXPECT_EQ(&jobs.at(i), seen[i]);
        EXPECT_EQ(jobs.at(i).outputPath, "out/" + std::to_string(i) + ".col");
    }
    EXPECT_EQ(jobs.waitForEnd(), count);
}

// What the listing skips is handed out at its place among the jobs (after the jobs
// listed before it), each skip once.
TEST(ListedJobsTest, SkipsComeAtTheirPlaceAmongTheJobs)
{
    ListedJobs jobs;
    jobs.addSkip(skip("first"));
    jobs.add(job("A"));
    jobs.add(job("B"));
    jobs.addSkip(skip("after B"));
    jobs.addSkip(skip("after B too"));
    jobs.add(job("C"));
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
        std::future<const BatchJob*> waiting =
            std::async(std::launch::async, [&] { return jobs.waitFor(0); });
        EXPECT_TRUE(stillWaiting(waiting));
        jobs.stopWaiting();
        ASSERT_TRUE(ready(waiting));
        EXPECT_EQ(waiting.get(), nullptr);
        jobs.add(job("A"));
        EXPECT_EQ(jobs.waitFor(0), nullptr); // a stopped run takes no more jobs
    }
    {
        ListedJobs jobs;
        const unsigned round = jobs.currentRound();
        std::future<const BatchJob*> waiting =
            std::async(std::launch::async, [&] { return jobs.waitFor(0, round); });
        EXPECT_TRUE(stillWaiting(waiting));
        jobs.releaseWaiting();
        ASSERT_TRUE(ready(waiting));
        EXPECT_EQ(waiting.get(), nullptr);
        EXPECT_NE(jobs.currentRound(), round);
        std::future<const BatchJob*> next =
            std::async(std::launch::async, [&] { return jobs.waitFor(0); });
        jobs.add(job("A"));
        ASSERT_TRUE(ready(next));
        ASSERT_NE(next.get(), nullptr);
        EXPECT_EQ(jobs.waitFor(0, round), nullptr); // the released round stays over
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
        jobs.add(job("A"));
        jobs.add(job("B"));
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
