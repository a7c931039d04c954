// wextil-bench-floor: what a batch run costs on this machine when it converts
// nothing, done as leanly as this machine allows. One thread lists the levels
// folder while the others take each source as soon as it is listed: each reads its
// source whole, writes as many bytes as the conversion writes for it into an
// unnamed file of the output folder, starts that file's writeback and links it into
// place; one sync of the file system ends the run. There is no serial phase: the
// first file is written while the listing goes on. bench/run times it beside the
// conversion at the same jobs, on the same trees, to show what the disk and the
// system allow.
//
//   wextil-bench-floor THREADS SHARE LEVELS OUTPUT
//
// THREADS read and write the files (the listing has a thread of its own beside
// them). SHARE is the bytes of output per byte of source (bench/run gives the
// conversion's own): each output is that share of its source's first bytes. Linux
// only, as is bench/run.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sources of this size or more are read and written in pieces; the writeback of
// each piece starts once it is written, as the batch run starts that of its large
// outputs.
constexpr size_t piece = 4 * 1024 * 1024;

[[noreturn]] void fail(const std::string& what, int error)
{
    std::fprintf(stderr, "wextil-bench-floor: %s: %s\n", what.c_str(), std::strerror(error));
    std::exit(1);
}

bool isSource(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 4 && ::strcasecmp(name + length - 4, ".col") == 0;
}

// The sources as the listing finds them, taken by the workers as soon as listed.
class Listed {
public:
    void add(std::string path)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            paths.push_back(std::move(path));
        }
        if (idle.load(std::memory_order_relaxed) > 0)
            wake.notify_one();
    }
    void end()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            ended = true;
        }
        wake.notify_all();
    }
    // The next source, with its number in listing order; false once all are taken.
    bool take(std::string& path, size_t& index)
    {
        std::unique_lock<std::mutex> hold(lock);
        ++idle;
        wake.wait(hold, [&] { return !paths.empty() || ended; });
        --idle;
        if (paths.empty())
            return false;
        path = std::move(paths.front());
        paths.pop_front();
        index = taken++;
        return true;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return taken;
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> paths;
    std::atomic<int> idle{0};
    size_t taken = 0;
    bool ended = false;
};

// Every *.col below `folder`, links to folders not followed (the level sets have
// none).
void listBelow(const std::string& folder, Listed& listed)
{
    std::vector<std::string> folders{folder};
    while (!folders.empty()) {
        const std::string current = std::move(folders.back());
        folders.pop_back();
        DIR* entries = ::opendir(current.c_str());
        if (!entries)
            fail("cannot list " + current, errno);
        std::vector<std::string> inner;
        while (const dirent* entry = ::readdir(entries)) {
            if (entry->d_name[0] == '.' &&
                (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
                continue;
            std::string path = current + "/" + entry->d_name;
            if (entry->d_type == DT_DIR)
                inner.push_back(std::move(path));
            else if (entry->d_type == DT_REG && isSource(entry->d_name))
                listed.add(std::move(path));
        }
        ::closedir(entries);
        // Depth first, in the order read.
        folders.insert(folders.end(), inner.rbegin(), inner.rend());
    }
}

// Writes `share` of `source` into an unnamed file of the folder `output`, starts its
// writeback and links it there as `name`.
void copyShare(const std::string& source, int output, double share, const std::string& name,
               std::vector<char>& buffer)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (in < 0 || ::fstat(in, &status) != 0)
        fail("cannot read " + source, errno);
    int out = ::openat(output, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0)
        fail("cannot open an unnamed file for " + name, errno);
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    const uint64_t budget = static_cast<uint64_t>(static_cast<double>(size) * share);
    // The whole source in one read where it fits the buffer, as the conversion reads
    // a small source.
    if (buffer.size() < std::min<uint64_t>(size, piece))
        buffer.resize(std::min<uint64_t>(size, piece));
    uint64_t read = 0, written = 0;
    while (read < size) {
        ssize_t got = ::read(in, buffer.data(), std::min<uint64_t>(buffer.size(), size - read));
        if (got < 0)
            fail("cannot read " + source, errno);
        if (got == 0)
            break;
        read += static_cast<uint64_t>(got);
        const size_t length = static_cast<size_t>(
            std::min<uint64_t>(static_cast<uint64_t>(got), budget - written));
        if (length > 0 && ::write(out, buffer.data(), length) != static_cast<ssize_t>(length))
            fail("cannot write " + name, errno);
        if (length > 0 && written + length < budget &&
            ::sync_file_range(out, static_cast<off_t>(written), static_cast<off_t>(length),
                              SYNC_FILE_RANGE_WRITE) != 0)
            fail("cannot start the writeback of " + name, errno);
        written += length;
        if (written >= budget)
            break;
    }
    if (::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
        fail("cannot start the writeback of " + name, errno);
    // The descriptor's name in /proc links the file without needing the right to
    // link by descriptor itself (CAP_DAC_READ_SEARCH).
    char unnamed[40];
    std::snprintf(unnamed, sizeof unnamed, "/proc/self/fd/%d", out);
    if (::linkat(AT_FDCWD, unnamed, output, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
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
    int output = ::open(argv[4], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (output < 0)
        fail(std::string("cannot open ") + argv[4], errno);

    Listed listed;
    std::thread lister([&] {
        listBelow(argv[3], listed);
        listed.end();
    });
    auto work = [&] {
        std::vector<char> buffer;
        std::string path;
        size_t index = 0;
        while (listed.take(path, index))
            copyShare(path, output, share, std::to_string(index) + ".col", buffer);
    };
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread)
        workers.emplace_back(work);
    lister.join();
    for (std::thread& worker : workers)
        worker.join();
    if (::syncfs(output) != 0)
        fail(std::string("cannot sync ") + argv[4], errno);
    ::close(output);
    std::printf("%zu files\n", listed.count());
    return 0;
}
