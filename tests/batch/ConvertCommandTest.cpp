#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sched.h>
#include <signal.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteChecks.h"
#include "LevelTree.h"
#include "TerrainGrid.h"
#include "app/run/TemporaryName.h"
#include "col2/GTAColFileReader.h"

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

#ifdef _WIN32
// One argument as the C runtime of the child splits its command line: in quotes,
// backslashes doubled only where they come before a quote.
std::string quoted(const std::string& argument)
{
    std::string text = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    return text + "\"";
}

// How the child runs: `folder` is its working folder. Windows has no file size limit
// to stand in for a full disk: the tests that need one are skipped.
struct ChildSetting {
    std::string folder;
};

struct Child {
    intptr_t process = -1;
    std::string outPath, errPath;
    int startError = 0; // errno of the last start that failed
};

// Starts wextil-convert with the arguments, its output captured in `capture`. The
// child inherits this process's standard handles and working folder, which are its
// own again once the child is started.
Child startConvert(const std::vector<std::string>& arguments, const TempDir& capture,
                   const ChildSetting& setting = {})
{
    Child child{-1, capture / "out", capture / "err"};
    std::vector<std::string> words = {quoted(WEXTIL_CONVERT_PATH)};
    for (const std::string& argument : arguments)
        words.push_back(quoted(argument));
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    int saved[3] = {_dup(0), _dup(1), _dup(2)};
    int in = _open("NUL", _O_RDONLY);
    int out = _open(child.outPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
    int err = _open(child.errPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
    _dup2(in, 0), _dup2(out, 1), _dup2(err, 2);
    std::filesystem::path folder = std::filesystem::current_path();
    if (!setting.folder.empty())
        std::filesystem::current_path(setting.folder);
    // Under Wine a process start fails now and then while many tests start processes
    // at once (seen once in a full run, never alone): it is tried again before the
    // test is failed.
    for (int attempt = 0; attempt < 5 && child.process == -1; ++attempt) {
        child.process = _spawnv(_P_NOWAIT, WEXTIL_CONVERT_PATH, argv.data());
        if (child.process == -1) {
            child.startError = errno;
            ::Sleep(200);
        }
    }
    std::filesystem::current_path(folder);
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        _dup2(saved[descriptor], descriptor);
        _close(saved[descriptor]);
    }
    _close(in), _close(out), _close(err);
    return child;
}

Result finish(const Child& child)
{
    Result result;
    DWORD status = 127;
    if (child.process != -1) {
        HANDLE process = reinterpret_cast<HANDLE>(child.process);
        ::WaitForSingleObject(process, INFINITE);
        ::GetExitCodeProcess(process, &status);
        ::CloseHandle(process);
    }
    result.status = int(status);
    result.out = slurp(child.outPath);
    result.err = slurp(child.errPath);
    if (child.process == -1)
        result.err = std::string("the test could not start wextil-convert: ") +
                     std::strerror(child.startError);
    return result;
}

Result runConvert(const std::vector<std::string>& arguments, const ChildSetting& setting = {})
{
    TempDir capture;
    return finish(startConvert(arguments, capture, setting));
}
#else
// How the child runs: `fileSizeLimit` (bytes, 0 for none) stands in for a disk that
// fills up (writes past it fail with EFBIG); `folder` is its working folder;
// `unprivileged` drops root's rights (modes then matter); `stdoutTo` replaces the
// captured stdout ("closed" closes it); `stderrToClosedPipe` makes stderr a pipe
// whose reader has ended before the child writes; `descriptorLimit` (0 for none) is
// the most descriptors it may have open; `oneReport` sends stderr where stdout goes
// (2>&1); `processLimit` (0 for none) the most processes and threads of its user;
// `addressSpaceLimit` (bytes, 0 for none) the most memory it may map.
struct ChildSetting {
    rlim_t fileSizeLimit = 0;
    std::string folder;
    bool unprivileged = false;
    std::string stdoutTo;
    bool stderrToClosedPipe = false;
    rlim_t descriptorLimit = 0;
    bool oneReport = false;
    rlim_t processLimit = 0;
    rlim_t addressSpaceLimit = 0;
};

// The user id the unprivileged child runs as when the tests run as root.
const uid_t nobody = 65534;
// Why a test skips when its unprivileged child ends with status 126.
const char* const cannotRunAsNobody =
    "cannot run wextil-convert as user 65534 (root's rights cannot be dropped, or that "
    "user cannot reach it)";

struct Child {
    pid_t pid = -1;
    std::string outPath, errPath;
};

// Starts wextil-convert with the arguments, its output captured in `capture`.
Child startConvert(const std::vector<std::string>& arguments, const TempDir& capture,
                   const ChildSetting& setting = {})
{
    Child child{-1, capture / "out", capture / "err"};
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(WEXTIL_CONVERT_PATH));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (setting.stderrToClosedPipe && ::pipe(pipeEnds) == 0)
        ::close(pipeEnds[0]);
    child.pid = ::fork();
    if (child.pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        bool ownStdout = !setting.stdoutTo.empty() && setting.stdoutTo != "closed";
        int out = ::open(ownStdout ? setting.stdoutTo.c_str() : child.outPath.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = setting.stderrToClosedPipe
                      ? pipeEnds[1]
                      : ::open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(setting.oneReport ? out : err, 2);
        // The child begins with the standard descriptors alone, whatever this process
        // holds open: a descriptor limit then leaves it the same room everywhere.
        ::close_range(3, ~0U, 0);
        // A test process that ignores SIGPIPE would pass that on through exec.
        ::signal(SIGPIPE, SIG_DFL);
        if (setting.stdoutTo == "closed")
            ::close(1);
        if (setting.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {setting.fileSizeLimit, setting.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setting.descriptorLimit) {
            struct rlimit limit = {setting.descriptorLimit, setting.descriptorLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (setting.processLimit) {
            struct rlimit limit = {setting.processLimit, setting.processLimit};
            ::setrlimit(RLIMIT_NPROC, &limit);
        }
        if (setting.addressSpaceLimit) {
            struct rlimit limit = {setting.addressSpaceLimit, setting.addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (!setting.folder.empty() && ::chdir(setting.folder.c_str()) != 0)
            ::_exit(127);
        // 126: the program cannot run as that user, because the rights cannot be
        // dropped or because the user cannot reach it (a checkout below /root).
        if (setting.unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0 ||
             ::access(argv[0], X_OK) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    return child;
}

Result finish(const Child& child)
{
    Result result;
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(child.outPath);
    result.err = slurp(child.errPath);
    return result;
}

Result runConvert(const std::vector<std::string>& arguments, const ChildSetting& setting)
{
    TempDir capture;
    return finish(startConvert(arguments, capture, setting));
}

Result runConvert(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0)
{
    ChildSetting setting;
    setting.fileSizeLimit = fileSizeLimit;
    return runConvert(arguments, setting);
}
#endif

SourceModel model(size_t vertices = 0)
{
    SourceModel m;
    m.name = "m";
    for (size_t i = 0; i < vertices; ++i)
        m.vertices.push_back({float(i % 200), 1, 2});
    if (vertices >= 3)
        m.faces = {{0, 1, 2}};
    return m;
}

struct Levels {
    Levels() { std::filesystem::create_directory(output); }
    std::string level(const std::string& relative) const { return dir / ("L/" + relative); }
    std::string out(const std::string& name) const { return dir / ("out/" + name); }
    TempDir dir;
    std::string levels = dir / "L";
    std::string output = dir / "out";
};

// What a run into `output` told and wrote, with what differs between runs of the
// same levels into different output folders taken out: the output folder's path in
// the messages ("OUT", with '/' for any separator) and the seconds of the summary.
struct Outcome {
    Result result;
    std::map<std::string, std::vector<uint8_t>> outputs;
};

Outcome outcomeOf(Result result, std::string output)
{
    Outcome outcome;
    for (const std::string& name : folderEntries(output))
        outcome.outputs[name] = readFile(output + "/" + name);
    std::replace(result.err.begin(), result.err.end(), '\\', '/');
    std::replace(output.begin(), output.end(), '\\', '/');
    for (size_t at = result.err.find(output); at != std::string::npos;
         at = result.err.find(output, at))
        result.err.replace(at, output.size(), "OUT");
    size_t seconds = result.out.rfind(", ");
    if (seconds != std::string::npos)
        result.out.erase(seconds);
    outcome.result = result;
    return outcome;
}

// One run of the levels at `jobs` into an output folder of its own, made for it.
Outcome outcomeAtJobs(const Levels& tree, const char* jobs, bool keepGoing,
                      const ChildSetting& setting = {},
                      std::vector<std::string> arguments = {})
{
    std::string output = tree.dir / (std::string("out") + jobs + (keepGoing ? "k" : ""));
    std::filesystem::create_directories(output);
    arguments.insert(arguments.end(), {"--jobs", jobs, tree.levels, output});
    if (keepGoing)
        arguments.insert(arguments.begin(), "--keep-going");
    return outcomeOf(runConvert(arguments, setting), output);
}

// The lines of `text` that do not hold `words`, and how many do.
std::string withoutLines(const std::string& text, const std::string& words, size_t& removed)
{
    std::string kept;
    removed = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        if (line.find(words) != std::string::npos)
            ++removed;
        else
            kept += line;
        start = end;
    }
    return kept;
}

// Where a run may run short of something.
enum class Shortage { never, possible };

// The outcome of the same run at more jobs is the outcome at fewer: the same status,
// messages, summary and outputs; where it may run short of something, but for the
// one notice that it went on one file at a time then.
void expectTheOutcomeOf(const Outcome& one, const Outcome& many, Shortage shortage)
{
    size_t notices = 0;
    std::string err = withoutLines(many.result.err, "; the rest of the run converts one file at a time",
                                   notices);
    EXPECT_LE(notices, shortage == Shortage::possible ? 1u : 0u) << many.result.err;
    EXPECT_EQ(many.result.status, one.result.status);
    EXPECT_EQ(err, one.result.err);
    EXPECT_EQ(many.result.out, one.result.out);
    EXPECT_TRUE(many.outputs == one.outputs);
}

// Runs the levels once at each number of jobs (`runAt` makes one run) and expects
// every run to give the outcome of the first. Gives the outcomes in that order, for
// the checks of what the first did.
std::vector<Outcome> expectSameOutcomeAtJobs(const std::vector<const char*>& jobs,
                                             const std::function<Outcome(const char*)>& runAt,
                                             Shortage shortage = Shortage::never)
{
    std::vector<Outcome> outcomes;
    for (const char* count : jobs) {
        SCOPED_TRACE(std::string("--jobs ") + count);
        outcomes.push_back(runAt(count));
    }
    for (size_t i = 1; i < outcomes.size(); ++i) {
        SCOPED_TRACE(std::string("--jobs ") + jobs[i]);
        expectTheOutcomeOf(outcomes[0], outcomes[i], shortage);
    }
    return outcomes;
}

// The same for runs made by outcomeAtJobs.
std::vector<Outcome> expectSameOutcomeAtJobs(const std::vector<const char*>& jobs,
                                             const Levels& tree, bool keepGoing,
                                             const ChildSetting& setting = {},
                                             Shortage shortage = Shortage::never)
{
    return expectSameOutcomeAtJobs(
        jobs, [&](const char* count) { return outcomeAtJobs(tree, count, keepGoing, setting); },
        shortage);
}


TEST(ConvertCommandTest, UsageErrorsEndWithStatus2)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({model()}));
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    std::vector<Case> cases = {
        {{}, "usage: wextil-convert"},
        {{tree.levels}, "usage: wextil-convert"},
        {{tree.levels, tree.output, "third"}, "usage: wextil-convert"},
        {{"--frobnicate", tree.levels, tree.output}, "unknown option --frobnicate"},
        {{"", tree.output}, "path missing"},
        {{tree.levels, ""}, "path missing"},
        {{tree.dir / "missing", tree.output}, "the levels folder cannot be listed"},
        {{"--jobs", "0", tree.levels, tree.output}, "--jobs takes a number from 1 to 64"},
        {{"--jobs", "65", tree.levels, tree.output}, "--jobs takes a number from 1 to 64"},
        {{"--jobs", "-1", tree.levels, tree.output}, "--jobs takes a number from 1 to 64"},
        {{"--jobs", "2x", tree.levels, tree.output}, "--jobs takes a number from 1 to 64"},
        {{"--jobs", tree.levels, tree.output}, "--jobs takes a number from 1 to 64"},
        {{tree.levels, tree.output, "--jobs"}, "--jobs takes a number from 1 to 64"},
    };
    const char* faceLightMessage = "--face-light takes DAY,NIGHT, each a number from 0 to 15";
    for (const char* light : {"16,0", "0,16", "15", "15,", ",15", "1,2,3", "-1,0", "a,b",
                              "1 ,2", "+1,2", "015,1", "", "15;15"})
        cases.push_back({{"--face-light", light, tree.levels, tree.output}, faceLightMessage});
    cases.push_back({{tree.levels, tree.output, "--face-light"}, faceLightMessage});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Result result = runConvert(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(folderEntries(tree.output).empty());
    }
}

TEST(ConvertCommandTest, HelpAndVersion)
{
    Result help = runConvert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--keep-going"), std::string::npos);
    EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
    EXPECT_NE(help.out.find("--jobs N"), std::string::npos);
    Result version = runConvert({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("wextil-convert ", 0), 0u);
}

TEST(ConvertCommandTest, ConvertsAndEndsWithOneSummaryLine)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({cleanModel("a"), cleanModel("b")}));
    Result result = runConvert({tree.levels, tree.output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(tree.out("A.col")).size(), 128u + 128u);
    EXPECT_EQ(result.out.rfind("1 file converted, 0 failed, 2 models, 0 warnings, 256 bytes "
                               "written, ",
                               0),
              0u)
        << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

TEST(ConvertCommandTest, FailureIsOneLineWithPathAndMessageAndStatus1)
{
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        Levels tree;
        std::string bad = tree.level("A/x.col"), badToo = tree.level("B/x.col");
        writeFile(bad, std::string("\1\0", 2));
        writeFile(badToo, std::string("\1\0", 2));
        std::vector<std::string> arguments = {tree.levels, tree.output};
        if (keepGoing)
            arguments.insert(arguments.begin(), "--keep-going");
        Result result = runConvert(arguments);
        EXPECT_EQ(result.status, 1);
        size_t lines = std::count(result.err.begin(), result.err.end(), '\n');
        EXPECT_EQ(lines, keepGoing ? 2u : 1u) << result.err;
        EXPECT_NE(result.err.find(": failed reading 4 Byte from file: the file ends at byte 2, in "
                                  "its header\n"),
                  std::string::npos);
        EXPECT_TRUE(result.err.find(bad + ":") != std::string::npos ||
                    result.err.find(badToo + ":") != std::string::npos);
        EXPECT_TRUE(folderEntries(tree.output).empty());
    }
}

TEST(ConvertCommandTest, DryRunPrintsEachSourceAndWritesNothing)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({model()}));
    Result result = runConvert({"--dry-run", tree.levels, tree.output});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(tree.level("A/x.col") + " -> " + tree.out("A.col") + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(folderEntries(tree.output).empty());
}

// Sources that map to one output name: the summary says how many a later source
// replaced and how many models are in no output, at any --jobs; --dry-run says for
// each such output how many map to it and which wins, and counts the outputs.
TEST(ConvertCommandTest, ReplacedSourcesAreCountedAndTheDryRunSaysWhichWins)
{
    const struct {
        std::vector<std::pair<const char*, std::vector<const char*>>> sources; // path, models
        const char* summary;        // the start of the run's summary
        std::vector<const char*> dryRun; // "OUTPUT|COUNT|WINNER" lines, then the dry summary
    } cases[] = {
        {{{"A/x.col", {"a1", "a2"}}, {"A/y.col", {"a3"}}},
         "2 files converted, 0 failed, 3 models, 1 file replaced by a later file of the same "
         "output name (2 models in no output), 1 warning, ",
         {"A.col|2|A/y.col", "2 files would be converted into 1 output; nothing was written"}},
        {{{"A/x.col", {"a1", "a2"}},
          {"A/y.col", {"a3"}},
          {"B/b.col", {"b"}},
          {"p/C/c.col", {"c1", "c2", "c3"}},
          {"q/C/c.col", {"c4"}}},
         "5 files converted, 0 failed, 8 models, 2 files replaced by later files of the same "
         "output name (5 models in no output), 2 warnings, ",
         {"A.col|2|A/y.col", "C.col|2|q/C/c.col",
          "5 files would be converted into 3 outputs; nothing was written"}},
        {{{"A/x.col", {"a"}}, {"B/x.col", {"b"}}},
         "2 files converted, 0 failed, 2 models, 0 warnings, ",
         {"2 files would be converted into 2 outputs; nothing was written"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        Levels tree;
        for (const auto& source : c.sources) {
            std::vector<SourceModel> models;
            for (const char* name : source.second)
                models.push_back(cleanModel(name));
            writeFile(tree.level(source.first), sourceFile(models));
        }
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs({"1", "8"}, tree, false);
        EXPECT_EQ(outcomes[0].result.status, 0) << outcomes[0].result.err;
        EXPECT_EQ(outcomes[0].result.out.rfind(c.summary, 0), 0u) << outcomes[0].result.out;

        Result dry = runConvert({"--dry-run", tree.levels, tree.output});
        EXPECT_EQ(dry.status, 0);
        std::string expected;
        for (const auto& source : c.sources)
            expected += tree.level(source.first) + " -> " +
                        tree.out(std::filesystem::path(source.first).parent_path().filename().string() +
                                 ".col") +
                        "\n";
        for (size_t i = 0; i + 1 < c.dryRun.size(); ++i) {
            const std::string line = c.dryRun[i];
            const size_t bar = line.find('|'), second = line.rfind('|');
            expected += tree.out(line.substr(0, bar)) + ": " +
                        line.substr(bar + 1, second - bar - 1) +
                        " sources map to it; the last listed wins: " +
                        tree.level(line.substr(second + 1)) + "\n";
        }
        expected += std::string(c.dryRun.back()) + "\n";
        EXPECT_EQ(dry.out, expected);
    }
}

// The levels path as the messages give it, '/' for any separator (as outcomeOf
// gives the output folder).
std::string slashed(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// --merge writes every source that maps to one output into it, the entries of each
// source after those of the sources listed before, at any --jobs: its bytes are
// those of each source converted alone, one after the other. Nothing is replaced.
TEST(ConvertCommandTest, MergePutsTheEntriesOfEverySourceIntoItsOutputInListingOrder)
{
    const std::vector<std::pair<const char*, std::vector<const char*>>> sources = {
        {"A/x.col", {"a1", "a2"}}, {"A/y.col", {"a3"}}, {"B/b.col", {"b"}},
        {"p/C/c.col", {"c1"}},     {"q/C/c.col", {"c2"}},
    };
    Levels tree;
    // Each source converted alone, into an output of its own.
    std::map<std::string, std::vector<uint8_t>> expected;
    for (const auto& source : sources) {
        std::vector<SourceModel> models;
        for (const char* name : source.second)
            models.push_back(cleanModel(name));
        writeFile(tree.level(source.first), sourceFile(models));
        Levels alone;
        writeFile(alone.level(source.first), sourceFile(models));
        ASSERT_EQ(runConvert({alone.levels, alone.output}).status, 0);
        const std::string output =
            std::filesystem::path(source.first).parent_path().filename().string() + ".col";
        const std::vector<uint8_t> entries = readFile(alone.out(output));
        expected[output].insert(expected[output].end(), entries.begin(), entries.end());
    }
    std::vector<Outcome> outcomes = expectSameOutcomeAtJobs({"1", "8"}, [&](const char* jobs) {
        return outcomeAtJobs(tree, jobs, false, {}, {"--merge"});
    });
    EXPECT_EQ(outcomes[0].result.status, 0) << outcomes[0].result.err;
    EXPECT_EQ(outcomes[0].result.err, "");
    EXPECT_EQ(outcomes[0].result.out.rfind("5 files converted, 0 failed, 6 models, 0 warnings, "
                                           "768 bytes written",
                                           0),
              0u)
        << outcomes[0].result.out;
    EXPECT_TRUE(outcomes[0].outputs == expected);

    Result dry = runConvert({"--dry-run", "--merge", tree.levels, tree.output});
    EXPECT_EQ(dry.status, 0);
    for (const char* output : {"A.col", "C.col"})
        EXPECT_NE(dry.out.find(tree.out(output) +
                               ": 2 sources map to it; all are put into it, in listing order\n"),
                  std::string::npos)
            << dry.out;
    EXPECT_NE(dry.out.find("5 files would be converted into 3 outputs; nothing was written\n"),
              std::string::npos)
        << dry.out;
}

// The game checks go over each output as it stands at the end of the run: merged,
// names repeated across its sources repeat within the file; names shared with
// another output are told only where both outputs hold them at the end, never about
// an output that a later source replaced.
TEST(ConvertCommandTest, ChecksAndSharedNamesAreToldOverTheOutputsAsTheyStandAtTheEnd)
{
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge);
        Levels tree;
        // Listed in this order: A.col is written by x.col, then by z.col.
        writeFile(tree.level("A/x.col"), sourceFile({cleanModel("shared"), cleanModel("rock")}));
        writeFile(tree.level("B/b.col"), sourceFile({cleanModel("shared")}));
        writeFile(tree.level("p/A/z.col"), sourceFile({cleanModel("ROCK")}));
        const std::string z = slashed(tree.level("p/A/z.col"));
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs({"1", "8"}, [&](const char* jobs) {
            return outcomeAtJobs(tree, jobs, false, {},
                                 merge ? std::vector<std::string>{"--merge"}
                                       : std::vector<std::string>{});
        });
        const Result& result = outcomes[0].result;
        if (merge) {
            EXPECT_EQ(result.err,
                      z + ": warning: 1 model name repeats an earlier name of this file, "
                          "ignoring letter case; the game keeps only the entry loaded last "
                          "(first: \"ROCK\")\n" +
                          z + ": warning: 1 model name is also in OUT/B.col, ignoring letter "
                              "case; the game keeps only the entry loaded last (first: "
                              "\"shared\")\n");
            EXPECT_EQ(result.out.rfind("3 files converted, 0 failed, 4 models, 2 warnings, ", 0),
                      0u)
                << result.out;
        } else {
            // B.col's "shared" was in the A.col that z.col replaced: nothing is shared.
            EXPECT_EQ(result.err, z + ": warning: replaced OUT/A.col, converted before from " +
                                      slashed(tree.level("A/x.col")) + "\n");
            EXPECT_EQ(result.out.rfind("3 files converted, 0 failed, 4 models, 1 file replaced "
                                       "by a later file of the same output name (2 models in no "
                                       "output), 1 warning, ",
                                       0),
                      0u)
                << result.out;
        }
    }
}

// A run that stops at its first failure says how many listed files it never tried;
// one that goes on, or fails at its last file, tried them all. The same at any --jobs.
TEST(ConvertCommandTest, StoppedRunCountsTheFilesNotTried)
{
    const struct {
        const char* failing; // the folder of the source that fails
        bool keepGoing;
        const char* summary; // the start of the summary
    } cases[] = {
        {"B", false, "1 file converted, 1 failed, 2 not tried (the run stopped at the first "
                     "failure; --keep-going converts the rest), 1 model, "},
        {"B", true, "3 files converted, 1 failed, 3 models, "},
        {"D", false, "3 files converted, 1 failed, 3 models, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        Levels tree;
        for (const char* folder : {"A", "B", "C", "D"}) {
            const std::string path = tree.level(std::string(folder) + "/x.col");
            if (std::string(folder) == c.failing)
                writeFile(path, std::string("\1\0", 2));
            else
                writeFile(path, sourceFile({cleanModel(folder)}));
        }
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs({"1", "8"}, tree, c.keepGoing);
        EXPECT_EQ(outcomes[0].result.status, 1);
        EXPECT_EQ(outcomes[0].result.out.rfind(c.summary, 0), 0u) << outcomes[0].result.out;
    }
}

// An empty levels folder, or one with files but no *.col, is said so, and is no
// failure; with --dry-run too.
TEST(ConvertCommandTest, SaysSoWhenNoSourcesAreFound)
{
    Levels tree;
    writeFile(tree.level("A/readme.txt"), "no levels here");
    TempDir empty;
    const std::vector<std::vector<std::string>> cases = {
        {tree.levels, tree.output},
        {"--dry-run", tree.levels, tree.output},
        {empty.path(), tree.output},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const std::string& levels = arguments[arguments.size() - 2];
        SCOPED_TRACE(arguments[0] + " " + levels);
        Result result = runConvert(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "no *.col files found below " + levels + "\n");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(folderEntries(tree.output).empty());
    }
}

TEST(ConvertCommandTest, SkippedFilesAndLossesAreToldOnStderr)
{
    Levels tree;
    SourceModel lossy = model(3);
    lossy.vertices[0].x = -1000;
    writeFile(tree.level("A/x.col"), sourceFile({lossy}));
#ifndef _WIN32 // no named pipes in Windows folders
    ASSERT_EQ(::mkfifo((tree.level("A/p.col")).c_str(), 0644), 0);
#endif
    Result result = runConvert({tree.levels, tree.output});
    EXPECT_EQ(result.status, 0);
#ifndef _WIN32
    EXPECT_NE(result.err.find(tree.level("A/p.col") + ": warning: skipped: not a regular file"),
              std::string::npos);
#endif
    EXPECT_NE(result.err.find(tree.level("A/x.col") + ": warning: 1 vertex component outside "
                                                       "the COL2 range -256 to 255.9921875 m "
                                                       "was stored as -32768: the game moves "
                                                       "the point to -256 m on that axis "
                                                       "(first: \"m\")\n"),
              std::string::npos)
        << result.err;
    // The summary counts every warning printed: the skip, the loss, the bounds it breaks.
    const size_t warnings = std::count_if(
        result.err.begin(), result.err.end(), [](char c) { return c == '\n'; });
    EXPECT_NE(result.out.find(", " + std::to_string(warnings) + " warnings, "), std::string::npos)
        << result.out << result.err;
}

// A source without models is told: its output is an empty file.
TEST(ConvertCommandTest, SourceWithoutModelsIsTold)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({}));
    Result result = runConvert({tree.levels, tree.output});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, tree.level("A/x.col") + ": warning: holds no models: " +
                              tree.out("A.col") + " is empty\n");
    EXPECT_EQ(result.out.rfind("1 file converted, 0 failed, 0 models, 1 warning, 0 bytes written, ",
                               0),
              0u)
        << result.out;
    EXPECT_TRUE(readFile(tree.out("A.col")).empty());
}

// Names from the files reach the terminal without their control characters.
TEST(ConvertCommandTest, ControlCharactersFromTheFilesAreNotPrinted)
{
    Levels tree;
    SourceModel refused = model(3);
    refused.name = "\x1b]0;owned\x07\x1b[31m\xc2\x9b" "2J";
    refused.faces = {{0, 1, 70000}};
    writeFile(tree.level("A/x.col"), sourceFile({refused}));
    Result result = runConvert({tree.levels, tree.output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.err.find('\x07'), std::string::npos);
    // The 8-bit CSI (U+009B) starts an escape sequence on many terminals too.
    EXPECT_EQ(result.err.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(result.err.find("model ?]0;owned??[31m?2J has face index 70000"), std::string::npos)
        << result.err;
}

// The bidirectional controls in folder and model names reach the terminal as '?',
// as the other control characters do: raw, they would reorder the line around them.
TEST(ConvertCommandTest, BidirectionalControlsFromTheFilesAreNotPrinted)
{
    const char* const controls[] = {
        "\xD8\x9C",                                                 // U+061C
        "\xE2\x80\x8E", "\xE2\x80\x8F",                             // U+200E, U+200F
        "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", // U+202A..E
        "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",         // U+2066..9
    };
    Levels tree;
    for (size_t i = 0; i < std::size(controls); ++i) {
        SourceModel refused = model(3);
        refused.name = std::string("m") + controls[i];
        refused.faces = {{0, 1, 70000}};
        writeFile(tree.level("F" + std::to_string(i) + controls[i] + "/x.col"), sourceFile({refused}));
    }
    Result result = runConvert({"--keep-going", tree.levels, tree.output});
    EXPECT_EQ(result.status, 1);
    for (size_t i = 0; i < std::size(controls); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.err.find(controls[i]), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(tree.level("F" + std::to_string(i) + "?/x.col") +
                                  ": model m? has face index 70000"),
                  std::string::npos)
            << result.err;
    }
}

// The disk fills while the output is written: the failed write is reported with the
// source, its temporary is gone, and the earlier output of that name is untouched.
TEST(ConvertCommandTest, FullDiskKeepsTheEarlierOutput)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit (RLIMIT_FSIZE) to stand in for a full disk";
#else
    Levels tree;
    std::string source = tree.level("A/x.col");
    // The vertex block (6 bytes a vertex) is larger than the output's buffer, so its
    // own write is the one the full disk refuses.
    writeFile(source, sourceFile({model(12000)}));
    writeFile(tree.out("A.col"), std::string("earlier output"));
    Result result = runConvert({tree.levels, tree.output}, 4096);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, source + ": failed writing 72000 Byte to file\n");
    EXPECT_EQ(folderEntries(tree.output), std::vector<std::string>{"A.col"});
    std::string earlier = "earlier output";
    EXPECT_EQ(readFile(tree.out("A.col")), std::vector<uint8_t>(earlier.begin(), earlier.end()));
#endif
}

// Output that fits the output's buffer fails only when it is flushed: at --jobs 1
// the calling thread makes that write, at more jobs the worker.
TEST(ConvertCommandTest, FullDiskAtTheLastFlushIsAFailureToo)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit (RLIMIT_FSIZE) to stand in for a full disk";
#else
    Levels tree;
    std::string source = tree.level("A/x.col");
    writeFile(source, sourceFile({model(), model(), model()}));
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        Result result = runConvert({"--jobs", jobs, tree.levels, tree.output}, 200);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, source + ": failed writing 324 Byte to file\n");
        EXPECT_TRUE(folderEntries(tree.output).empty());
    }
