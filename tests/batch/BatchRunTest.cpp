#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LevelTree.h"
#include "app/run/BatchRun.h"
#include "app/run/FileNames.h"

namespace {

// Collects what a run reports, as UTF-8 text.
class RecordingObserver final : public BatchObserver {
public:
    void notice(const wxString& path, const wxString& text) override
    {
        notices.push_back(path.utf8_string() + ": " + text.utf8_string());
    }
    void fileFailed(const wxString& path, const wxString& text) override
    {
        failures.push_back(path.utf8_string() + ": " + text.utf8_string());
    }
    // Kept apart from the other notices: most fixtures here are not clean for the game.
    void checkNotice(const wxString& path, const wxString& text) override
    {
        checks.push_back(path.utf8_string() + ": " + text.utf8_string());
    }

    bool noticed(const std::string& part) const
    {
        for (const std::string& line : notices)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> notices;
    std::vector<std::string> failures;
    std::vector<std::string> checks;
};

wxString wx(const std::string& utf8)
{
    return wxString::FromUTF8(utf8.c_str());
}

// A model without arrays: its COL2 entry is the 108-byte header alone.
SourceModel emptyModel(const std::string& name = "m")
{
    SourceModel model;
    model.name = name;
    return model;
}

// One face over three vertices: 108 + 18 + 2 padding + 8 = 136 bytes of COL2.
SourceModel triangleModel(float x = 1)
{
    SourceModel model;
    model.name = "tri";
    model.vertices = {{x, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    model.faceIndices = {0, 1, 2};
    return model;
}

// A source whose second entry ends inside its vertex array.
std::vector<uint8_t> truncatedSource()
{
    std::vector<uint8_t> bytes = sourceFile({emptyModel(), triangleModel()});
    bytes.resize(bytes.size() - 20);
    return bytes;
}

struct Tree {
    Tree() { ::mkdir(levels().c_str(), 0755), ::mkdir(output().c_str(), 0755); }
    std::string levels() const { return dir / "L"; }
    std::string output() const { return dir / "out"; }
    std::string level(const std::string& relative) const { return levels() + "/" + relative; }
    std::string out(const std::string& name) const { return output() + "/" + name; }

    BatchSummary convert(bool keepGoing = false)
    {
        BatchRun run(wx(levels()), wx(output()), observer);
        return run.convert(run.list(), keepGoing);
    }

    TempDir dir;
    RecordingObserver observer;
};

class BatchRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useUtf8FileNames(); }
};

TEST_F(BatchRunTest, namesEachOutputAfterTheFolderHoldingItsSource)
{
    struct Case {
        const char* source;
        const char* output; // nullptr: not listed
    } cases[] = {
        {"A/x.col", "A.col"},         {"p/q/B/x.col", "B.col"},   {"a.b/x.col", "a.b.col"},
        {"x.col", "L.col"},           {"C/X.COL", "C.col"},       {"D/x.Col", "D.col"},
        {".hidden/x.col", ".hidden.col"}, {"E/.x.col", "E.col"},  {"F/x.colx", nullptr},
        {"G/x.txt", nullptr},         {"H/col", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Tree tree;
        writeFile(tree.level(c.source), sourceFile({emptyModel()}));
        BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
        std::vector<BatchJob> jobs = run.list();
        if (!c.output) {
            EXPECT_TRUE(jobs.empty());
            continue;
        }
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].source.utf8_string(), tree.level(c.source));
        EXPECT_EQ(jobs[0].output.utf8_string(), tree.out(c.output));
    }
}

TEST_F(BatchRunTest, convertsEveryEntryIntoOneCol2File)
{
    Tree tree;
    writeFile(tree.level("A/x.col"), sourceFile({emptyModel(), triangleModel()}));
    writeFile(tree.level("B/y.col"), sourceFile({triangleModel()}));
    BatchSummary summary = tree.convert();
    EXPECT_EQ(summary.files, 2u);
    EXPECT_EQ(summary.failed, 0u);
    EXPECT_EQ(summary.models, 3u);
    EXPECT_EQ(summary.bytesWritten, 108u + 136u + 136u);
    EXPECT_EQ(readFile(tree.out("A.col")).size(), 108u + 136u);
    EXPECT_EQ(readFile(tree.out("B.col")).size(), 136u);
    EXPECT_EQ(folderEntries(tree.output()), (std::vector<std::string>{"A.col", "B.col"}));
    EXPECT_TRUE(tree.observer.notices.empty());
    EXPECT_TRUE(tree.observer.failures.empty());
}

TEST_F(BatchRunTest, laterSourceOfTheSameNameReplacesTheEarlierOutputAndSaysSo)
{
    Tree tree;
    writeFile(tree.level("p/A/x.col"), sourceFile({emptyModel()}));
    writeFile(tree.level("q/A/y.col"), sourceFile({emptyModel(), emptyModel()}));
    BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
    std::vector<BatchJob> jobs = run.list();
    ASSERT_EQ(jobs.size(), 2u);
    run.convert(jobs);
    size_t lastEntries = jobs[1].source.EndsWith("y.col") ? 2 : 1;
    EXPECT_EQ(readFile(tree.out("A.col")).size(), 108u * lastEntries);
    ASSERT_EQ(tree.observer.notices.size(), 1u);
    EXPECT_NE(tree.observer.notices[0].find("replaced " + tree.out("A.col")), std::string::npos);
}

TEST_F(BatchRunTest, fileEndsGiveEmptyOutputsOrTheShortReadMessage)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* failure; // nullptr: converts to an empty output
    } cases[] = {
        {"limit zero", sourceFile({emptyModel()}, 0), nullptr},
        {"eight bytes after the limit", {1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, nullptr},
        {"shorter than the limit field", {1, 0, 0}, "failed reading 4 Byte from file"},
        {"nine bytes after the limit", {1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 0},
         "failed reading 40 Byte from file"},
        {"a box", sourceFile({[] { SourceModel m = emptyModel(); m.boxes = 1; return m; }()}),
         "not suported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        writeFile(tree.level("A/x.col"), c.bytes);
        BatchSummary summary = tree.convert();
        if (c.failure) {
            EXPECT_EQ(summary.failed, 1u);
            EXPECT_EQ(tree.observer.failures,
                      std::vector<std::string>{tree.level("A/x.col") + ": " + c.failure});
            EXPECT_TRUE(folderEntries(tree.output()).empty());
        } else {
            EXPECT_EQ(summary.files, 1u);
            ASSERT_TRUE(fileExists(tree.out("A.col")));
            EXPECT_TRUE(readFile(tree.out("A.col")).empty());
        }
    }
}

TEST_F(BatchRunTest, failureKeepsEarlierOutputsAndLeavesNothingHalfWritten)
{
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing ? "keep going" : "stop at the first failure");
        Tree tree;
        writeFile(tree.level("A/x.col"), sourceFile({triangleModel()}));
        writeFile(tree.level("B/x.col"), truncatedSource());
        writeFile(tree.level("C/x.col"), sourceFile({triangleModel()}));
        writeFile(tree.out("B.col"), std::string("earlier output"));

        BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
        std::vector<BatchJob> jobs = run.list();
        // Put the failing file in the middle so that one output comes before it.
        std::sort(jobs.begin(), jobs.end(),
                  [](const BatchJob& a, const BatchJob& b) { return a.source < b.source; });
        BatchSummary summary = run.convert(jobs, keepGoing);

        EXPECT_EQ(summary.failed, 1u);
        EXPECT_EQ(summary.files, keepGoing ? 2u : 1u);
        ASSERT_EQ(tree.observer.failures.size(), 1u);
        EXPECT_EQ(tree.observer.failures[0],
                  tree.level("B/x.col") + ": failed reading 36 Byte from file");
        EXPECT_EQ(readFile(tree.out("A.col")).size(), 136u);
        std::string earlier = "earlier output";
        EXPECT_EQ(readFile(tree.out("B.col")), std::vector<uint8_t>(earlier.begin(), earlier.end()));
        std::vector<std::string> expected = {"A.col", "B.col"};
        if (keepGoing)
            expected.push_back("C.col");
        EXPECT_EQ(folderEntries(tree.output()), expected);
    }
}

