#include <gtest/gtest.h>

#include "app/window/RunProgress.h"
#include "app/window/RunReport.h"

namespace {

// A report of a run that never lasts long enough to show its progress.
struct ShortRun {
    RunProgress progress{nullptr, 1000 * 1000};
    RunReport report{"/levels", progress};
};

BatchSummary converted(size_t files, uint64_t models)
{
    BatchSummary summary;
    summary.files = files;
    summary.models = models;
    return summary;
}

// An entry the listing could not read is work not done: the run has failed even
// though every listed file converted.
TEST(RunReportTest, LostSkipIsAFailure)
{
    ShortRun run;
    run.report.skipped("/levels/locked", "skipped: the folder cannot be opened", true);
    run.report.finished(1, converted(1, 2));

    EXPECT_TRUE(run.report.failed());
    EXPECT_EQ(run.report.headline(), "Not everything below the levels folder could be read.");
    EXPECT_EQ(run.report.counts(),
              "1 of 1 files converted, 2 models, 1 failed, 1 skipped, 0 notices");
    EXPECT_EQ(run.report.details(), "/levels/locked: skipped: the folder cannot be opened\n");
}

TEST(RunReportTest, SkipThatLosesNothingIsANotice)
{
    ShortRun run;
    run.report.skipped("/levels/A/pipe.col", "skipped: not a regular file", false);
    run.report.finished(1, converted(1, 1));

    EXPECT_FALSE(run.report.failed());
    EXPECT_EQ(run.report.headline(), "The conversion finished with notices.");
}

// Without any source, skips below the levels folder are still listed and counted.
TEST(RunReportTest, NoSourcesWithSkipsListsThem)
{
    ShortRun run;
    run.report.skipped("/levels/x.col", "skipped: not a regular file", false);
    run.report.finished(0, BatchSummary());

    EXPECT_EQ(run.report.headline(), "No *.col files were found below /levels.");
    EXPECT_EQ(run.report.counts(),
              "0 of 0 files converted, 0 models, 0 failed, 1 skipped, 0 notices");
    EXPECT_TRUE(run.report.hasDetails());
}

// An error that escaped the run is charged to the file it was working on.
TEST(RunReportTest, EscapedErrorNamesTheCurrentFile)
{
    ShortRun run;
    BatchJob job;
    job.sourcePath = "/levels/A/x.col";
    job.outputPath = "/out/A.col";
    run.report.fileStarted(job, 0, 2);
    run.report.escaped("out of memory");
    run.report.finished(2, BatchSummary());

    EXPECT_EQ(run.report.headline(), "A file could not be converted; the run stopped there.");
    EXPECT_EQ(run.report.details(), "/levels/A/x.col: out of memory\n");
}

} // namespace
