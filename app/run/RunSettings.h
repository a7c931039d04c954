#pragma once

#include "OrderedPool.h"

// How one pass of a batch run uses its threads, made once from the jobs asked for
// and read only afterwards, by the calling thread and the workers alike. A run makes
// one for its pass at the jobs asked for, and one more for the pass that goes on one
// file at a time after a file ran short of a resource.
struct RunSettings {
    unsigned workers = 1;
    OrderedPool::Single single = OrderedPool::Single::onCallingThread;
    // Every file but one done on the calling thread may have failed only because
    // others held what it lacked: such a failure is not told, the file is done again
    // one file at a time.
    bool mayRedo = false;
    // The next file a worker starts closes the outputs committed before it, so that
    // each stays open only a moment after it is named (where a file open may be
    // replaced): closing a file is time the workers have to spare.
    bool closeOnWorkers = false;
    // Several workers convert: each starts the writeback of every output it writes,
    // small ones once written, large ones every `writebackStep` bytes as they are
    // written (the disk then works on a file's start while its end converts).
    bool writebackAsWritten = false;
    // A lone worker beside the calling thread has the cores to itself: a large
    // source goes through the large-file pipeline, and the last write of every
    // output is made by the calling thread, which names it.
    bool loneWorker = false;

    static constexpr unsigned long long writebackStep = 4 * 1024 * 1024;
    // The files a run must be able to hold open at once: the output folder (for its
    // outputs, and once more for its syncs), a folder being listed, and one source
    // with its output.
    static constexpr unsigned descriptorsNeeded = 5;

    static RunSettings forPass(unsigned workers, OrderedPool::Single single);
};
