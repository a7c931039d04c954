#include "app/run/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/run/RunMessages.h"
#include "app/run/TemporaryName.h"
#include "sourcefile/linux/FileIdOf.h"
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

[[noreturn]] void throwReplaceFailure(const std::string& path, int error)
{
    RunMessages::throwReplaceFailure(path.c_str(), std::strerror(error), shortageOfErrno(error));
}

// The temporaries that have a name right now, for the signal handler, which may
// touch neither the heap nor a lock: a fixed table of paths, each slot claimed
// (1) while its path is copied in and published (2) once complete. Several threads
// write outputs at once, each with at most two temporaries named (its own and, for
// a moment in a commit, a second); the slots cover far more than a batch run's
// most files in flight. A slot is given back by its index, so that no thread reads
// a path that another may be writing.
struct PendingTemporary {
    std::atomic<int> state{0};
    char path[PATH_MAX] = {};
};
PendingTemporary pendingTemporaries[256];

// The slot taken, or -1 when the path is too long or every slot is taken (the
// temporary is then not removed on a signal, but written all the same).
int publish(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (PendingTemporary& slot : pendingTemporaries) {
        int expected = 0;
        if (slot.state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.state.store(2);
            return static_cast<int>(&slot - pendingTemporaries);
        }
    }
    return -1;
}

void withdraw(int& slot)
{
    if (slot >= 0)
        pendingTemporaries[slot].state.store(0);
    slot = -1;
}

extern "C" void removeTemporariesAndEnd(int signal)
{
    for (PendingTemporary& slot : pendingTemporaries)
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    // Ends the program as the signal would have, once this handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Gives the unnamed file open as `descriptor` the name `name` in `folder` (a folder's
// descriptor, or AT_FDCWD with a whole path); false with errno set
// when it cannot. Linux 6.10 and later link a file by its descriptor alone for the
// process that opened it, which spares the walk through /proc (a good share of the
// calling thread's time with small files); earlier systems refuse that step to
// unprivileged processes (ENOENT), and from then on the link goes through /proc.
bool linkUnnamed(int descriptor, int folder, const char* name)
{
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(descriptor, "", folder, name, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
        byDescriptor.store(false, std::memory_order_relaxed);
    }
    std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0;
}

bool processRuns(unsigned long pid)
{
    return pid == static_cast<unsigned long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
           errno != ESRCH;
}

} // namespace

const bool OutputFile::replaceableWhileOpen = true;
const bool OutputFile::lastSyncWritesAll = true;

OutputFolder::OutputFolder(const std::string& path)
    : folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

OutputFolder::~OutputFolder()
{
    if (folder >= 0)
        ::close(folder);
}

OutputFile::OutputFile(const OutputFolder& folder, const std::string& name,
                       const std::string& path, Kind kind, int spare)
    : finalPath(path), folderHandle(folder.handle()),
      finalEntry(folder.handle() >= 0 ? name : path)
{
    if (spare < 0) {
        open(kind);
        return;
    }
    descriptor = spare;
    openStream();
}

OutputFile::OutputFile(const std::string& path, Kind kind) : finalPath(path), finalEntry(path)
{
    open(kind);
}

void OutputFile::open(Kind kind)
{
    // Linking an unnamed file needs /proc to name its descriptor; asked once, not
    // for every file of a run.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (kind == unnamedWherePossible && procMounted)
        descriptor = ::openat(at(), folderHandle >= 0 ? "." : folderOf(finalPath).c_str(),
                              O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        openTemporary();
        return;
    }
    openStream();
}

void OutputFile::openStream()
{
    file = ::fdopen(descriptor, "wb");
    if (!file) {
        int error = errno;
        ::close(descriptor);
        throwOpenFailure(finalPath.c_str(), true, true, error);
    }
}

// A name in the output folder that no other file has: a fixed prefix, this process
// and a random part, short enough to fit wherever the final name fits.
std::string OutputFile::makeTemporaryName()
{
    return temporaryName(static_cast<unsigned long>(::getpid()));
}