#endif
}

// LEVELS and OUTPUT one folder that holds a source: the source is not overwritten by
// its own conversion, and the run fails naming both.
TEST(ConvertCommandTest, OwnSourceIsNeverReplaced)
{
    TempDir dir;
    std::string harbour = dir / "levels/harbour";
    std::string source = dir / "levels/harbour/harbour.col";
    std::vector<uint8_t> bytes = sourceFile({model(3)});
    writeFile(source, bytes);
    for (int runNumber = 0; runNumber < 2; ++runNumber) {
        Result result = runConvert({harbour, harbour});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(source + ": the output " + source + " would replace the source " +
                                  source + " of this run"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(readFile(source), bytes);
        EXPECT_EQ(folderEntries(harbour), std::vector<std::string>{"harbour.col"});
    }
}

// A link at an output name that the run must leave: in LEVELS = OUTPUT, a link
// named like a folder's output that leads to a source outside (listed as a source of
// the run too); or, into a separate OUTPUT, a link there that a source's chain of
// links passes. At any --jobs that folder's output fails, the link stays, and the
// source behind it converts from itself, never from an output of the run.
TEST(ConvertCommandTest, LinkToASourceAtAnOutputNameStaysAtAnyJobs)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    struct Case {
        const char* name;
        const char* output;
        std::vector<std::pair<const char*, const char*>> links; // made in this order
        const char* refused;   // the source whose output fails
        const char* outputName;
        const char* source;    // the source it would replace
        const char* converted; // the output of the source outside
    } cases[] = {
        {"levels and output one folder", "lv", {{"lv/A.col", "../keep/s.col"}}, "lv/A/x.col",
         "lv/A.col", "lv/A.col", "lv/lv.col"},
        {"a separate output folder", "out",
         {{"out/A.col", "../keep/s.col"}, {"lv/H/y.col", "../../out/A.col"}}, "lv/A/x.col",
         "out/A.col", "lv/H/y.col", "out/H.col"},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string(c.name) + ", --jobs " + jobs);
            TempDir dir;
            writeFile(dir / "lv/A/x.col", sourceFile({model(3)}));
            std::vector<uint8_t> outside = sourceFile({cleanModel("a"), cleanModel("b")});
            writeFile(dir / "keep/s.col", outside);
            for (const auto& [path, target] : c.links)
                makeLink(dir / path, target);
            std::filesystem::create_directories(dir / c.output);

            Result result =
                runConvert({"--keep-going", "--jobs", jobs, dir / "lv", dir / c.output});
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, dir / c.refused + ": the output " + dir / c.outputName +
                                      " would replace the source " + dir / c.source +
                                      " of this run; it was not written and the source is "
                                      "left as it was\n")
                << result.err;
            EXPECT_EQ(result.out.rfind("1 file converted, 1 failed, 2 models", 0), 0u)
                << result.out;
            for (const auto& [path, target] : c.links)
                EXPECT_EQ(std::filesystem::read_symlink(dir / path), target);
            EXPECT_EQ(readFile(dir / "keep/s.col"), outside);
            EXPECT_EQ(readFile(dir / c.converted).size(), 2 * 128u);
        }
    }