TEST_F(BatchRunTest, missingOutputFolderFailsNamingTheOutputAndCreatesNothing)
{
    Tree tree;
    writeFile(tree.level("A/x.col"), sourceFile({emptyModel()}));
    std::string missing = tree.dir / "nowhere";
    BatchRun run(wx(tree.levels()), wx(missing), tree.observer);
    BatchSummary summary = run.convert(run.list());
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(tree.observer.failures,
              std::vector<std::string>{tree.level("A/x.col") + ": failed to open file " + missing +
                                       "/A.col for binary writing"});
    EXPECT_FALSE(fileExists(missing));
}

TEST_F(BatchRunTest, outputFolderThatIsAFileFailsCleanly)
{
    Tree tree;
    writeFile(tree.level("A/x.col"), sourceFile({emptyModel()}));
    std::string notAFolder = tree.dir / "file";
    writeFile(notAFolder, std::string("x"));
    BatchRun run(wx(tree.levels()), wx(notAFolder), tree.observer);
    EXPECT_EQ(run.convert(run.list()).failed, 1u);
    ASSERT_EQ(tree.observer.failures.size(), 1u);
    EXPECT_NE(tree.observer.failures[0].find("failed to open file"), std::string::npos);
    EXPECT_EQ(readFile(notAFolder), std::vector<uint8_t>{'x'});
}

