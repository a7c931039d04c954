#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    Levels() { ::mkdir(output.c_str(), 0755); }
    TempDir dir;
    std::string levels = dir / "L";
    std::string output = dir / "out";
};

TEST(ConvertCommand, usageErrorsEndWithStatus2)
{
    Levels tree;
    writeFile(tree.levels + "/A/x.col", sourceFile({model()}));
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
    writeFile(tree.levels + "/A/x.col", sourceFile({cleanModel("a"), cleanModel("b")}));
    Result result = runConvert({tree.levels, tree.output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(tree.output + "/A.col").size(), 128u + 128u);
    EXPECT_EQ(result.out.rfind("1 files converted, 0 failed, 2 models, 256 bytes written, ", 0),
              0u)
        << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

TEST(ConvertCommand, failureIsOneLineWithPathAndMessageAndStatus1)
{
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        Levels tree;
        std::string bad = tree.levels + "/A/x.col", badToo = tree.levels + "/B/x.col";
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
    writeFile(tree.levels + "/A/x.col", sourceFile({model()}));
    Result result = runConvert({"--dry-run", tree.levels, tree.output});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(tree.levels + "/A/x.col -> " + tree.output + "/A.col\n"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(folderEntries(tree.output).empty());
}

TEST(ConvertCommand, skippedFilesAndLossesAreToldOnStderr)
{
    Levels tree;
    SourceModel lossy = model(3);
    lossy.vertices[0].x = -1000;
    writeFile(tree.levels + "/A/x.col", sourceFile({lossy}));
    ASSERT_EQ(::mkfifo((tree.levels + "/A/p.col").c_str(), 0644), 0);
    Result result = runConvert({tree.levels, tree.output});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("/A/p.col: warning: skipped: not a regular file"), std::string::npos);
    EXPECT_NE(result.err.find("/A/x.col: warning: 1 vertex components outside"), std::string::npos);
}

// Names from the files reach the terminal without their control characters.
TEST(ConvertCommand, controlCharactersFromTheFilesAreNotPrinted)
{
    Levels tree;
    SourceModel refused = model(3);
    refused.name = "\x1b]0;owned\x07\x1b[31m";
    refused.faceIndices = {0, 1, 70000};
    writeFile(tree.levels + "/A/x.col", sourceFile({refused}));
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
    Levels tree;
    std::string source = tree.levels + "/A/x.col";
    writeFile(source, sourceFile({model(2000)}));
    writeFile(tree.output + "/A.col", std::string("earlier output"));
    Result result = runConvert({tree.levels, tree.output}, 4096);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, source + ": failed writing 12000 Byte to file\n");
    EXPECT_EQ(folderEntries(tree.output), std::vector<std::string>{"A.col"});
    std::string earlier = "earlier output";
    EXPECT_EQ(readFile(tree.output + "/A.col"), std::vector<uint8_t>(earlier.begin(), earlier.end()));
}

// Output that fits the C runtime's buffer fails only when it is flushed.
TEST(ConvertCommand, fullDiskAtTheLastFlushIsAFailureToo)
{
    Levels tree;
    std::string source = tree.levels + "/A/x.col";
    writeFile(source, sourceFile({model(), model(), model()}));
    Result result = runConvert({tree.levels, tree.output}, 200);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, source + ": failed writing 324 Byte to file\n");
    EXPECT_TRUE(folderEntries(tree.output).empty());
}

// Checks are warnings and never fail a run; --strict turns any of them into status 1.
TEST(ConvertCommand, StrictEndsWithStatus1WhenACheckFindsSomething)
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
        writeFile(tree.levels + "/A/x.col", sourceFile({c.model}));
        std::vector<std::string> arguments = {tree.levels, tree.output};
        if (c.strict)
            arguments.insert(arguments.begin(), "--strict");
        Result result = runConvert(arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        bool warned = result.err.find("/A/x.col: warning: 1 models have no spheres, boxes or "
                                      "faces and collide with nothing (first: m)\n") !=
                      std::string::npos;
        EXPECT_EQ(warned, c.model.spheres == 0) << result.err;
        EXPECT_EQ(folderEntries(tree.output), std::vector<std::string>{"A.col"});
    }
}

} // namespace