#endif
}

// Run as a user that modes apply to: a folder that can be read but not searched, or
// not read at all, hides sources. That is told, and the run fails.
TEST(ConvertCommandTest, FoldersThatCannotBeExaminedFailTheRun)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no folder modes that hide a folder's entries, nor setuid to drop an administrator's rights";
#else
    struct Case {
        const char* name;
        mode_t mode;
        const char* told;
    } cases[] = {
        {"readable, not searchable", 0644, "/hidden/B: warning: skipped: it cannot be examined: "
                                           "Permission denied"},
        {"not readable", 0311, "/hidden: warning: skipped: the folder cannot be opened: "
                               "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Levels tree;
        writeFile(tree.level("A/x.col"), sourceFile({model()}));
        writeFile(tree.level("hidden/B/x.col"), sourceFile({model()}));
        ASSERT_EQ(::chmod(tree.dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(tree.output.c_str(), 0777), 0);
        ASSERT_EQ(::chmod((tree.level("hidden")).c_str(), c.mode), 0);
        ChildSetting setting;
        setting.unprivileged = true;
        Result result = runConvert({tree.levels, tree.output}, setting);
        ::chmod((tree.level("hidden")).c_str(), 0755);
        if (result.status == 126)
            GTEST_SKIP() << cannotRunAsNobody;
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(tree.levels + c.told), std::string::npos) << result.err;
        EXPECT_EQ(result.out.rfind("1 file converted, 0 failed", 0), 0u) << result.out;
        EXPECT_EQ(folderEntries(tree.output), std::vector<std::string>{"A.col"});
    }
#endif
}

