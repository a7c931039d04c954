#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <filesystem>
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

// Windows' own forms of an output that cannot be replaced: an earlier file that is
// read-only, or open in another program that does not share it for deletion. The
// commit fails naming the output, the earlier file stays as it was, and nothing else
// is left in the folder. On Linux replacing needs only the folder's permission.
TEST(OutputFileTest, EarlierFileThatCannotBeReplacedStaysAsItWas)
{
#ifndef _WIN32
    GTEST_SKIP() << "on Linux a read-only or open file is replaced: renaming needs only the "
                    "folder's permission";
#else
    // Wine keeps the read-only attribute as Unix permissions, which a rename ignores:
    // there a read-only file is replaced as on Linux.
    bool underWine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    enum Hold { readOnly, inUse };
    for (Hold hold : {readOnly, inUse}) {
        if (hold == readOnly && underWine)
            continue;
        for (OutputFile::Kind kind : kinds) {
            SCOPED_TRACE(std::string(hold == readOnly ? "read-only" : "in use") + ", kind " +
                         std::to_string(kind));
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
                OutputFile output(path, kind);
                write(output, "converted");
                try {
                    output.commit();
                    ADD_FAILURE() << "no failure";
                } catch (const RsString& error) {
                    EXPECT_EQ(std::string(error.c_str()),
                              "failed to replace " + path + " with the converted file");
                }
                std::fclose(output.handle());
            }
            if (other != INVALID_HANDLE_VALUE)
                ::CloseHandle(other);
            ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_EQ(readFile(path), bytesOf("old"));
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"A.col"});
        }
    }
#endif
}

} // namespace
