#include <gtest/gtest.h>

#include <cstdio>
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

} // namespace