// Names that are no UTF-8 are the file system's bytes: the levels folder lists, the
// source opens, the output is named by the bytes, and the terminal gets U+FFFD.
TEST(ConvertCommandTest, NamesThatAreNotUtf8Convert)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16: every name the system gives is valid UTF-8 in the programs' code page";
#else
    Levels tree;
    std::string levels = tree.dir / "bad\xff";
    writeFile(levels + "/y\xfe.col", sourceFile({cleanModel("y")}));
    Result dry = runConvert({"--dry-run", levels, tree.output});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("bad\xef\xbf\xbd/y\xef\xbf\xbd.col -> "), std::string::npos) << dry.out;
    Result result = runConvert({levels, tree.output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(tree.out("bad\xff.col")).size(), 128u);
#endif
}

#ifdef _WIN32
// `path` (absolute) after "\\?\": the file functions then take each of its names as
// written, as only a program that asks for it does.
std::wstring literal(const std::string& path)
{
    std::wstring wide = std::filesystem::u8path(path).wstring();
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return L"\\\\?\\" + wide;
}

// Writes `bytes` to `relative` ('/' between its names) below the folder `root`,
// making its folders, each name as written.
void writeLiterally(const std::string& root, const std::string& relative,
                    const std::vector<uint8_t>& bytes)
{
    std::string path = root;
    ::CreateDirectoryW(literal(path).c_str(), nullptr);
    size_t at = 0;
    for (size_t slash; (slash = relative.find('/', at)) != std::string::npos; at = slash + 1) {
        path += "\\" + relative.substr(at, slash - at);
        ::CreateDirectoryW(literal(path).c_str(), nullptr);
    }
    path += "\\" + relative.substr(at);
    HANDLE file = ::CreateFileW(literal(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool done = file != INVALID_HANDLE_VALUE &&
                ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                written == bytes.size();
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    if (!done)
        throw std::runtime_error("cannot write " + path);
}

// Removes the folder `path` (a literal name) with everything in it, each name as
// written: the file functions could not remove "dot." or "CON" by their plain names.
void removeLiterally(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeLiterally(path + L"\\" + name);
            else
                ::DeleteFileW((path + L"\\" + name).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}
#endif

// Names that Windows's own path rules take for others: "dot." for "dot", a folder or
// file named like a device (LPT1, CON, NUL, also with an extension) for that device.
// Every source below them is reached and converts, unless its folder names its output
// after a device: that output fails, naming it, and the run with it. Nothing is left
// out unsaid.
TEST(ConvertCommandTest, NamesWindowsTakesForOthersAreReachedOrTold)
{
#ifndef _WIN32
    GTEST_SKIP() << "the names Windows keeps for devices or cuts short are ordinary names here";
#else
    struct Case {
        const char* source; // below the levels folder
        const char* output;
        const char* device; // that Windows takes the output's name for, or none
    } cases[] = {
        {"dot./x.col", "dot..col", nullptr},
        {"space /x.col", "space .col", nullptr},
        {"x.../x.col", "x....col", nullptr},
        {"A/LPT1.col", "A.col", nullptr},
        {"LPT1/x.col", "LPT1.col", "LPT1"},
        {"CON/x.col", "CON.col", "CON"},
        {"aux/x.col", "aux.col", "aux"},
        {"NUL/x.col", "NUL.col", "NUL"},
        {"com1/x.col", "com1.col", "com1"},
        // By Wine's rules (and those of Windows before 11) the extension does not matter.
        {"CON.txt/x.col", "CON.txt.col", "CON"},
        {"conin$/x.col", "conin$.col", "conin$"},
    };
    Levels tree;
    struct Removal {
        std::wstring folder;
        ~Removal() { removeLiterally(folder); }
    } removal{literal(tree.levels)};
    std::vector<std::string> expectedNames;
    for (const Case& c : cases) {
        // A name of its own in each: no output repeats another's.
        writeLiterally(tree.levels, c.source,
                       sourceFile({cleanModel("m" + std::to_string(expectedNames.size()))}));
        expectedNames.push_back(std::string(c.source).substr(0, std::string(c.source).find('/')));
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    expectedNames.erase(std::unique(expectedNames.begin(), expectedNames.end()),
                        expectedNames.end());
    // The tree holds the very names: "dot." and not "dot".
    ASSERT_EQ(folderEntries(tree.levels), expectedNames);

    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        Result result = runConvert({"--keep-going", "--jobs", jobs, tree.levels, tree.output});
        EXPECT_EQ(result.status, 1);
        std::vector<std::string> outputs;
        size_t failed = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.source);
            if (!c.device) {
                outputs.push_back(c.output);
                EXPECT_EQ(readFile(tree.out(c.output)).size(), 128u);
                continue;
            }
            ++failed;
            EXPECT_NE(result.err.find(tree.level(c.source) + ": the output " + tree.out(c.output) +
                                      " cannot be created: Windows keeps the name " + c.device +
                                      " for a device\n"),
                      std::string::npos)
                << result.err;
        }
        EXPECT_EQ(size_t(std::count(result.err.begin(), result.err.end(), '\n')), failed)
            << result.err;
        EXPECT_EQ(result.out.rfind("4 files converted, 7 failed, 4 models", 0), 0u) << result.out;
        std::sort(outputs.begin(), outputs.end());
        EXPECT_EQ(folderEntries(tree.output), outputs);
        for (const std::string& name : folderEntries(tree.output))
            std::filesystem::remove(tree.out(name));
    }

    removeLiterally(literal(tree.levels));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(tree.levels)));
#endif
}

// A folder literally named "~" is a folder like any other; expanding "~" is the
// shell's work.
TEST(ConvertCommandTest, TildeIsAnOrdinaryFolderName)
{
    Levels tree;
    writeFile(tree.dir / "~/A/x.col", sourceFile({model()}));
    writeFile(tree.dir / "~/y.col", sourceFile({model()}));
    ChildSetting setting;
    setting.folder = tree.dir.path();
    Result result = runConvert({"~", "out"}, setting);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folderEntries(tree.output), (std::vector<std::string>{"A.col", "~.col"}));
}

// The report that does not reach the user is a failure; a run with nothing to
// convert into a folder that does not exist says so.
TEST(ConvertCommandTest, ReportThatCannotBeWrittenOrMissingOutputFolderFails)
{
    Levels tree;
    std::string source = tree.level("A/x.col");
    writeFile(source, sourceFile({model(3)}));
#ifndef _WIN32 // no /dev/full, and the child's stdout is set between fork and exec
    for (const char* stdoutTo : {"/dev/full", "closed"}) {
        for (bool dryRun : {true, false}) {
            SCOPED_TRACE(std::string(stdoutTo) + (dryRun ? ", dry run" : ""));
            ChildSetting setting;
            setting.stdoutTo = stdoutTo;
            std::vector<std::string> arguments = {tree.levels, tree.output};
            if (dryRun)
                arguments.insert(arguments.begin(), "--dry-run");
            Result result = runConvert(arguments, setting);
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find("failed writing to standard output"), std::string::npos)
                << result.err;
            // A closed stdout never becomes an output file's descriptor.
            if (!dryRun) {
                EXPECT_EQ(readFile(tree.out("A.col")).size(), 136u);
            }
        }
    }
