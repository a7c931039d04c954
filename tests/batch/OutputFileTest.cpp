#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LevelTree.h"
#include "app/run/OutputFile.h"
#include "app/run/TemporaryName.h"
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

TEST(OutputFileTest, CommitGivesTheFinalNameAndNothingElse)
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

TEST(OutputFileTest, WithoutCommitTheFolderStaysAsItWas)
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

TEST(OutputFileTest, MissingFolderFailsNamingTheFinalPath)
{
    for (OutputFile::Kind kind : kinds) {
        TempDir dir;
        std::string path = dir / "nowhere/A.col";
        try {
            OutputFile output(path, kind);
            ADD_FAILURE() << "no failure";
        } catch (const RsString& error) {
            EXPECT_EQ(std::string(error.c_str()), "failed to open file " + path +
                                                      " for binary writing: " +
                                                      missingFolderReason());
        }
    }
}

// A failed commit names the output and gives the system's reason after it.
void expectReplaceFailure(const RsString& error, const std::string& path)
{
    std::string text = error.c_str();
    std::string start = "failed to replace " + path + " with the converted file: ";
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
    EXPECT_GT(text.size(), start.size()) << text;
}

std::string kindName(const testing::TestParamInfo<OutputFile::Kind>& info)
{
    return info.param == OutputFile::unnamedWherePossible ? "Unnamed" : "NamedTemporary";
}

class OutputFileKindTest : public testing::TestWithParam<OutputFile::Kind> {
protected:
    // Writes `text` as the output `path` and commits it. The handle is closed also
    // when the commit fails, as the stream that adopts it does in a run.
    void commitOutput(const std::string& path, const std::string& text)
    {
        OutputFile output(path, GetParam());
        write(output, text);
        try {
            output.commit();
        } catch (...) {
            std::fclose(output.handle());
            throw;
        }
        std::fclose(output.handle());
    }
};

// Windows' own forms of an output that cannot be replaced: an earlier file that is
// read-only (also under Wine, which keeps the attribute as Unix permissions that a
// rename ignores), or open in another program that does not share it for deletion.
// The commit fails naming the output and the system's reason, the earlier file stays
// as it was, and nothing else is left in the folder. On Linux replacing needs only
// the folder's permission.
TEST_P(OutputFileKindTest, EarlierFileThatCannotBeReplacedStaysAsItWas)
{
#ifndef _WIN32
    GTEST_SKIP() << "on Linux a read-only or open file is replaced: renaming needs only the "
                    "folder's permission";
#else
    enum Hold { readOnly, inUse };
    for (Hold hold : {readOnly, inUse}) {
        SCOPED_TRACE(hold == readOnly ? "read-only" : "in use");
        TempDir dir;
        std::string path = dir / "A.col";
        writeFile(path, std::string("old"));
        std::wstring wide = std::filesystem::u8path(path).wstring();
        HANDLE other = INVALID_HANDLE_VALUE;
        if (hold == readOnly) {
            ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            other = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(other, INVALID_HANDLE_VALUE);
        }
        {
            OutputFile output(path, GetParam());
            write(output, "converted");
            try {
                output.commit();
                ADD_FAILURE() << "no failure";
            } catch (const RsString& error) {
                expectReplaceFailure(error, path);
            }
            std::fclose(output.handle());
        }
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
        ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(readFile(path), bytesOf("old"));
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"A.col"});
    }
#endif
}

// Naming into a free name takes one step; over a taken name (also a link, or a
// folder) it changes nothing, and the file can still be committed over a file or
// be dropped, leaving the folder as it was.
TEST_P(OutputFileKindTest, FreeNameCommitTakesOnlyAFreeName)
{
    enum Earlier { none, file, folder };
    for (Earlier earlier : {none, file, folder}) {
        SCOPED_TRACE(earlier == none ? "free" : earlier == file ? "file there" : "folder there");
        TempDir dir;
        std::string path = dir / "A.col";
        if (earlier == file)
            writeFile(path, std::string("old"));
        if (earlier == folder)
            std::filesystem::create_directory(std::filesystem::u8path(path));
        {
            OutputFile output(path, GetParam());
            write(output, "converted");
            EXPECT_EQ(output.commitToFreeName(), earlier == none);
            if (earlier == file) {
                EXPECT_EQ(readFile(path), bytesOf("old"));
                output.commit();
            }
            std::fclose(output.handle());
        }
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"A.col"});
        if (earlier != folder) {
            EXPECT_EQ(readFile(path), bytesOf("converted"));
        }
    }
}