void OutputFile::nameTemporary(const std::string& name)
{
    temporaryPath = folderOf(finalPath) + "/" + name;
    temporaryEntry = folderHandle >= 0 ? name : temporaryPath;
}

int OutputFile::at() const
{
    return folderHandle >= 0 ? folderHandle : AT_FDCWD;
}

void OutputFile::openTemporary()
{
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        nameTemporary(makeTemporaryName());
        // Published before it exists, so that an interrupt in between removes it.
        pendingSlot = publish(temporaryPath);
        descriptor = ::openat(at(), temporaryEntry.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC,
                              0666);
        if (descriptor >= 0) {
            holdTemporary();
            break;
        }
        error = errno;
        withdraw(pendingSlot);
        if (error != EEXIST)
            throwOpenFailure(finalPath.c_str(), true, true, error);
    }
    if (descriptor < 0)
        throwOpenFailure(finalPath.c_str(), true, true, error);
    file = ::fdopen(descriptor, "wb");
    if (!file) {
        error = errno;
        ::close(descriptor);
        removeTemporary();
        throwOpenFailure(finalPath.c_str(), true, true, error);
    }
}

void OutputFile::removeTemporary()
{
    ::unlinkat(at(), temporaryEntry.c_str(), 0);
    withdraw(pendingSlot);
}

OutputFile::~OutputFile()
{
    if (!committed && !temporaryPath.empty())
        removeTemporary();
    if (ownsDescriptor)
        ::close(descriptor);
}

bool OutputFile::keepWithoutStream()
{
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    descriptor = own;
    ownsDescriptor = true;
    file = nullptr;
    return true;
}

bool OutputFile::finalNameTaken(FileId& id) const
{
    struct stat status;
    finalNameKnown = true;
    finalNameMode = 0;
    finalNameLink = false;
    if (::fstatat(at(), finalEntry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISREG(status.st_mode))
        finalNameMode = (status.st_mode & 07777) | S_IFREG;
    finalNameLink = S_ISLNK(status.st_mode);
    id = fileIdOf(status);
    return true;
}

void OutputFile::readBack(uint64_t offset, void* buffer, size_t size) const
{
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(descriptor, at, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            RunMessages::throwMergeFailure(finalPath.c_str(), std::strerror(error),
                                           shortageOfErrno(error));
        }
        at += got;
        offset += static_cast<uint64_t>(got);
        size -= static_cast<size_t>(got);
    }
}

FileId OutputFile::id() const
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return FileId();
    return fileIdOf(status);
}

bool OutputFile::sendToDisk(uint64_t bytes, bool evenSmall)
{
    // At one job a call per small file costs the converting thread more than it
    // gains (such files are synced together beside the run instead); several
    // workers have the time to spare, and spare the final sync the work.
    const uint64_t worthStarting = 1024 * 1024;
    if (!evenSmall && bytes < worthStarting)
        return false;
    startWriteback();
    return true;
}

void OutputFile::startWriteback()
{
    // Starts the writeback of every page written, without waiting for it. A file
    // system that cannot do this (EINVAL, ENOSYS) is left to the run's last sync,
    // which writes it all the same; a failure of the disk is reported now.
    if (::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL &&
        errno != ENOSYS && errno != ESPIPE) {
        int error = errno;
        RunMessages::throwDiskWriteFailure(finalPath.c_str(), std::strerror(error),
                                           shortageOfErrno(error));
    }
}

bool OutputFile::commitToFreeName()
{
    // Both steps fail with EEXIST when the name is taken, also by a name that a file
    // system without letter case takes for the same.
    bool named;
    if (temporaryPath.empty()) {
        named = linkUnnamed(descriptor, at(), finalEntry.c_str());
    } else {
        named = ::renameat2(at(), temporaryEntry.c_str(), at(), finalEntry.c_str(),
                            RENAME_NOREPLACE) == 0;
        if (named)
            withdraw(pendingSlot);
    }
    committed = named;
    return named;
}

