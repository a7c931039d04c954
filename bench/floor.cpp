// wextil-bench-floor: what a batch run costs on this machine when it converts
// nothing. It reads every source and leaves as many bytes on the disk as the
// conversion writes, the way the batch run writes its outputs: an unnamed file per
// output in the output folder, linked into place, its writeback started once it is
// written (on one thread only for outputs of 1 MiB or more), one sync of the file
// system before the end. bench/run times it beside the conversion of its tree of
// large files, whose runs wait for the disk, to show what the disk allows.
//
//   wextil-bench-floor THREADS SHARE LEVELS OUTPUT
//
// THREADS read and write the files, one file at a time each. SHARE is the bytes of
// output per byte of source (bench/run gives the conversion's own): each output is
// that share of its source's first bytes. Linux only, as is bench/run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t chunk = 1024 * 1024;
// On one thread the batch run starts the writeback of outputs of this size as soon
// as they are written, and leaves the smaller ones to a sync.
constexpr uint64_t worthStarting = 1024 * 1024;

[[noreturn]] void fail(const std::string& what, int error)
{
    std::fprintf(stderr, "wextil-bench-floor: %s: %s\n", what.c_str(), std::strerror(error));
    std::exit(1);
}

std::vector<std::string> listSources(const std::string& levels)
{
    std::vector<std::string> sources;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(levels, error), end;
    for (; !error && walk != end; walk.increment(error))
        if (walk->is_regular_file() && walk->path().extension() == ".col")
            sources.push_back(walk->path().string());
    if (error)
        fail("cannot list " + levels, error.value());
    return sources;
}

// Writes `share` of `source` into an unnamed file of the folder `output` and links
// it there as `name`.
void copyShare(const std::string& source, int output, double share, const std::string& name,
               uint64_t startFrom, std::vector<char>& buffer)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (in < 0 || ::fstat(in, &status) != 0)
        fail("cannot read " + source, errno);
    int out = ::openat(output, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0)
        fail("cannot open an unnamed file for " + name, errno);
    const uint64_t budget = static_cast<uint64_t>(static_cast<double>(status.st_size) * share);
    uint64_t written = 0;
    while (written < budget) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0)
            fail("cannot read " + source, errno);
        if (got == 0)
            break;
        size_t length = static_cast<size_t>(
            std::min<uint64_t>(static_cast<uint64_t>(got), budget - written));
        if (::write(out, buffer.data(), length) != static_cast<ssize_t>(length))
            fail("cannot write " + name, errno);
        written += length;
    }
    if (written >= startFrom && ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
        fail("cannot start the writeback of " + name, errno);
    // The descriptor's name in /proc links the file without needing the right to
    // link by descriptor itself (CAP_DAC_READ_SEARCH).
    std::string unnamed = "/proc/self/fd/" + std::to_string(out);
    if (::linkat(AT_FDCWD, unnamed.c_str(), output, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        fail("cannot link " + name, errno);
    ::close(out);
    ::close(in);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: wextil-bench-floor THREADS SHARE LEVELS OUTPUT\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const double share = std::atof(argv[2]);
    if (threads < 1 || !(share > 0)) {
        std::fprintf(stderr, "wextil-bench-floor: THREADS must be 1 or more, SHARE above 0\n");
        return 2;
    }
    const std::vector<std::string> sources = listSources(argv[3]);
    int output = ::open(argv[4], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (output < 0)
        fail(std::string("cannot open ") + argv[4], errno);

    const uint64_t startFrom = threads == 1 ? worthStarting : 0;
    std::atomic<size_t> next{0};
    auto work = [&] {
        std::vector<char> buffer(chunk);
        for (size_t index = next++; index < sources.size(); index = next++)
            copyShare(sources[index], output, share, std::to_string(index) + ".col", startFrom,
                      buffer);
    };
    std::vector<std::thread> workers;
    for (int thread = 1; thread < threads; ++thread)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (::syncfs(output) != 0)
        fail(std::string("cannot sync ") + argv[4], errno);
    ::close(output);
    std::printf("%zu files\n", sources.size());
    return 0;
}