#endif

    TempDir empty;
    Result missing = runConvert({empty.path(), empty / "nowhere"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, empty / "nowhere" + ": the output folder does not exist\n");
}

// A missing output folder is said once, naming it, before any file is converted
// (the sources are not blamed for it); a dry run says it too.
TEST(ConvertCommandTest, MissingOutputFolderIsOneMessageBeforeAnyFile)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({model(3)}));
    writeFile(tree.level("B/y.col"), sourceFile({model(3)}));
    for (bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        std::vector<std::string> arguments = {tree.levels, tree.dir / "nowhere"};
        if (dryRun)
            arguments.insert(arguments.begin(), "--dry-run");
        Result result = runConvert(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, tree.dir / "nowhere" + ": the output folder does not exist\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fileExists(tree.dir / "nowhere"));
    }
}

// stderr and stdout into one file (2>&1): the lines come in the order they were told,
// the summary last, although a report that is no terminal is written in pieces.
TEST(ConvertCommandTest, ReportIntoOneFileKeepsItsOrder)
{
#ifdef _WIN32
    GTEST_SKIP() << "the child's standard handles are this process's own on Windows";
#else
    Levels tree;
    // Warnings for every file (nothing to collide with), a failure now and then.
    for (int i = 0; i < 300; ++i)
        writeFile(tree.level("F" + std::to_string(1000 + i) + "/x.col"),
                  i % 100 == 50 ? std::vector<uint8_t>{1, 0} : sourceFile({model()}));
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> arguments = {"--keep-going", "--jobs", jobs, tree.levels,
                                              tree.output};
        Result apart = runConvert(arguments, ChildSetting());
        ChildSetting together;
        together.oneReport = true;
        Result one = runConvert(arguments, together);
        EXPECT_EQ(one.status, 1);
        EXPECT_GE(std::count(apart.err.begin(), apart.err.end(), '\n'), 300);
        // The summary ends with the seconds taken.
        std::string summary = apart.out.substr(0, apart.out.rfind(", "));
        ASSERT_GT(one.out.size(), apart.err.size());
        EXPECT_EQ(one.out.substr(0, apart.err.size()), apart.err);
        EXPECT_EQ(one.out.substr(apart.err.size()).rfind(summary, 0), 0u) << one.out;
    }
#endif
}

// A report stream whose reader has gone (`wextil-convert ... 2>&1 >/dev/null | head
// -1`) does not end the run: every file is converted, and the run ends with status 1
// as its report could not be written.
TEST(ConvertCommandTest, ClosedReportStreamStopsTheReportNotTheWork)
{
#ifdef _WIN32
    GTEST_SKIP() << "no signal ends a Windows program that writes to a closed pipe";
#else
    Levels tree;
    const int sources = 200;
    // Each source gives a warning line: nothing to collide with.
    for (int i = 0; i < sources; ++i)
        writeFile(tree.level("F" + std::to_string(i) + "/x.col"), sourceFile({model(), model()}));
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::string output = tree.dir / (std::string("out") + jobs);
        std::filesystem::create_directory(output);
        ChildSetting setting;
        setting.stderrToClosedPipe = true;
        Result result = runConvert({"--jobs", jobs, tree.levels, output}, setting);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out.rfind("200 files converted, 0 failed, 400 models", 0), 0u)
            << result.out;
        std::vector<std::string> names = folderEntries(output);
        EXPECT_EQ(names.size(), size_t(sources));
        for (const std::string& name : names)
            ASSERT_EQ(readFile(output + "/" + name).size(), 2 * 108u) << name;
    }
#endif
}

// Runs killed at all moments while they replace earlier outputs: whatever the moment,
// the output folder afterwards holds the complete outputs and nothing else.
TEST(ConvertCommandTest, InterruptedRunsLeaveOnlyCompleteFiles)
{
    Levels tree;
    const int sources = 60;
    for (int i = 0; i < sources; ++i)
        writeFile(tree.level("F" + std::to_string(i) + "/x.col"), sourceFile({model(3000)}));
    ASSERT_EQ(runConvert({tree.levels, tree.output}).status, 0);
    std::vector<std::string> names = folderEntries(tree.output);
    ASSERT_EQ(names.size(), size_t(sources));
    std::vector<uint8_t> complete = readFile(tree.out("F0.col"));

#ifdef _WIN32
    // Ended outright (TerminateProcess, as the task manager does; Ctrl+C ends a
    // console program the same way): the outputs being written are marked for
    // deletion, so the system removes them. A run ended inside a commit (after the
    // file was unmarked, before its rename), or while a worker had created its
    // temporary and not yet marked it, leaves hidden temporaries, at most one per
    // worker and one for the commit; the next run removes them.
    const size_t mostLeft = 8 + 1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE("ended after " + std::to_string(attempt * 25) + " ms");
        TempDir capture;
        Child child = startConvert({tree.levels, tree.output}, capture);
        ASSERT_NE(child.process, -1);
        ::Sleep(DWORD(attempt) * 25);
        ::TerminateProcess(reinterpret_cast<HANDLE>(child.process), 99);
        Result result = finish(child);
        EXPECT_TRUE(result.status == 0 || result.status == 99) << result.status;
        std::vector<std::string> left = folderEntries(tree.output);
        if (left != names) {
            std::vector<std::string> extra;
            std::set_difference(left.begin(), left.end(), names.begin(), names.end(),
                                std::back_inserter(extra));
            ASSERT_EQ(left.size(), names.size() + extra.size()) << testing::PrintToString(left);
            ASSERT_LE(extra.size(), mostLeft) << testing::PrintToString(extra);
            for (const std::string& name : extra)
                ASSERT_EQ(name.rfind(temporaryPrefix, 0), 0u) << name;
            ASSERT_EQ(runConvert({tree.levels, tree.output}).status, 0);
        }
        ASSERT_EQ(folderEntries(tree.output), names);
        for (const std::string& name : names)
            ASSERT_EQ(readFile(tree.out(name)), complete) << name;
    }
#else
    const int signals[] = {SIGTERM, SIGINT, SIGKILL};
    for (int attempt = 0; attempt < 24; ++attempt) {
        int signal = signals[attempt % 3];
        SCOPED_TRACE("signal " + std::to_string(signal) + " after " +
                     std::to_string(attempt * 2) + " ms");
        TempDir capture;
        Child child = startConvert({tree.levels, tree.output}, capture);
        ::usleep(useconds_t(attempt) * 2000);
        ::kill(child.pid, signal);
        Result result = finish(child);
        EXPECT_TRUE(result.status == 0 || result.status == 128 + signal) << result.status;
        // A run killed outright can leave a temporary: the next run removes it.
        if (signal == SIGKILL) {
            ASSERT_EQ(runConvert({tree.levels, tree.output}).status, 0);
        }
        ASSERT_EQ(folderEntries(tree.output), names);
        for (const std::string& name : names)
            ASSERT_EQ(readFile(tree.out(name)), complete) << name;
    }

    // What a run killed outright while a temporary had a name leaves behind.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string abandoned = tree.out(".wextil-" + std::to_string(gone) + "-0badf00d.part");
    writeFile(abandoned, std::string("half"));
    ASSERT_EQ(runConvert({tree.levels, tree.output}).status, 0);
    EXPECT_EQ(folderEntries(tree.output), names);
#endif
}

