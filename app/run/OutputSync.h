#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Writes the outputs of one batch run to the disk, so that no output that looked
// complete is found empty after a power loss. A sync writes the whole file system of
// the output folder, once for many files: a sync of each output before its rename
// would make a run of many small files several times slower.
//
// Outputs whose writeback nobody started (the small ones at `--jobs 1`) are synced
// from a thread of their own while the run goes on, those committed within
// `interval` together, rather than in one long sync at the end. `finish` syncs once
// more before the run reports its outputs. Where every output's writeback was
// started, or every output was flushed (Windows), the thread never starts: syncs
// beside large outputs' writeback slow their runs.
class OutputSync {
public:
    // Writes everything written to the file system to the disk; 0, or the system's
    // error number. Called on one thread at a time.
    using Sync = std::function<int()>;

    static constexpr std::chrono::milliseconds interval{50};

    // Syncs the file system of `outputFolder`.
    explicit OutputSync(const std::string& outputFolder);
    // Syncs through `syncFileSystem` (tests count and fail the syncs); the messages
    // name `outputFolder`.
    OutputSync(const std::string& outputFolder, Sync syncFileSystem);
    OutputSync(const OutputSync&) = delete;
    OutputSync& operator=(const OutputSync&) = delete;
    // Ends the thread without a last sync.
    ~OutputSync();

    // An output was named that no writeback was started for: a sync soon writes it.
    // Any thread.
    void leftToSync();
    // Every output of the run is named: the last sync starts beside the caller, who
    // tells what is left to tell of the run meanwhile (the findings over all the
    // outputs); `finish` waits for it. Where no thread can start, `finish` syncs.
    void startLastSync();
    // Ends the thread, then syncs (or waits for the last sync started). Throws
    // RsString "failed to write the outputs in %s to the disk: REASON" where this
    // sync failed, or one of the thread's did (the system tells a failed writeback to
    // one sync only).
    void finish();

    // How the system writes the file system of `folder` to the disk (on Windows,
    // which flushes each output before it is named, nothing).
    static Sync ofFileSystem(const std::string& folder);

private:
    void startThread(); // with the lock held
    void endThread();
    void syncSoon();    // the thread
    void record(int error);

    std::string folder;
    Sync sync;
    std::atomic<bool> pending{false}; // an output left to sync since the last one
    std::mutex lock;
    std::condition_variable changed;
    bool ending = false;
    bool startFailed = false;
    int failure = 0; // the first error of the thread's syncs
    std::thread syncer;
    std::thread lastSyncer; // the last sync, started by startLastSync
    int lastSyncError = 0;  // its outcome, read once it is joined
};
