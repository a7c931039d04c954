#include "sourcefile/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sourcefile/linux/FileIdOf.h"
#include "serial/RsErrors.h"
#include "serial/RsString.h"

FILE* openRegularFile(const std::string& path, const FileId* listed, uint64_t& size)
{
    // Opening a named pipe without O_NONBLOCK waits for a writer; with it the open
    // returns, and the type is checked on the file actually opened.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        throwOpenFailure(path.c_str(), false, true, errno);
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        int error = errno;
        ::close(descriptor);
        throwOpenFailure(path.c_str(), false, true, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throwNotRegularFile(path.c_str());
    }
    if (listed && !(fileIdOf(status) == *listed)) {
        ::close(descriptor);
        throwChangedSinceListed(path.c_str());
    }
    // O_NONBLOCK stays set: it changes nothing for a regular file (its reads never
    // wait), and clearing it would cost a system call per source.
    FILE* file = ::fdopen(descriptor, "rb");
    if (!file) {
        int error = errno;
        ::close(descriptor);
        throwOpenFailure(path.c_str(), false, true, error);
    }
    size = static_cast<uint64_t>(status.st_size);
    return file;
}