TEST_F(BatchRunTest, filesThatChangeBetweenListingAndReadingFailNamingTheFile)
{
    enum Change { vanish, shrink, outputVanishes };
    for (Change change : {vanish, shrink, outputVanishes}) {
        SCOPED_TRACE(change);
        Tree tree;
        std::string source = tree.level("A/x.col");
        writeFile(source, sourceFile({triangleModel()}));
        BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
        std::vector<BatchJob> jobs = run.list();
        ASSERT_EQ(jobs.size(), 1u);

        std::string expected;
        if (change == vanish) {
            ::unlink(source.c_str());
            expected = ": failed to open file " + source + " for binary reading";
        } else if (change == shrink) {
            ASSERT_EQ(::truncate(source.c_str(), 50), 0);
            expected = ": failed reading 4 Byte from file";
        } else {
            ::rmdir(tree.output().c_str());
            expected = ": failed to open file " + tree.out("A.col") + " for binary writing";
        }
        EXPECT_EQ(run.convert(jobs).failed, 1u);
        EXPECT_EQ(tree.observer.failures, std::vector<std::string>{source + expected});
        EXPECT_TRUE(folderEntries(tree.output()).empty());
    }
}

TEST_F(BatchRunTest, sourceOf4GiBOrMoreIsRefusedAtOpen)
{
    Tree tree;
    std::string source = tree.level("A/big.col");
    writeFile(source, sourceFile({emptyModel()}));
    ASSERT_EQ(::truncate(source.c_str(), 4LL << 30), 0); // sparse: no disk used
    BatchSummary summary = tree.convert();
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(tree.observer.failures,
              std::vector<std::string>{source + ": file " + source +
                                       " is too large: 4096 MiB, the limit is 4 GiB"});
    EXPECT_TRUE(folderEntries(tree.output()).empty());
}

