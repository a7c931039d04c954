#include "OutputSync.h"

#include <cstring>
#include <system_error>
#include <utility>

#include "RunMessages.h"

OutputSync::OutputSync(const std::string& outputFolder)
    : OutputSync(outputFolder, ofFileSystem(outputFolder))
{
}

OutputSync::OutputSync(const std::string& outputFolder, Sync syncFileSystem)
    : folder(outputFolder), sync(std::move(syncFileSystem))
{
}

OutputSync::~OutputSync()
{
    endThread();
    if (lastSyncer.joinable())
        lastSyncer.join();
}

void OutputSync::leftToSync()
{
    // Every commit of a small file comes here: only the first since the last sync
    // takes the lock and wakes the thread. A thread already waiting out its interval
    // keeps its deadline.
    if (pending.exchange(true))
        return;
    std::lock_guard<std::mutex> hold(lock);
    if (!syncer.joinable() && !startFailed && !ending)
        startThread();
    changed.notify_one();
}

void OutputSync::startThread()
{
    try {
        syncer = std::thread([this] { syncSoon(); });
    } catch (const std::system_error&) {
        // No thread to spare: finish syncs it all, as it would have at the end.
        startFailed = true;
    }
}

void OutputSync::syncSoon()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [&] { return ending || pending.load(); });
        // The outputs named meanwhile go with it.
        changed.wait_for(hold, interval, [&] { return ending; });
        if (ending)
            return;
        pending = false;
        hold.unlock();
        int error = sync();
        hold.lock();
        record(error);
    }
}

void OutputSync::record(int error)
{
    if (error != 0 && failure == 0)
        failure = error;
}

void OutputSync::endThread()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        ending = true;
    }
    changed.notify_one();
    if (syncer.joinable())
        syncer.join();
}

void OutputSync::startLastSync()
{
    endThread();
    try {
        lastSyncer = std::thread([this] { lastSyncError = sync(); });
    } catch (const std::system_error&) {
        // No thread to spare: finish syncs on the caller.
    }
}

void OutputSync::finish()
{
    endThread();
    if (lastSyncer.joinable()) {
        lastSyncer.join();
        record(lastSyncError);
    } else {
        record(sync());
    }
    if (failure != 0)
        RunMessages::throwOutputsNotOnDisk(folder.c_str(),
                       std::strerror(failure));
}
