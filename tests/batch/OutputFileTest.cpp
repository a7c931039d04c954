#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "LevelTree.h"
#include "app/run/OutputFile.h"
#include "serial/RsString.h"

namespace {

const OutputFile::Kind kinds[] = {OutputFile::unnamedWherePossible, OutputFile::namedTemporary};

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

void write(OutputFile& output, const std::string& text)
{
    ASSERT_EQ(std::fwrite(text.data(), text.size(), 1, output.handle()), 1u);
    ASSERT_EQ(std::fflush(output.handle()), 0);
}

TEST(OutputFile, commitGivesTheFinalNameAndNothingElse)
{
    for (bool earlier : {false, true}) {
        for (OutputFile::Kind kind : kinds) {
            SCOPED_TRACE(std::to_string(kind) + (earlier ? " over an earlier file" : ""));
            TempDir dir;
            if (earlier)
                writeFile(dir / "A.col", std::string("old"));
            {
                OutputFile output(dir / "A.col", kind);
                // Until the commit an earlier file is untouched.
                if (earlier) {
                    EXPECT_EQ(readFile(dir / "A.col"), bytesOf("old"));
                }
                write(output, "converted");
                // The file is named while its handle is still open, as the batch run does.
                output.commit();
                std::fclose(output.handle());
            }
            EXPECT_EQ(readFile(dir / "A.col"), bytesOf("converted"));
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"A.col"});
        }
    }
}

TEST(OutputFile, withoutCommitTheFolderStaysAsItWas)
{
    for (bool earlier : {false, true}) {
        for (OutputFile::Kind kind : kinds) {
            SCOPED_TRACE(std::to_string(kind) + (earlier ? " over an earlier file" : ""));
            TempDir dir;
            if (earlier)
                writeFile(dir / "A.col", std::string("old"));
            {
                OutputFile output(dir / "A.col", kind);
                write(output, "half");
                std::fclose(output.handle());
            }
            if (earlier) {
                EXPECT_EQ(readFile(dir / "A.col"), bytesOf("old"));
                EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"A.col"});
            } else {
                EXPECT_TRUE(folderEntries(dir.path()).empty());
            }
        }
    }
}

TEST(OutputFile, missingFolderFailsNamingTheFinalPath)
{
    for (OutputFile::Kind kind : kinds) {
        TempDir dir;
        std::string path = dir / "nowhere/A.col";
        try {
            OutputFile output(path, kind);
            ADD_FAILURE() << "no failure";
        } catch (const RsString& error) {
            EXPECT_EQ(std::string(error.c_str()),
                      "failed to open file " + path + " for binary writing");
        }
    }
}

std::string kindName(const testing::TestParamInfo<OutputFile::Kind>& info)
{
    return info.param == OutputFile::unnamedWherePossible ? "Unnamed" : "NamedTemporary";
}

class OutputFileTest : public testing::TestWithParam<OutputFile::Kind> {
protected:
    // Writes `text` as the output `path` and commits it.
    void commitOutput(const std::string& path, const std::string& text)
    {
        OutputFile output(path, GetParam());
        write(output, text);
        output.commit();
        std::fclose(output.handle());
    }
};

// The longest name the file system takes (255 bytes) is created and replaced again:
// temporary names are short whatever the final name.
TEST_P(OutputFileTest, LongestNameIsCreatedAndReplaced)
{
    TempDir dir;
    std::string path = dir / (std::string(251, 'n') + ".col");
    commitOutput(path, "first");
    commitOutput(path, "second");
    EXPECT_EQ(readFile(path), bytesOf("second"));
    EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
}

// A replaced output keeps its permission bits; a link at the output name is replaced
// by the file, and what it pointed to is not written.
TEST_P(OutputFileTest, ReplacingKeepsTheModeAndNeverWritesThroughALink)
{
    TempDir dir;
    writeFile(dir / "A.col", std::string("old"));
    ASSERT_EQ(::chmod((dir / "A.col").c_str(), 0604), 0);
    commitOutput(dir / "A.col", "new");
    struct stat status;
    ASSERT_EQ(::stat((dir / "A.col").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(readFile(dir / "A.col"), bytesOf("new"));

    writeFile(dir / "elsewhere", std::string("kept"));
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "B.col").c_str()), 0);
    commitOutput(dir / "B.col", "converted");
    ASSERT_EQ(::lstat((dir / "B.col").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(readFile(dir / "B.col"), bytesOf("converted"));
    EXPECT_EQ(readFile(dir / "elsewhere"), bytesOf("kept"));
}

// A final name that cannot be replaced (a folder holds it) fails with the system's
// reason, and leaves nothing behind.
TEST_P(OutputFileTest, FailedReplaceGivesTheReason)
{
    TempDir dir;
    writeFile(dir / "A.col/inside", std::string("x"));
    try {
        commitOutput(dir / "A.col", "converted");
        ADD_FAILURE() << "no failure";
    } catch (const RsString& error) {
        EXPECT_EQ(std::string(error.c_str()).rfind("failed to replace " + dir / "A.col" +
                                                       " with the converted file: ",
                                                   0),
                  0u)
            << error.c_str();
        EXPECT_GT(std::string(error.c_str()).size(),
                  ("failed to replace " + dir / "A.col" + " with the converted file: ").size());
    }
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"A.col"});
}

// Interrupted or terminated while a temporary has a name: the temporary is removed
// and the program ends by the signal; the earlier output stays.
TEST_P(OutputFileTest, SignalRemovesTheTemporary)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        writeFile(dir / "A.col", std::string("old"));
        pid_t child = ::fork();
        if (child == 0) {
            removeTemporariesOnSignals();
            OutputFile output(dir / "A.col", OutputFile::namedTemporary);
            std::fputs("half", output.handle());
            std::fflush(output.handle());
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"A.col"});
        EXPECT_EQ(readFile(dir / "A.col"), bytesOf("old"));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFileTest,
                         testing::Values(OutputFile::unnamedWherePossible,
                                         OutputFile::namedTemporary),
                         kindName);

// Temporaries that a killed run left: removed when their process is gone or they
// are older than a day; those of a running process and every other name stay.
TEST(OutputFileCleanupTest, RemovesOnlyAbandonedTemporariesOfItsOwnNaming)
{
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string running = std::to_string(::getppid());
    std::string dead = std::to_string(gone);

    TempDir dir;
    const std::vector<std::string> removed = {".wextil-" + dead + "-0123abcd.part"};
    const std::vector<std::string> old = {".wextil-" + running + "-00000000.part"};
    const std::vector<std::string> kept = {
        ".wextil-" + running + "-89abcdef.part",   // a run still writing it
        ".wextil-" + dead + "-0123abcd.part.col",  // not of the naming
        ".wextil-" + dead + "-0123abc.part",
        ".wextil-" + dead + "-0123abcd",
        "wextil-" + dead + "-0123abcd.part",
        ".A.col." + dead + ".0.part",
        "A.col",
    };
    for (const std::vector<std::string>* names : {&removed, &old, &kept})
        for (const std::string& name : *names)
            writeFile(dir / name, std::string("x"));
    ::mkdir((dir / (".wextil-" + dead + "-ffffffff.part")).c_str(), 0755); // not a file
    struct timespec times[2] = {{std::time(nullptr) - 2 * 24 * 3600, 0},
                                {std::time(nullptr) - 2 * 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / old[0]).c_str(), times, 0), 0);

    removeAbandonedTemporaries(dir.path());
    std::vector<std::string> expected = kept;
    expected.push_back(".wextil-" + dead + "-ffffffff.part");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(dir.path()), expected);
}

} // namespace