TEST_F(BatchRunTest, linkLoopsAndPipesAreSkippedWithANotice)
{
    Tree tree;
    writeFile(tree.level("A/x.col"), sourceFile({emptyModel()}));
    ASSERT_EQ(::symlink("..", tree.level("A/up").c_str()), 0);
    ASSERT_EQ(::symlink("../A", tree.level("A/again").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.level("A/pipe.col").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("x.col", tree.level("A/link.col").c_str()), 0);

    BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
    std::vector<BatchJob> jobs = run.list();
    // x.col once, and the link to it: a link to a regular file is a source too.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(tree.observer.noticed(tree.level("A/pipe.col") + ": skipped: not a regular file"));
    EXPECT_TRUE(tree.observer.noticed("already visited"));
    EXPECT_EQ(run.convert(jobs).files, 2u);
}

TEST_F(BatchRunTest, linkToAFolderOutsideTheLevelsIsFollowed)
{
    Tree tree;
    writeFile(tree.dir / "elsewhere/K/x.col", sourceFile({emptyModel()}));
    ::mkdir(tree.levels().c_str(), 0755);
    ASSERT_EQ(::symlink((tree.dir / "elsewhere/K").c_str(), tree.level("K").c_str()), 0);
    tree.convert();
    EXPECT_EQ(folderEntries(tree.output()), std::vector<std::string>{"K.col"});
}

TEST_F(BatchRunTest, nonAsciiFolderNamesConvert)
{
    Tree tree;
    writeFile(tree.level("Zo\xc3\xab/x.col"), sourceFile({emptyModel()}));
    BatchSummary summary = tree.convert();
    EXPECT_EQ(summary.files, 1u);
    EXPECT_TRUE(tree.observer.failures.empty());
    EXPECT_EQ(folderEntries(tree.output()), std::vector<std::string>{"Zo\xc3\xab.col"});
}

TEST_F(BatchRunTest, lossesAreReported)
{
    Tree tree;
    SourceModel model = triangleModel(300.0f);
    model.name = std::string(30, 'n');
    writeFile(tree.level("A/x.col"), sourceFile({model}));
    tree.convert();
    EXPECT_EQ(tree.observer.notices.size(), 2u);
    EXPECT_TRUE(tree.observer.noticed("1 vertex components outside the COL2 range"));
    EXPECT_TRUE(tree.observer.noticed("1 model names longer than 23 characters"));
}

// The refusal names the model as the file has it: bytes that are no UTF-8, or a name
// of any length, still give a failure with a readable message.
TEST_F(BatchRunTest, refusalNamingTheModelIsAFailureWhateverTheName)
{
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"ok", "model ok has face index 70000; COL2 holds at most 65535"},
        {"\xff\xfe", "model \xc3\xbf\xc3\xbe has face index 70000; COL2 holds at most 65535"},
        {std::string(500, 'n'),
         "model " + std::string(64, 'n') + " has face index 70000; COL2 holds at most 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Tree tree;
        SourceModel model = triangleModel();
        model.name = c.name;
        model.faceIndices = {0, 1, 70000};
        writeFile(tree.level("A/x.col"), sourceFile({model}));
        BatchSummary summary = tree.convert();
        EXPECT_EQ(summary.files, 0u);
        EXPECT_EQ(summary.failed, 1u);
        EXPECT_EQ(tree.observer.failures,
                  std::vector<std::string>{tree.level("A/x.col") + ": " + c.message});
        EXPECT_TRUE(folderEntries(tree.output()).empty());
    }
}

TEST_F(BatchRunTest, unreadableLevelsFolderIsReported)
{
    Tree tree;
    BatchRun run(wx(tree.dir / "missing"), wx(tree.output()), tree.observer);
    EXPECT_TRUE(run.list().empty());
    EXPECT_FALSE(run.levelsListed());
}

// Each output is checked once written: one line per kind with its count and first
// model, names repeated in an earlier output name that output; the outputs are
// written as converted, and a failed file reports no checks.
TEST_F(BatchRunTest, ReportsTheGameChecksOfEachOutput)
{
    Tree tree;
    // The listing gives sub-folders before the files beside them: B/y.col first.
    std::string a = tree.level("A/x.col"), b = tree.level("A/B/y.col");
    std::string longName = tree.level("abcdefghijklmnopqr/z.col");
    writeFile(a, sourceFile({emptyModel("Rock"), emptyModel("rock")}));
    writeFile(b, sourceFile({cleanModel("ROCK"), cleanModel("bush")}));
    writeFile(longName, sourceFile({cleanModel("stone")}));
    writeFile(tree.level("C/bad.col"), truncatedSource());
    BatchSummary summary = tree.convert(true);
    EXPECT_EQ(summary.files, 3u);
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(readFile(tree.out("A.col")).size(), 2 * 108u);
    EXPECT_EQ(summary.checkNotices, 4u);
    EXPECT_TRUE(tree.observer.notices.empty());
    std::vector<std::string> expected = {
        a + ": 1 model names repeat an earlier name of this file, ignoring letter case; the "
            "game keeps only the entry loaded last (first: rock)",
        a + ": 2 models have no spheres, boxes or faces and collide with nothing (first: Rock)",
        a + ": 1 model names are also in " + tree.out("B.col") +
            ", ignoring letter case; the game keeps only the entry loaded last (first: Rock)",
        longName + ": the output name abcdefghijklmnopqr has 18 characters; the game's "
                   "collision file slots hold 17, so the name is cut when the file is "
                   "registered",
    };
    std::vector<std::string> checks = tree.observer.checks;
    std::sort(checks.begin(), checks.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(checks, expected);
}

} // namespace
