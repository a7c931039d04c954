#include "app/run/OutputSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

// The output folder, open for the syncs of one run.
struct SyncedFolder {
    std::string path;
    int handle = -1;
    ~SyncedFolder()
    {
        if (handle >= 0)
            ::close(handle);
    }
    int open()
    {
        handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return handle < 0 ? errno : 0;
    }
};

} // namespace

OutputSync::Sync OutputSync::ofFileSystem(const std::string& folder)
{
    // The folder is opened once, as the run starts, and held: a sync never needs a
    // descriptor that the files being converted may have taken (the run then gives
    // the same result whatever the order its threads open files in), and a failed
    // writeback since then is told to it. Where no descriptor was left at the start,
    // the next sync tries again.
    auto held = std::make_shared<SyncedFolder>();
    held->path = folder;
    held->open();
    return [held] {
        if (held->handle < 0) {
            if (int error = held->open())
                return error;
        }
        return ::syncfs(held->handle) == 0 ? 0 : errno;
    };
}
