#include "app/run/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "serial/RsErrors.h"
#include "serial/RsString.h"

namespace {

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name in the output folder that no other file has: the final name, hidden, with
// this process and a counter.
std::string temporaryNameFor(const std::string& finalPath)
{
    static unsigned counter = 0;
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.part", static_cast<long>(::getpid()), counter++);
    return folderOf(finalPath) + "/." + nameOf(finalPath) + suffix;
}

} // namespace

OutputFile::OutputFile(const std::string& path, Kind kind) : finalPath(path)
{
#ifndef O_TMPFILE
    (void)kind;
#endif
#ifdef O_TMPFILE
    // Linking an unnamed file needs /proc to name its descriptor.
    if (kind == unnamedWherePossible && ::access("/proc/self/fd", X_OK) == 0)
        descriptor = ::open(folderOf(finalPath).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (descriptor < 0) {
        openTemporary();
        return;
    }
    file = ::fdopen(descriptor, "wb");
    if (!file) {
        ::close(descriptor);
        throwOpenFailure(finalPath.c_str(), true, true);
    }
}

void OutputFile::openTemporary()
{
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporaryPath = temporaryNameFor(finalPath);
        descriptor = ::open(temporaryPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0 || !(file = ::fdopen(descriptor, "wb"))) {
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(temporaryPath.c_str());
        }
        throwOpenFailure(finalPath.c_str(), true, true);
    }
}

OutputFile::~OutputFile()
{
    if (!committed && !temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
}

void OutputFile::commit()
{
    if (temporaryPath.empty()) {
        // An unnamed file takes its name in one step when the name is free; over an
        // earlier file it gets a temporary name first and is renamed over that one.
        std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, finalPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            committed = true;
            return;
        }
        for (int attempt = 0; attempt < 100 && temporaryPath.empty(); ++attempt) {
            std::string candidate = temporaryNameFor(finalPath);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                temporaryPath = candidate;
            else if (errno != EEXIST)
                break;
        }
        if (temporaryPath.empty())
            throw RsString("failed to replace %s with the converted file", 128, finalPath.c_str());
    }
    if (::rename(temporaryPath.c_str(), finalPath.c_str()) != 0)
        throw RsString("failed to replace %s with the converted file", 128, finalPath.c_str());
    committed = true;
}
