#include "app/run/OutputSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

OutputSync::Sync OutputSync::ofFileSystem(const std::string& folder)
{
    // The folder is opened for each sync and closed after it, so that the run holds
    // no descriptor for it between syncs. A descriptor opened after a failed
    // writeback is told of it all the same, unless some other program's sync of that
    // file system was told first.
    return [folder] {
        int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0)
            return errno;
        int error = ::syncfs(handle) == 0 ? 0 : errno;
        ::close(handle);
        return error;
    };
}