// Checks are warnings and never fail a run; --strict turns any of them into status 1.
TEST(ConvertCommandTest, StrictEndsWithStatus1WhenACheckFindsSomething)
{
    struct Case {
        const char* name;
        SourceModel model;
        bool strict;
        int status;
    } cases[] = {
        {"clean", cleanModel("a"), false, 0},
        {"clean, strict", cleanModel("a"), true, 0},
        {"nothing to collide with", model(), false, 0},
        {"nothing to collide with, strict", model(), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Levels tree;
        writeFile(tree.level("A/x.col"), sourceFile({c.model}));
        std::vector<std::string> arguments = {tree.levels, tree.output};
        if (c.strict)
            arguments.insert(arguments.begin(), "--strict");
        Result result = runConvert(arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        bool warned = result.err.find(tree.level("A/x.col") +
                                      ": warning: 1 model has no spheres, boxes or faces and "
                                      "collides with nothing (first: \"m\")\n") !=
                      std::string::npos;
        EXPECT_EQ(warned, c.model.spheres.empty()) << result.err;
        EXPECT_EQ(folderEntries(tree.output), std::vector<std::string>{"A.col"});
    }
}

// The light byte of every face (the last byte of each 8-byte face record) is
// day | night << 4, 0xFF by default.
TEST(ConvertCommandTest, FaceLightSetsTheLightOfEveryFace)
{
    SourceModel mesh = cleanModel("mesh");
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    mesh.faces = {{0, 1, 2}, {2, 1, 3}};
    const struct {
        std::vector<std::string> options;
        uint8_t light;
    } cases[] = {
        {{}, 0xFF},
        {{"--face-light", "15,15"}, 0xFF},
        {{"--face-light", "0,0"}, 0x00},
        {{"--face-light", "10,3"}, 0x3A},
        {{"--face-light", "0,15"}, 0xF0},
        {{"--face-light", "7,0", "--face-light", "09,1"}, 0x19}, // the last one counts
    };
    for (const auto& c : cases) {
        Levels tree;
        SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
        writeFile(tree.level("A/x.col"), sourceFile({mesh}));
        std::vector<std::string> arguments = c.options;
        arguments.push_back(tree.levels);
        arguments.push_back(tree.output);
        Result result = runConvert(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        // Header, one sphere, four vertices, two faces.
        std::vector<uint8_t> bytes = readFile(tree.out("A.col"));
        ASSERT_EQ(bytes.size(), 108u + 20 + 24 + 16);
        for (size_t face = 0; face < 2; ++face) {
            EXPECT_EQ(bytes[108 + 20 + 24 + 8 * face + 6], 0); // material
            EXPECT_EQ(bytes[108 + 20 + 24 + 8 * face + 7], c.light);
        }
    }
}

// --fit-bounds grows the bounds that miss and says how many; without it, the warning
// about the bounds names the option.
TEST(ConvertCommandTest, FitBoundsGrowsTheBoundsThatMiss)
{
    SourceModel loose = cleanModel("loose");
    loose.spheres[0].x = 3;
    for (bool fit : {false, true}) {
        SCOPED_TRACE(fit);
        Levels tree;
        const std::string path = tree.level("A/x.col");
        writeFile(path, sourceFile({loose, cleanModel("clean")}));
        std::vector<std::string> arguments = {tree.levels, tree.output};
        if (fit)
            arguments.insert(arguments.begin(), "--fit-bounds");
        Result result = runConvert(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        // Grown bounds are told once, in the summary.
        EXPECT_EQ(result.out.find(", bounds grown for 1 model,") != std::string::npos, fit)
            << result.out;
        const std::string outside =
            path + ": warning: 1 model has vertices, spheres or boxes outside its bounds, by "
                   "up to 3.000 m; the game misses them in collision tests; --fit-bounds (or "
                   "the check box \"Fit bounds to the geometry\") grows them (first: "
                   "\"loose\")\n";
        EXPECT_EQ(result.err, fit ? std::string() : outside);
        // The grown box reaches from -1 to 4 on x.
        std::vector<uint8_t> bytes = readFile(tree.out("A.col"));
        ASSERT_EQ(bytes.size(), 2 * 128u);
        EXPECT_EQ(u32At(bytes, 44), bitsOf(fit ? 4.0f : 1.0f));
    }
}

// A terrain of more than 80 faces is written with face groups (flags 10), and without
// them with --no-face-groups (flags 2, only the header, vertices and faces); an
// output named like one of the game's interior slots is told.
TEST(ConvertCommandTest, FaceGroupsByDefaultAndInteriorNamesTold)
{
    for (bool grouped : {true, false}) {
        SCOPED_TRACE(grouped);
        Levels tree;
        SourceModel terrain = terrainGrid("terrain", 30, 0.5f);
        writeFile(tree.level("props/x.col"), sourceFile({terrain}));
        std::vector<std::string> arguments = {"--fit-bounds", tree.levels, tree.output};
        if (!grouped)
            arguments.insert(arguments.begin(), "--no-face-groups");
        Result result = runConvert(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, tree.level("props/x.col") +
                                  ": warning: the output name \"props\" is one the game "
                                  "registers as an interior's collision file slot: it loads its "
                                  "collision only inside interiors, never outdoors\n");
        const std::vector<uint8_t> bytes = readFile(tree.out("props.col"));
        EXPECT_EQ(u32At(bytes, 80), grouped ? 10u : 2u);
        const size_t vertices = terrain.vertices.size(), faces = terrain.faces.size();
        const size_t plain = 108 + 6 * vertices + 2 * (vertices % 2) + 8 * faces;
        if (grouped)
            EXPECT_GT(bytes.size(), plain + 4);
        else
            EXPECT_EQ(bytes.size(), plain);
    }
}

// --jobs 8 prints what --jobs 1 prints, line for line, ends with the same status
// and leaves the same outputs: with a failure in the middle (the run stops there, or
// goes on with --keep-going) and sources that share an output name.
TEST(ConvertCommandTest, EightJobsReportAndWriteAsOne)
{
    Levels tree;
    for (int folder = 0; folder < 8; ++folder)
        for (int file = 0; file < 3; ++file) {
            std::string path = tree.levels + "/F" + std::to_string(folder) + "/s" +
                               std::to_string(file) + ".col";
            if (folder == 4 && file == 2)
                writeFile(path, std::string("\1\0", 2));
            else
                writeFile(path, sourceFile({model((8 - folder) * 4000 + file), cleanModel("c")}));
        }
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs({"1", "8"}, tree, keepGoing);
        Result results[2] = {outcomes[0].result, outcomes[1].result};
        std::map<std::string, std::vector<uint8_t>> outputs[2] = {outcomes[0].outputs,
                                                                  outcomes[1].outputs};

        EXPECT_EQ(results[0].status, 1);
        std::string levels = tree.levels;
        std::replace(levels.begin(), levels.end(), '\\', '/');
        EXPECT_NE(results[0].err.find(levels + "/F4/s2.col: failed reading 4 Byte from file"),
                  std::string::npos)
            << results[0].err;
        EXPECT_NE(results[0].err.find("warning: replaced OUT/F"), std::string::npos);
        // The listing is in the byte order of the names: the failure stops the run
        // after F0 to F3 and two files of F4.
        if (keepGoing) {
            EXPECT_EQ(outputs[0].size(), 8u);
            EXPECT_EQ(results[0].out.rfind("23 files converted, 1 failed, 46 models", 0), 0u)
                << results[0].out;
        } else {
            EXPECT_EQ(outputs[0].size(), 5u);
            // The 9 sources after the failing one are said never to have been tried.
            EXPECT_EQ(results[0].out.rfind("14 files converted, 1 failed, 9 not tried (the run "
                                           "stopped at the first failure; --keep-going "
                                           "converts the rest), 28 models",
                                           0),
                      0u)
                << results[0].out;
        }
    }
}

#ifndef _WIN32

// A file system of `bytes` of its own at `folder`, in a mount namespace of this test
// process (its children share it; nothing outside sees it), removed when this goes.
class SmallDisk {
public:
    SmallDisk(const std::string& where, size_t bytes) : folder(where)
    {
        static const bool ownNamespace =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        std::string size = "size=" + std::to_string(bytes);
        mounted = ownNamespace && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted = false;

private:
    std::string folder;
};
#endif

// The disk fills in the middle of the run. At more jobs the outputs converted ahead
// and waiting for their turn hold disk space that one job would not have used yet:
// a file that fails for lack of space is done again, one file at a time from there,
// so that the same files fail with the same messages as at --jobs 1.
#ifndef _WIN32 // no named pipes in Windows folders, no hard links made here
// The listing goes on while files convert: what it skips is told where it met it,
// after the files listed before and before those listed after, at any --jobs; a run
// stopped by a failure does not tell what the listing met after the failing file.
TEST(ConvertCommandTest, SkipsAreToldWhereTheListingMetThemAtAnyJobs)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({cleanModel("a")}));
    std::filesystem::create_directories(tree.level("B"));
    std::filesystem::create_directories(tree.level("E"));
    ASSERT_EQ(::mkfifo(tree.level("B/p.col").c_str(), 0644), 0);
    writeFile(tree.level("C/x.col"), sourceFile({cleanModel("c")}));
    writeFile(tree.level("D/x.col"), std::string("\1\0", 2));
    ASSERT_EQ(::mkfifo(tree.level("E/p.col").c_str(), 0644), 0);
    writeFile(tree.level("F/x.col"), sourceFile({cleanModel("f")}));
    const std::string skipB = tree.level("B/p.col") + ": warning: skipped: not a regular file";
    const std::string skipE = tree.level("E/p.col") + ": warning: skipped: not a regular file";
    const std::string failureD = tree.level("D/x.col") + ": failed reading";
    for (bool keepGoing : {true, false}) {
        SCOPED_TRACE(keepGoing);
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs({"1", "8"}, tree, keepGoing);

        const std::string& err = outcomes[0].result.err;
        EXPECT_EQ(outcomes[0].result.status, 1);
        ASSERT_NE(err.find(skipB), std::string::npos) << err;
        ASSERT_NE(err.find(failureD), std::string::npos) << err;
        EXPECT_LT(err.find(skipB), err.find(failureD)) << err;
        if (keepGoing) {
            ASSERT_NE(err.find(skipE), std::string::npos) << err;
            EXPECT_LT(err.find(failureD), err.find(skipE)) << err;
            EXPECT_EQ(outcomes[0].outputs.size(), 3u);
        } else {
            EXPECT_EQ(err.find(skipE), std::string::npos) << err;
            EXPECT_EQ(outcomes[0].outputs.size(), 2u);
        }
    }
}

// A file at an output's name may be a source that the listing reaches only later
// (here a hard link to it): the output waits for the whole listing before it may
// take that name, and is refused.
TEST(ConvertCommandTest, SourceListedAfterTheOutputIsNeverReplaced)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({cleanModel("a")}));
    // Folders enough that the listing reaches Z well after A has converted.
    for (int i = 0; i < 3000; ++i)
        std::filesystem::create_directories(tree.level("M" + std::to_string(10000 + i)));
    const std::vector<uint8_t> later = sourceFile({cleanModel("z")});
    writeFile(tree.level("Z/z.col"), later);
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        std::string output = tree.dir / (std::string("out") + jobs);
        std::filesystem::create_directories(output);
        ASSERT_EQ(::link(tree.level("Z/z.col").c_str(), (output + "/A.col").c_str()), 0);
        Result result = runConvert({"--keep-going", "--jobs", jobs, tree.levels, output});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(tree.level("A/x.col") + ": the output " + output +
                                  "/A.col would replace the source " + tree.level("Z/z.col") +
                                  " of this run"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(readFile(tree.level("Z/z.col")), later);
        EXPECT_EQ(readFile(output + "/A.col"), later);
        EXPECT_EQ(folderEntries(output), (std::vector<std::string>{"A.col", "Z.col"}));
    }
}
#endif

TEST(ConvertCommandTest, FullDiskGivesTheResultOfOneJobAtAnyJobs)
{
#ifdef _WIN32
    GTEST_SKIP() << "no small file system of a test's own on Windows";
#else
    Levels tree;
    // 400 outputs of 2 to 10 KiB, about 2.3 MiB together, into 1 MiB.
    for (int i = 0; i < 400; ++i)
        writeFile(tree.level("F" + std::to_string(1000 + i) + "/x.col"),
                  sourceFile({model(300 + size_t(i * 97) % 1400), cleanModel("c")}));
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        bool mounted = true;
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs(
            {"1", "8", "64"},
            [&](const char* jobs) {
                std::string output = tree.dir / (std::string("disk") + jobs + (keepGoing ? "k" : ""));
                std::filesystem::create_directories(output);
                SmallDisk disk(output, 1024 * 1024);
                mounted = mounted && disk.mounted;
                std::vector<std::string> arguments = {"--jobs", jobs, tree.levels, output};
                if (keepGoing)
                    arguments.insert(arguments.begin(), "--keep-going");
                return outcomeOf(runConvert(arguments), output);
            },
            Shortage::possible);
        if (!mounted)
            GTEST_SKIP() << "no mount namespace of this test's own (needs root)";
        // The disk did fill: files failed at --jobs 1, and others converted.
        EXPECT_EQ(outcomes[0].result.status, 1);
        EXPECT_NE(outcomes[0].result.err.find(": failed writing "), std::string::npos)
            << outcomes[0].result.err;
        EXPECT_GT(outcomes[0].outputs.size(), 50u);
        EXPECT_LT(outcomes[0].outputs.size(), 400u);
    }
#endif
}

