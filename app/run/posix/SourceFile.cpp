#include "app/run/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/run/posix/FileIdOf.h"
#include "serial/RsString.h"

namespace {

// `listed`: the file the name must lead to, or null for any.
FILE* openRegularFile(const std::string& path, const FileId* listed)
{
    // Opening a named pipe without O_NONBLOCK waits for a writer; with it the open
    // returns, and the type is checked on the file actually opened.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        throw RsString("failed to open file %s for %s %s", 128, path.c_str(), "binary", "reading");
    struct stat status;
    bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    bool same = regular && (!listed || fileIdOf(status) == *listed);
    // Of the flags F_SETFL changes, only O_NONBLOCK was asked for: clearing them all
    // needs no F_GETFL first.
    FILE* file = nullptr;
    if (same && ::fcntl(descriptor, F_SETFL, 0) == 0)
        file = ::fdopen(descriptor, "rb");
    if (!file) {
        ::close(descriptor);
        if (!regular)
            throw RsString("file %s is not a regular file", 128, path.c_str());
        if (!same)
            throw RsString("file %s changed since it was listed", 128, path.c_str());
        throw RsString("failed to open file %s for %s %s", 128, path.c_str(), "binary", "reading");
    }
    return file;
}

} // namespace

FILE* openSourceFile(const std::string& path, const FileId& listed)
{
    return openRegularFile(path, &listed);
}

FILE* openSourceFile(const std::string& path)
{
    return openRegularFile(path, nullptr);
}
