#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BatchObserver.h"
#include "BatchRun.h"

// The jobs of a batch run as the listing finds them, shared by the listing's thread,
// which adds them, and the threads that convert and commit them: a file starts
// converting as soon as it is listed. What the listing skips is kept with the number
// of jobs listed before it, so that it is told at that place among the files'
// messages, the same at any number of workers.
//
// A run keeps every job to its end (its messages name earlier sources), so a job is
// kept in few bytes: its source's identity and its two paths as text, each without
// the folder that begins the paths of most jobs (the levels folder, the output
// folder), which is kept once. A job is given out as a BatchJob made afresh.
//
// The threads ask for every job several times (the worker that converts it, the
// calling thread that names it): a job listed already is found without the lock.
class ListedJobs {
public:
    // `sourceFolder` and `outputFolder` begin the paths of most jobs of the run.
    explicit ListedJobs(std::string sourceFolder = {}, std::string outputFolder = {});
    ListedJobs(const ListedJobs&) = delete;
    ListedJobs& operator=(const ListedJobs&) = delete;
    ~ListedJobs();

    // The listing's side.
    // Adds the next job. Throws std::bad_alloc, with nothing changed, where there is
    // no memory for it.
    void add(const std::string& sourcePath, const std::string& outputPath,
             const FileId& sourceId);
    void addSkip(const BatchFinding& finding);
    // No more jobs come.
    void end();

    // Waits until job `index` is listed (true); false once the listing has ended
    // without it, once the run stopped waiting, or once the waits of `round` were
    // released.
    bool waitFor(size_t index, unsigned round);
    bool waitFor(size_t index) { return waitFor(index, currentRound()); }
    // The run has stopped: no one waits for another job any more.
    void stopWaiting();
    // The waits of this round: releaseWaiting() ends them and starts the next.
    unsigned currentRound();
    void releaseWaiting();
    // The jobs below `count` have been handed back (the calling thread).
    void handedBack(size_t count);
    // Waits until every job listed so far has been handed back, the run stopped, or
    // the calling thread waits for the listing's end (the listing's side).
    void waitUntilHandedBack();
    // A job listed already, and its source's identity alone.
    BatchJob at(size_t index) const;
    FileId sourceIdAt(size_t index) const;
    // Whether two jobs listed already have the same output path.
    bool sameOutput(size_t a, size_t b) const;
    // The listing has ended.
    bool allListed() const { return ended; }
    // The jobs listed so far, and whether that is all of them.
    size_t listedSoFar(bool& allListed) const;
    // Waits until the listing has ended; returns the number of jobs. A listing that
    // waits for the jobs to be handed back goes on meanwhile.
    size_t waitForEnd();
    // The skips the listing met before it listed job `index` (at the number of jobs:
    // all of them), each handed out once.
    std::vector<BatchFinding> skipsBefore(size_t index);

private:
    struct Skip {
        size_t before; // the jobs listed before it
        BatchFinding finding;
    };

    // Jobs added are kept in blocks that never move, found through tables that
    // never grow: a reader needs no lock for a job below `count`. The tables' pages
    // are taken from the system only as blocks are entered.
    static constexpr size_t blockSize = 1024;
    static constexpr size_t blockCount = 1 << 16; // 67 million jobs
    // The paths' text, in blocks of 64 KiB (or of one job's text where it takes
    // more): 4 GiB in all.
    static constexpr size_t textBlockSize = 1 << 16;
    static constexpr size_t textBlockCount = 1 << 16;
    struct Blocks;

    const std::string sourceFolder;
    const std::string outputFolder;

    std::mutex lock;
    std::condition_variable grown;
    std::condition_variable caughtUp;
    std::unique_ptr<Blocks> blocks;
    std::atomic<size_t> count{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> anySkip{false};
    std::atomic<bool> listerWaits{false};
    bool callerWaitsForEnd = false;
    std::atomic<unsigned> round{0};
    size_t waiting = 0; // threads in waitFor
    std::atomic<size_t> handed{0};
    std::deque<Skip> skips;
};