// Large sources: at --jobs 1 their outputs are written by a thread beside the
// worker. Where writes fail (a file size limit stands in for a disk that refuses
// them), that gives what the workers writing themselves give, messages included.
TEST(ConvertCommandTest, LargeOutputsThatFailToWriteGiveTheResultOfEightJobs)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit (RLIMIT_FSIZE) to stand in for a full disk";
#else
    Levels tree;
    // Sources of 1.2 to 2.2 MB, outputs of 0.6 to 1.1 MB: those above 0.8 MB fail.
    for (int i = 0; i < 8; ++i)
        writeFile(tree.level("F" + std::to_string(1000 + i) + "/x.col"),
                  sourceFile({model(100000 + size_t(i) * 12000), cleanModel("c")}));
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        ChildSetting limited;
        limited.fileSizeLimit = 800000;
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs({"1", "8"}, tree, keepGoing, limited);
        EXPECT_EQ(outcomes[0].result.status, 1);
        EXPECT_NE(outcomes[0].result.err.find(": failed writing "), std::string::npos)
            << outcomes[0].result.err;
        // F1000 to F1002 fit; the run stops at F1003, or goes on and fails the rest.
        EXPECT_EQ(outcomes[0].outputs.size(), 3u);
    }
#endif
}

// Large sources: at --jobs 1 their models are read a few ahead on a thread of their
// own. A source whose fourth model COL2 cannot hold and that is cut short in its
// fifth (read while the worker refuses the fourth), and one only cut short, give
// what eight jobs give: the failure that comes first in the file.
TEST(ConvertCommandTest, LargeSourcesThatFailGiveTheResultOfEightJobs)
{
    Levels tree;
    auto source = [](bool refused, bool cut) {
        std::vector<SourceModel> list;
        for (int i = 0; i < 6; ++i) {
            list.push_back(model(20000 + size_t(i)));
            list.back().name = "m" + std::to_string(i);
        }
        if (refused)
            list[3].faces.push_back({0, 70000, 1});
        std::vector<uint8_t> bytes = sourceFile(list);
        if (cut)
            bytes.resize(bytes.size() * 3 / 4);
        return std::string(bytes.begin(), bytes.end());
    };
    writeFile(tree.level("F1/x.col"), source(false, false));
    writeFile(tree.level("F2/x.col"), source(true, true));
    writeFile(tree.level("F3/x.col"), source(false, true));
    writeFile(tree.level("F4/x.col"), source(false, false));
    ASSERT_GT(std::filesystem::file_size(tree.level("F3/x.col")), 1024u * 1024u);
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs({"1", "8"}, tree, keepGoing);
        EXPECT_EQ(outcomes[0].result.status, 1);
        const std::string& err = outcomes[0].result.err;
        EXPECT_NE(err.find("F2/x.col: "), std::string::npos) << err;
        EXPECT_EQ(err.find("F2/x.col: failed reading"), std::string::npos) << err;
        EXPECT_EQ(err.find("F3/x.col: failed reading") != std::string::npos, keepGoing) << err;
        EXPECT_EQ(outcomes[0].outputs.size(), keepGoing ? 2u : 1u);
    }
}

// 40 descriptors: at 64 jobs the files in flight take them all, at --jobs 1 a file
// needs two. The run that runs short goes on one file at a time and converts every
// file, as --jobs 1 does.
TEST(ConvertCommandTest, FewDescriptorsGiveTheResultOfOneJobAtAnyJobs)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no descriptor limit to set for a child";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers check memory through descriptors of their own";
#else
    Levels tree;
    for (int i = 0; i < 200; ++i)
        writeFile(tree.level("F" + std::to_string(1000 + i) + "/x.col"),
                  sourceFile({model(3000), cleanModel("c")}));
    // Empty folders after the sources: the listing is still under way while the
    // files in flight hold every descriptor.
    for (int i = 0; i < 3000; ++i)
        std::filesystem::create_directories(tree.level("G" + std::to_string(1000 + i)));
    ChildSetting setting;
    setting.descriptorLimit = 40;
    // Into new output folders, then again over those outputs: every name is taken,
    // so that each output waits for the whole listing, which runs short meanwhile.
    for (bool again : {false, true}) {
        for (bool keepGoing : {false, true}) {
            SCOPED_TRACE(std::string(again ? "again, " : "") + (keepGoing ? "keep going" : ""));
            std::vector<Outcome> outcomes = expectSameOutcomeAtJobs(
                {"1", "8", "64"}, tree, keepGoing, setting, Shortage::possible);
            EXPECT_EQ(outcomes[0].result.status, 0) << outcomes[0].result.err;
            EXPECT_EQ(outcomes[0].outputs.size(), 200u);
        }
    }

#endif
}

// So few descriptors that a file's source and output take the last of them: every
// run gives the same result, whichever thread of the run (the listing, the syncs of
// the output folder, the conversion) asked for a descriptor first.
TEST(ConvertCommandTest, FewestDescriptorsGiveTheSameResultInEveryRun)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no descriptor limit to set for a child";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers check memory through descriptors of their own";
#else
    Levels tree;
    for (int i = 0; i < 60; ++i)
        writeFile(tree.level("F" + std::to_string(1000 + i) + "/x.col"),
                  sourceFile({model(300), cleanModel("c")}));
    // Below five of its own (the output folder, once more for its syncs, a folder
    // being listed, a source and its output) the run fails at once.
    const rlim_t standard = 3;
    for (rlim_t descriptors = standard + 2; descriptors <= standard + 7; ++descriptors) {
        for (bool keepGoing : {false, true}) {
            SCOPED_TRACE(std::to_string(descriptors) + " descriptors" +
                         (keepGoing ? ", keep going" : ""));
            ChildSetting setting;
            setting.descriptorLimit = descriptors;
            int round = 0;
            std::vector<Outcome> outcomes = expectSameOutcomeAtJobs(
                {"1", "1", "1", "1"},
                [&](const char*) {
                    std::string output = tree.dir / ("few" + std::to_string(descriptors) +
                                                     (keepGoing ? "k" : "") + "-" +
                                                     std::to_string(round++));
                    std::filesystem::create_directories(output);
                    std::vector<std::string> arguments = {"--jobs", "1", tree.levels, output};
                    if (keepGoing)
                        arguments.insert(arguments.begin(), "--keep-going");
                    return outcomeOf(runConvert(arguments, setting), output);
                });
            // The fewest fail the run at once; with a few more every file converts.
            const Result& result = outcomes[0].result;
            if (descriptors == standard + 2) {
                EXPECT_EQ(result.err, "OUT: too few file descriptors: the run needs 5 more than "
                                      "are open; nothing was converted\n");
                EXPECT_EQ(result.status, 1);
                // The run's failure, not a file's.
                EXPECT_EQ(result.out.rfind("0 files converted, 0 failed, 0 models", 0), 0u)
                    << result.out;
                EXPECT_TRUE(outcomes[0].outputs.empty());
            }
            if (descriptors == standard + 7) {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(outcomes[0].outputs.size(), 60u);
            }
        }
    }
#endif
}

// A user allowed no process beyond the run itself: no worker thread starts, and the
// run converts every file on its own thread, as at --jobs 1.
TEST(ConvertCommandTest, NoThreadToStartGivesTheResultOfOneJob)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit of processes to set for a child";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check at exit needs a thread of its own";
#else
    Levels tree;
    for (int i = 0; i < 20; ++i)
        writeFile(tree.level("F" + std::to_string(1000 + i) + "/x.col"),
                  sourceFile({model(300), cleanModel("c")}));
    ASSERT_EQ(::chmod(tree.dir.path().c_str(), 0755), 0);
    Outcome outcomes[2];
    const char* jobs[2] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(jobs[i]);
        std::string output = tree.dir / (std::string("out") + jobs[i]);
        std::filesystem::create_directories(output);
        ASSERT_EQ(::chmod(output.c_str(), 0777), 0);
        ChildSetting setting;
        setting.unprivileged = true;
        setting.processLimit = 1;
        Result result = runConvert({"--jobs", jobs[i], tree.levels, output}, setting);
        if (result.status == 126)
            GTEST_SKIP() << cannotRunAsNobody;
        // Other processes of that user take the one process allowed: no start at all.
        if (result.status == 127)
            GTEST_SKIP() << "user " << nobody << " runs other processes";
        outcomes[i] = outcomeOf(result, output);
    }
    EXPECT_EQ(outcomes[0].result.status, 0) << outcomes[0].result.err;
    EXPECT_EQ(outcomes[0].outputs.size(), 20u);
    EXPECT_EQ(outcomes[1].result.status, outcomes[0].result.status) << outcomes[1].result.err;
    EXPECT_EQ(outcomes[1].result.err, outcomes[0].result.err);
    EXPECT_EQ(outcomes[1].result.out, outcomes[0].result.out);
    EXPECT_TRUE(outcomes[1].outputs == outcomes[0].outputs);
#endif
}

// A model the game checks find nothing in, with two faces.
SourceModel cleanFaceModel(const std::string& name)
{
    SourceModel m = cleanModel(name);
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    m.faces = {{0, 1, 2}, {0, 2, 1}};
    return m;
}

// Each entry's name and the materials of its faces, as the output holds them.
std::vector<std::pair<std::string, std::vector<int>>> entriesOf(const std::string& path)
{
    std::vector<std::pair<std::string, std::vector<int>>> entries;
    GTAColFileReader reader(path.c_str());
    ColModel model;
    while (reader.readNext(model)) {
        std::vector<int> materials;
        for (uint32_t i = 0; i < model.faces.count; ++i)
            materials.push_back(model.faces.data[i].surface.material);
        entries.emplace_back(model.name.c_str(), materials);
    }
    return entries;
}