void OutputFile::commit()
{
    // A replaced output keeps who may read and write it (a link at the final name is
    // replaced, never written through: that could write outside the output folder).
    // finalNameTaken just before has looked already.
    struct stat earlier;
    if (!finalNameKnown &&
        ::fstatat(at(), finalEntry.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(earlier.st_mode))
        finalNameMode = (earlier.st_mode & 07777) | S_IFREG;
    finalNameKnown = false;
    // Usually the earlier file is an output with the mode this one has: changing it
    // to the same would only dirty the inode.
    struct stat own;
    if (finalNameMode != 0 &&
        (::fstat(descriptor, &own) != 0 || (own.st_mode & 07777) != (finalNameMode & 07777)))
        ::fchmod(descriptor, finalNameMode & 07777);

    if (temporaryPath.empty()) {
        // A link cannot replace a file: the unnamed file gets a temporary name first
        // and is renamed over the earlier one (a free name is taken in one step by
        // commitToFreeName).
        int error = 0;
        for (int attempt = 0; attempt < 100 && temporaryPath.empty(); ++attempt) {
            nameTemporary(makeTemporaryName());
            // Published before it exists, so that an interrupt in between removes it.
            pendingSlot = publish(temporaryPath);
            holdTemporary();
            if (!linkUnnamed(descriptor, at(), temporaryEntry.c_str())) {
                error = errno;
                withdraw(pendingSlot);
                temporaryPath.clear();
                temporaryEntry.clear();
            }
            if (temporaryPath.empty() && error != EEXIST)
                break;
        }
        if (temporaryPath.empty())
            throwReplaceFailure(finalPath, error);
    }
    // An output whose writeback waits for the run's last sync exchanges names with
    // the earlier file (see leaveWritebackToLastSync), which then goes from the
    // temporary name: ended in between, the run leaves it as any temporary.
    if (writebackLeft && finalNameMode != 0 &&
        ::renameat2(at(), temporaryEntry.c_str(), at(), finalEntry.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlinkat(at(), temporaryEntry.c_str(), 0);
    } else if (::renameat(at(), temporaryEntry.c_str(), at(), finalEntry.c_str()) != 0) {
        throwReplaceFailure(finalPath, errno);
    }
    withdraw(pendingSlot);
    committed = true;
}

bool OutputFile::reusable() const
{
    return !committed && temporaryPath.empty() && writebackLeft && descriptor >= 0;
}

int OutputFile::releaseDescriptor()
{
    if (ownsDescriptor) {
        ownsDescriptor = false;
        return descriptor;
    }
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

bool OutputFile::emptyForReuse(int descriptor)
{
    if (descriptor < 0)
        return false;
    // What was written never reached the disk: emptying it drops pages, and frees no
    // blocks.
    if (::ftruncate(descriptor, 0) == 0 && ::lseek(descriptor, 0, SEEK_SET) == 0)
        return true;
    ::close(descriptor);
    return false;
}

void OutputFile::holdTemporary()
{
    // A lock on the file itself while it has a temporary name: another run's
    // clean-up removes only temporaries that no live process holds, whatever the
    // process id in the name says (a run in another PID namespace, a reused id).
    // A file system without locks leaves the id and the age to decide.
    ::flock(descriptor, LOCK_EX | LOCK_NB);
}

void removeAbandonedTemporaries(const std::string& folder)
{
    DIR* handle = ::opendir(folder.c_str());
    if (!handle)
        return;
    const time_t dayAgo = std::time(nullptr) - 24 * 60 * 60;
    std::string prefix = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    while (dirent* entry = ::readdir(handle)) {
        unsigned long owner = temporaryOwner(entry->d_name);
        if (owner == 0)
            continue;
        std::string path = prefix + entry->d_name;
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            (processRuns(owner) && status.st_mtime >= dayAgo))
            continue;
        // Held by a live run: its own.
        int temporary = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (temporary < 0)
            continue;
        if (::flock(temporary, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            ::unlink(path.c_str());
        ::close(temporary);
    }
    ::closedir(handle);
}

void removeTemporariesOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        // A signal that was ignored when the program started (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}
