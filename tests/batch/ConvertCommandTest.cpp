#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LevelTree.h"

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

// Runs wextil-convert with the arguments. The child inherits this process's standard
// handles, pointed at the capture files while it runs. Windows has no file size limit
// to stand in for a full disk: the tests that need one are skipped.
Result runConvert(const std::vector<std::string>& arguments)
{
    TempDir capture;
    std::string outPath = capture / "out", errPath = capture / "err";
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
    int out = _open(outPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    int err = _open(errPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    _dup2(in, 0), _dup2(out, 1), _dup2(err, 2);
    intptr_t status = _spawnv(_P_WAIT, WEXTIL_CONVERT_PATH, argv.data());
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        _dup2(saved[descriptor], descriptor);
        _close(saved[descriptor]);
    }
    _close(in), _close(out), _close(err);

    Result result;
    result.status = int(status);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}
#else
// Runs wextil-convert with the arguments; `fileSizeLimit` (bytes, 0 for none)
// stands in for a disk that fills up: writes past it fail with EFBIG.
Result runConvert(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0)
{
    TempDir capture;
    std::string outPath = capture / "out", errPath = capture / "err";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(WEXTIL_CONVERT_PATH));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        if (fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Result result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}
#endif

SourceModel model(size_t vertices = 0)
{
    SourceModel m;
    m.name = "m";
    for (size_t i = 0; i < vertices; ++i)
        m.vertices.push_back({float(i % 200), 1, 2});
    if (vertices >= 3)
        m.faceIndices = {0, 1, 2};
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

TEST(ConvertCommand, usageErrorsEndWithStatus2)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({model()}));
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "usage: wextil-convert"},
        {{tree.levels}, "usage: wextil-convert"},
        {{tree.levels, tree.output, "third"}, "usage: wextil-convert"},
        {{"--frobnicate", tree.levels, tree.output}, "unknown option --frobnicate"},
        {{"", tree.output}, "path missing"},
        {{tree.levels, ""}, "path missing"},
        {{tree.dir / "missing", tree.output}, "the levels folder cannot be listed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Result result = runConvert(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(folderEntries(tree.output).empty());
    }
}

TEST(ConvertCommand, helpAndVersion)
{
    Result help = runConvert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--keep-going"), std::string::npos);
    EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
    Result version = runConvert({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("wextil-convert ", 0), 0u);
}

TEST(ConvertCommand, convertsAndEndsWithOneSummaryLine)
{
    Levels tree;
    writeFile(tree.level("A/x.col"), sourceFile({model(), model(3)}));
    Result result = runConvert({tree.levels, tree.output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(tree.out("A.col")).size(), 108u + 136u);
    EXPECT_EQ(result.out.rfind("1 files converted, 0 failed, 2 models, 244 bytes written, ", 0),
              0u)
        << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

TEST(ConvertCommand, failureIsOneLineWithPathAndMessageAndStatus1)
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
        EXPECT_NE(result.err.find(": failed reading 4 Byte from file\n"), std::string::npos);
        EXPECT_TRUE(result.err.find(bad + ":") != std::string::npos ||
                    result.err.find(badToo + ":") != std::string::npos);
        EXPECT_TRUE(folderEntries(tree.output).empty());
    }
}

TEST(ConvertCommand, dryRunPrintsEachSourceAndWritesNothing)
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

TEST(ConvertCommand, skippedFilesAndLossesAreToldOnStderr)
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
    EXPECT_NE(result.err.find(tree.level("A/x.col") + ": warning: 1 vertex components outside"),
              std::string::npos);
}

// Names from the files reach the terminal without their control characters.
TEST(ConvertCommand, controlCharactersFromTheFilesAreNotPrinted)
{
    Levels tree;
    SourceModel refused = model(3);
    refused.name = "\x1b]0;owned\x07\x1b[31m";
    refused.faceIndices = {0, 1, 70000};
    writeFile(tree.level("A/x.col"), sourceFile({refused}));
    Result result = runConvert({tree.levels, tree.output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.err.find('\x07'), std::string::npos);
    EXPECT_NE(result.err.find("model ?]0;owned??[31m has face index 70000"), std::string::npos)
        << result.err;
}

// The disk fills while the output is written: the failed write is reported with the
// source, its temporary is gone, and the earlier output of that name is untouched.
TEST(ConvertCommand, fullDiskKeepsTheEarlierOutput)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit (RLIMIT_FSIZE) to stand in for a full disk";
#else
    Levels tree;
    std::string source = tree.level("A/x.col");
    writeFile(source, sourceFile({model(2000)}));
    writeFile(tree.out("A.col"), std::string("earlier output"));
    Result result = runConvert({tree.levels, tree.output}, 4096);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, source + ": failed writing 12000 Byte to file\n");
    EXPECT_EQ(folderEntries(tree.output), std::vector<std::string>{"A.col"});
    std::string earlier = "earlier output";
    EXPECT_EQ(readFile(tree.out("A.col")), std::vector<uint8_t>(earlier.begin(), earlier.end()));
#endif
}

// Output that fits the C runtime's buffer fails only when it is flushed.
TEST(ConvertCommand, fullDiskAtTheLastFlushIsAFailureToo)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit (RLIMIT_FSIZE) to stand in for a full disk";
#else
    Levels tree;
    std::string source = tree.level("A/x.col");
    writeFile(source, sourceFile({model(), model(), model()}));
    Result result = runConvert({tree.levels, tree.output}, 200);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, source + ": failed writing 324 Byte to file\n");
    EXPECT_TRUE(folderEntries(tree.output).empty());
#endif
}

} // namespace