// --names writes the models it names under their new names, their faces with the
// line's material, the others with --face-material's; the summary counts the models
// renamed, and a name that no model has is a warning at the end.
TEST(ConvertCommandTest, NamesFileRenamesModelsAndGivesTheirSurfaces)
{
    Levels tree;
    writeFile(tree.level("A/x.col"),
              sourceFile({cleanFaceModel("Wall"), cleanFaceModel("lv69_bridge_60064_lod3"),
                          cleanFaceModel("roof"), cleanFaceModel("gate")}));
    writeFile(tree.level("B/y.col"), sourceFile({cleanFaceModel("wall")}));
    const std::string names = tree.dir / "names.txt";
    writeFile(names, std::string("# renames\n"
                                 "WALL\twall_a\tTARMAC\n"
                                 "b.col/wall\twall_b\n"
                                 "lv69_bridge_60064_lod3\tlv69_bridge\r\n"
                                 "\n"
                                 "roof\troof\t9\n"
                                 "missing\tm\n"
                                 "Missing_too\tm\n"));
    Result result =
        runConvert({"--face-material", "gravel", "--names", names, tree.levels, tree.output});
    EXPECT_EQ(result.status, 0) << result.err;
    using Entries = std::vector<std::pair<std::string, std::vector<int>>>;
    EXPECT_EQ(entriesOf(tree.out("A.col")), (Entries{{"wall_a", {1, 1}},
                                                     {"lv69_bridge", {6, 6}},
                                                     {"roof", {9, 9}},
                                                     {"gate", {6, 6}}}));
    EXPECT_EQ(entriesOf(tree.out("B.col")), (Entries{{"wall_b", {6, 6}}}));
    EXPECT_EQ(result.err, names + ": warning: 2 names of the names file match no model of the "
                                  "run, the first on line 7 (first: \"missing\")\n");
    EXPECT_EQ(result.out.rfind("2 files converted, 0 failed, 5 models, 3 models renamed, 1 "
                               "warning, ",
                               0),
              0u)
        << result.out;
    // Eight jobs tell and write what one does.
    Outcome one = outcomeAtJobs(tree, "1", false, {}, {"--names", names});
    Outcome eight = outcomeAtJobs(tree, "8", false, {}, {"--names", names});
    EXPECT_EQ(eight.result.err, one.result.err);
    EXPECT_EQ(eight.result.out, one.result.out);
    EXPECT_TRUE(eight.outputs == one.outputs);

    // Where a file failed, the run cannot know that no model has a name: it says
    // nothing of the names.
    writeFile(tree.level("C/z.col"), std::string("\1\0", 2));
    Result failed = runConvert({"--keep-going", "--names", names, tree.levels, tree.output});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("failed reading 4 Byte from file"), std::string::npos);
    EXPECT_EQ(failed.err.find("names file"), std::string::npos) << failed.err;
}

// A names file or an option that cannot be used stops the run before anything is
// listed: status 2, the file and the line named, nothing written.
TEST(ConvertCommandTest, NamesFileThatCannotBeUsedIsAUsageError)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({cleanFaceModel("a")}));
    const std::string names = tree.dir / "names.txt";
    const struct {
        const char* text;
        std::string message;
    } files[] = {
        {"a\tb\nno tab\n", names + ": line 2: no tab between the old name and the new one\n"},
        {"\n# x\nA\tb\na\tc\n", names + ": line 4: \"a\" is given on line 3 already (letter "
                                        "case aside)\n"},
        {"a\tname_of_twenty_two_chr\n", names + ": line 1: \"name_of_twenty_two_chr\" is 22 "
                                               "characters long; the game reads at most 21\n"},
        {"a\tb\tGRASS\n", names + ": line 1: \"GRASS\" is no surface of the game: give a number "
                                  "from 0 to 178 or a surface's name, such as DEFAULT, TARMAC or "
                                  "GRASS_SHORT_LUSH\n"},
        {"a\t\xFF\n", names + ": line 1: not UTF-8 text\n"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.message);
        writeFile(names, std::string(c.text));
        Result result = runConvert({"--names", names, tree.levels, tree.output});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(folderEntries(tree.output).empty());
    }
    const std::string material = "--face-material takes a number from 0 to 178 or a surface's "
                                 "name, such as DEFAULT, TARMAC or GRASS_SHORT_LUSH";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } usages[] = {
        {{"--names", tree.dir / "none.txt", tree.levels, tree.output},
         "failed to open file " + tree.dir / "none.txt" + " for binary reading: " +
             missingFileReason()},
        {{"--names", "", tree.levels, tree.output}, "--names takes a file"},
        {{tree.levels, tree.output, "--write-names"}, "--write-names takes a file"},
        {{"--names", names, "--write-names", names, tree.levels, tree.output},
         "--write-names drafts the names from the sources; give it without --names"},
        {{"--face-material", "179", tree.levels, tree.output}, material},
        {{"--face-material", "CONCRETE", tree.levels, tree.output}, material},
        {{tree.levels, tree.output, "--face-material"}, material},
    };
    for (const auto& c : usages) {
        SCOPED_TRACE(c.message);
        Result result = runConvert(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(folderEntries(tree.output).empty());
    }
    Result help = runConvert({"--help"});
    for (const char* option : {"--names FILE", "--write-names FILE", "--face-material M"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// The round trip: a run warns of long and repeated names; --write-names drafts a
// names file and writes no output; the user edits a new name; converting with it
// warns of no name any more, and the outputs hold the new names.
TEST(ConvertCommandTest, WriteNamesThenNamesClearsTheNameWarnings)
{
    Levels tree;
    const std::string longName = "lv69_bridge_60064_lod3";
    writeFile(tree.level("A/x.col"),
              sourceFile({cleanFaceModel("wall"), cleanFaceModel("WALL"),
                          cleanFaceModel(longName), cleanFaceModel("gate")}));
    writeFile(tree.level("B/y.col"), sourceFile({cleanFaceModel("Wall"), cleanFaceModel("door")}));
    Result before = runConvert({tree.levels, tree.output});
    ASSERT_EQ(before.status, 0) << before.err;
    for (const char* warning : {"repeat", "more than 21 characters", "also in"})
        EXPECT_NE(before.err.find(warning), std::string::npos) << warning << "\n" << before.err;
    std::filesystem::remove_all(tree.output);
    std::filesystem::create_directory(tree.output);

    const std::string names = tree.dir / "names.txt";
    Result draft = runConvert({"--write-names", names, tree.levels, tree.output});
    ASSERT_EQ(draft.status, 0) << draft.err;
    EXPECT_EQ(draft.err, "");
    EXPECT_EQ(draft.out, names + ": 3 names to mend (1 too long for the game, 2 repeated); edit "
                                 "the new names, then convert with --names; no output was "
                                 "written\n");
    EXPECT_TRUE(folderEntries(tree.output).empty());
    std::string text = slurp(names);
    EXPECT_NE(text.find("# The same renames belong in the model definitions"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nA.col/WALL#2\tWALL_2\n"), std::string::npos) << text;
    // The user's choice of a new name.
    const std::string drafted = "\nB.col/Wall\tWall_3\n";
    ASSERT_NE(text.find(drafted), std::string::npos) << text;
    text.replace(text.find(drafted), drafted.size(), "\nB.col/Wall\tb_wall\tWOOD_SOLID\n");
    writeFile(names, text);

    Result after = runConvert({"--names", names, tree.levels, tree.output});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.err, "");
    EXPECT_EQ(after.out.rfind("2 files converted, 0 failed, 6 models, 3 models renamed, 0 "
                              "warnings, ",
                              0),
              0u)
        << after.out;
    ASSERT_EQ(entriesOf(tree.out("A.col")).size(), 4u);
    EXPECT_EQ(entriesOf(tree.out("A.col"))[1].first, "WALL_2");
    EXPECT_EQ(entriesOf(tree.out("A.col"))[2].first, "lv69_bridge_60064_l_1");
    EXPECT_EQ(entriesOf(tree.out("B.col"))[0],
              (std::pair<std::string, std::vector<int>>{"b_wall", {43, 43}}));

    // A run without a name to mend drafts only the comment.
    Levels clean;
    writeFile(clean.level("A/x.col"), sourceFile({cleanFaceModel("a")}));
    Result none = runConvert({"--write-names", names, clean.levels, clean.output});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, names + ": no model name of the run is too long or repeated; the file "
                                "holds only its comment; no output was written\n");
    EXPECT_EQ(slurp(names).find("\nA.col/"), std::string::npos);

    // A source that fails stops the drafting with nothing written; with --keep-going
    // the file is written from the sources that read, and the status is 1.
    writeFile(clean.level("B/y.col"), std::string("\1\0", 2));
    writeFile(clean.level("C/z.col"), sourceFile({cleanFaceModel("a")}));
    std::filesystem::remove(names);
    Result stopped = runConvert({"--write-names", names, clean.levels, clean.output});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_NE(stopped.err.find(clean.level("B/y.col") +
                               ": failed reading 4 Byte from file: the file ends at byte 2, in "
                               "its header\n"),
              std::string::npos)
        << stopped.err;
    EXPECT_FALSE(std::filesystem::exists(names));
    Result kept = runConvert({"--keep-going", "--write-names", names, clean.levels, clean.output});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(slurp(names).find("\nC.col/a\ta_2\n"), std::string::npos) << slurp(names);
    EXPECT_TRUE(folderEntries(clean.output).empty());
}

} // namespace

// Sources of more than 1 MiB under limits of memory from where the run of many jobs
// runs short to where it no longer does: the run of 8 jobs ends with the outcome of
// --jobs 1 under the same limit (but for its note that it went on one file at a
// time), every run ends with its summary counting every source, and nothing escapes
// the run as "out of memory" alone.
TEST(ConvertCommandTest, LittleMemoryGivesTheResultOfOneJob)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no address space limit to set for a child";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any of these limits";
#else
    Levels tree;
    const unsigned sources = 40;
    for (unsigned i = 0; i < sources; ++i) {
        std::vector<SourceModel> models;
        for (int m = 0; m < 4; ++m) {
            SourceModel large = model(12000 + 1000 * (i % 5));
            large.name = "m" + std::to_string(m);
            large.faces.clear();
            for (uint32_t f = 0; f + 2 < large.vertices.size(); ++f)
                large.faces.push_back({f, f + 1, f + 2});
            models.push_back(large);
        }
        writeFile(tree.level("F" + std::to_string(1000 + i) + "/x.col"), sourceFile(models));
    }
    ASSERT_GT(std::filesystem::file_size(tree.level("F1000/x.col")), 1u << 20);
    for (rlim_t mebibytes = 44; mebibytes <= 72; mebibytes += 4) {
        SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
        ChildSetting setting;
        setting.addressSpaceLimit = mebibytes << 20;
        std::vector<Outcome> outcomes = expectSameOutcomeAtJobs(
            {"1", "8"},
            [&](const char* jobs) {
                std::string output =
                    tree.dir / ("mem" + std::to_string(mebibytes) + "-" + jobs);
                std::filesystem::create_directories(output);
                return outcomeOf(
                    runConvert({"--keep-going", "--jobs", jobs, tree.levels, output}, setting),
                    output);
            },
            Shortage::possible);
        for (const Outcome& outcome : outcomes) {
            const Result& result = outcome.result;
            EXPECT_EQ(result.err.find("wextil-convert: "), std::string::npos) << result.err;
            unsigned converted = 0, failed = 0;
            EXPECT_EQ(std::sscanf(result.out.c_str(), "%u files converted, %u failed",
                                  &converted, &failed),
                      2)
                << result.out << result.err;
            EXPECT_EQ(converted + failed, sources) << result.out;
            EXPECT_EQ(result.status, failed > 0 ? 1 : 0) << result.err;
        }
    }
#endif
}
