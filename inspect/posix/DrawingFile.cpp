#include "inspect/DrawingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "sourcefile/linux/FileIdOf.h"

namespace {

// `name` in the folder of `path` (the working folder when it names none).
std::string beside(const std::string& path, const char* name)
{
    return path.substr(0, path.rfind('/') + 1) + name; // npos + 1 is 0
}

std::string reason(int error)
{
    return std::strerror(error);
}

bool writeAll(int descriptor, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool pathFileId(const std::string& path, FileId& id)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return false;
    id = fileIdOf(status);
    return true;
}

std::string replaceFileWith(const std::string& path, const std::string& bytes)
{
    // A drawing replaces a file, or a link to one (or to nothing): never a folder, a
    // device or a pipe, nor a link to one (/dev/stdout among them), which renaming
    // over would take from the system.
    struct stat target;
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return "cannot be written: not a regular file";

    std::random_device seed;
    std::mt19937 draw(seed());
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".wextil-inspect-%lu-%08x.part",
                      static_cast<unsigned long>(::getpid()), static_cast<unsigned>(draw()));
        temporary = beside(path, name);
        descriptor = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return "cannot be written: " + reason(errno);
    }
    if (descriptor < 0)
        return "cannot be written: " + reason(EEXIST);

    // The permission bits of the regular file replaced (not those of a link's target).
    bool written = true;
    struct stat earlier;
    if (::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode))
        written = ::fchmod(descriptor, earlier.st_mode & 07777) == 0;
    written = written && writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    int error = errno;
    if (::close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return "";
    if (written)
        error = errno;
    ::unlink(temporary.c_str());
    return "failed writing the drawing: " + reason(error);
}