// The longest name the file system takes (255 bytes) is created and replaced again:
// temporary names are short whatever the final name.
TEST_P(OutputFileKindTest, LongestNameIsCreatedAndReplaced)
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
TEST_P(OutputFileKindTest, ReplacingKeepsTheModeAndNeverWritesThroughALink)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no permission bits to keep, and making a symbolic link needs "
                    "a privilege there";
#else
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
#endif
}

// A final name that cannot be replaced (a folder holds it) fails with the system's
// reason, and leaves nothing behind.
TEST_P(OutputFileKindTest, FailedReplaceGivesTheReason)
{
    TempDir dir;
    writeFile(dir / "A.col/inside", std::string("x"));
    try {
        commitOutput(dir / "A.col", "converted");
        ADD_FAILURE() << "no failure";
    } catch (const RsString& error) {
        expectReplaceFailure(error, dir / "A.col");
    }
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"A.col"});
}

// Interrupted or terminated while a temporary has a name: the temporary is removed
// and the program ends by the signal; the earlier output stays.
TEST_P(OutputFileKindTest, SignalRemovesTheTemporary)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has neither fork nor these signals; a console's Ctrl+C reaches the "
                    "program through its console control handler instead";
#else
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
#endif
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFileKindTest,
                         testing::Values(OutputFile::unnamedWherePossible,
                                         OutputFile::namedTemporary),
                         kindName);

// Temporaries that a killed run left: removed when their process is gone or they
// are older than a day; those of a running process and every other name stay.
TEST(OutputFileCleanupTest, RemovesOnlyAbandonedTemporariesOfItsOwnNaming)
{
#ifdef _WIN32
    // A process that has ended; its handle stays open, so that its id is not taken
    // by another process meanwhile.
    intptr_t process = ::_spawnl(_P_NOWAIT, WEXTIL_CONVERT_PATH, WEXTIL_CONVERT_PATH,
                                 "--version", nullptr);
    ASSERT_NE(process, -1);
    HANDLE ended = reinterpret_cast<HANDLE>(process);
    ::WaitForSingleObject(ended, INFINITE);
    std::string running = std::to_string(::GetCurrentProcessId());
    std::string dead = std::to_string(::GetProcessId(ended));
#else
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string running = std::to_string(::getppid());
    std::string dead = std::to_string(gone);
#endif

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
    std::filesystem::create_directory(dir / (".wextil-" + dead + "-ffffffff.part")); // not a file
    std::filesystem::last_write_time(dir / old[0], std::filesystem::last_write_time(dir / old[0]) -
                                                       std::chrono::hours(48));

    removeAbandonedTemporaries(dir.path());
    std::vector<std::string> expected = kept;
    expected.push_back(".wextil-" + dead + "-ffffffff.part");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(dir.path()), expected);
#ifdef _WIN32
    ::CloseHandle(ended);
#endif
}

// Another run's clean-up leaves a temporary that a live run holds, whatever its
// name says: here it is older than a day (a run in another PID namespace, whose
// process id means nothing here, is the same case). The run that holds it names its
// output in the end.
TEST(OutputFileCleanupTest, TemporaryHeldByALiveRunStays)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no fork; its outputs are marked for deletion while they are "
                    "written, and an open one is not removed";
#else
    TempDir dir;
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t child = ::fork();
    if (child == 0) {
        int named = 1;
        try {
            OutputFile output(dir / "A.col", OutputFile::namedTemporary);
            std::fputs("converted", output.handle());
            std::fflush(output.handle());
            char byte = 0;
            if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1)
                ::_exit(2);
            output.sendToDisk(9, true);
            output.commit();
            named = 0;
        } catch (...) {
        }
        ::_exit(named);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    std::vector<std::string> entries = folderEntries(dir.path());
    ASSERT_EQ(entries.size(), 1u);
    std::filesystem::last_write_time(dir / entries[0], std::filesystem::last_write_time(
                                                           dir / entries[0]) -
                                                           std::chrono::hours(48));
    removeAbandonedTemporaries(dir.path());
    EXPECT_EQ(folderEntries(dir.path()), entries);
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(dir / "A.col"), bytesOf("converted"));
    for (int end : {ready[0], ready[1], go[0], go[1]})
        ::close(end);
#endif
}

} // namespace
