#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LevelTree.h"
#include "app/run/BatchRun.h"
#include "app/run/FileNames.h"
#include "app/run/SourceListing.h"

#include <wx/utils.h>

#include <wx/filename.h>

namespace {

// Collects what a run reports, as UTF-8 text.
class RecordingObserver final : public BatchObserver {
public:
    // Game checks are kept apart from the other warnings: most fixtures here are not
    // clean for the game.
    void found(const BatchFinding& finding) override
    {
        const std::string line = finding.path().utf8_string() + ": " +
                                 finding.sentence().utf8_string();
        findings.push_back(finding);
        if (finding.kind == BatchFinding::failure)
            failures.push_back(line);
        else if (finding.gameCheck)
            checks.push_back(line);
        else
            notices.push_back(line);
        if (finding.lost)
            lostSkips.push_back(line);
    }
    void listing(size_t folders, size_t) override { listingReports.push_back(folders); }
    void fileStarted(const BatchJob& job, size_t, size_t, bool) override { started.push_back(job); }
    // Asked once job 0 is listed and before any file converts, then after each file's
    // output is committed: `beforeFile(n)` runs at the n-th question.
    bool stopRequested() override
    {
        if (beforeFile)
            beforeFile(asked);
        ++asked;
        return false;
    }

    bool noticed(const std::string& part) const
    {
        for (const std::string& line : notices)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    size_t noticeCount(const std::string& part) const
    {
        return std::count_if(notices.begin(), notices.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }

    std::vector<std::string> notices;
    std::vector<std::string> lostSkips;
    std::vector<std::string> failures;
    std::vector<size_t> listingReports;
    std::vector<std::string> checks;
    std::vector<BatchFinding> findings;
    std::vector<BatchJob> started; // the files the run converted, in order
    std::function<void(size_t)> beforeFile;
    size_t asked = 0;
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
    model.faces = {{0, 1, 2}};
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
    Tree() { std::filesystem::create_directory(levels()), std::filesystem::create_directory(output()); }
    std::string levels() const { return dir / "L"; }
    std::string output() const { return dir / "out"; }
    std::string level(const std::string& relative) const { return dir / ("L/" + relative); }
    std::string out(const std::string& name) const { return dir / ("out/" + name); }

    BatchSummary convert(bool keepGoing = false, const ConversionOptions& options = {})
    {
        BatchRun run(wx(levels()), wx(output()), observer);
        run.setConversionOptions(options);
        return run.listAndConvert(keepGoing);
    }

    TempDir dir;
    RecordingObserver observer;
};

class BatchRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useUtf8FileNames(); }
};

TEST_F(BatchRunTest, NamesEachOutputAfterTheFolderHoldingItsSource)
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
        EXPECT_EQ(jobs[0].source().utf8_string(), tree.level(c.source));
        EXPECT_EQ(jobs[0].output().utf8_string(), tree.out(c.output));
    }
}

TEST_F(BatchRunTest, ConvertsEveryEntryIntoOneCol2File)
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

TEST_F(BatchRunTest, LaterSourceOfTheSameNameReplacesTheEarlierOutputAndSaysSo)
{
    Tree tree;
    writeFile(tree.level("p/A/x.col"), sourceFile({emptyModel()}));
    writeFile(tree.level("q/A/y.col"), sourceFile({emptyModel(), emptyModel()}));
    tree.convert();
    const std::vector<BatchJob>& jobs = tree.observer.started;
    ASSERT_EQ(jobs.size(), 2u);
    size_t lastEntries = jobs[1].source().EndsWith("y.col") ? 2 : 1;
    EXPECT_EQ(readFile(tree.out("A.col")).size(), 108u * lastEntries);
    ASSERT_EQ(tree.observer.notices.size(), 1u);
    EXPECT_NE(tree.observer.notices[0].find("replaced " + tree.out("A.col")), std::string::npos);
}

// An output that the next file of its name is to replace waits unnamed for that
// file. Where the name is taken meanwhile by something else and that file fails, the
// waiting output cannot be named: it is told as failed, not counted as converted, and
// what took the name stays.
TEST_F(BatchRunTest, OutputWaitingForTheNextFileOfItsNameFailsWhereTheNameIsTakenMeanwhile)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names every output at its turn: it has no unnamed files";
#else
    Tree tree;
    for (int i = 0; i < 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "m/f%02d.col", i);
        writeFile(tree.level(name), i == 20 ? truncatedSource() : sourceFile({emptyModel()}));
    }
    // After f19.col's turn, before f20.col's.
    tree.observer.beforeFile = [&](size_t file) {
        if (file == 20)
            writeFile(tree.out("m.col"), std::string("theirs"));
    };
    BatchSummary summary = tree.convert();
    EXPECT_EQ(summary.files, 19u);
    EXPECT_EQ(summary.failed, 2u);
    EXPECT_EQ(summary.models, 19u);
    EXPECT_EQ(summary.bytesWritten, 19 * 108u);
    ASSERT_EQ(tree.observer.failures.size(), 2u);
    EXPECT_EQ(tree.observer.failures[0], tree.level("m/f19.col") + ": failed to replace " +
                                             tree.out("m.col") +
                                             " with the converted file: File exists");
    EXPECT_NE(tree.observer.failures[1].find(tree.level("m/f20.col") + ": failed reading"),
              std::string::npos);
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    EXPECT_EQ(readFile(tree.out("m.col")), theirs);
    EXPECT_EQ(folderEntries(tree.output()), std::vector<std::string>{"m.col"});
#endif
}

// The files of outputs that a later file of their name replaced are written again
// as later outputs: each output holds its own bytes and nothing of what the file
// held before, at one job and at eight.
TEST_F(BatchRunTest, OutputsWrittenWhereReplacedOutputsWereHoldOnlyTheirOwnBytes)
{
    SourceModel big = triangleModel();
    for (int v = 3; v < 3000; ++v)
        big.vertices.push_back({float(v % 200), float(v % 7), 1.0f});
    for (int f = 3; f + 2 < 3000; f += 3)
        big.faces.push_back({uint32_t(f), uint32_t(f + 1), uint32_t(f + 2)});
    for (unsigned workers : {1u, 8u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Tree tree;
        // m/1.col's large output is replaced by m/2.col's; the outputs of the
        // folders after "m" are one empty entry each.
        for (const char* name : {"m/0.col", "m/2.col"})
            writeFile(tree.level(name), sourceFile({emptyModel()}));
        writeFile(tree.level("m/1.col"), sourceFile({big}));
        for (int i = 0; i < 60; ++i)
            writeFile(tree.level("z" + std::to_string(i) + "/x.col"), sourceFile({emptyModel()}));
        BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
        BatchSummary summary = run.listAndConvert(false, workers);
        EXPECT_EQ(summary.files, 63u);
        EXPECT_EQ(summary.replacedFiles, 2u);
        const std::vector<std::string> outputs = folderEntries(tree.output());
        EXPECT_EQ(outputs.size(), 61u);
        for (const std::string& name : outputs)
            EXPECT_EQ(readFile(tree.out(name)).size(), 108u) << name;
    }
}

// On Windows "A.col" and "a.col" are one file: the later source replaces the earlier
// output there, and the notice must say so; on Linux they are two outputs.
TEST_F(BatchRunTest, OutputNamesDifferingOnlyInLetterCaseAreOneFileWhereTheSystemSaysSo)
{
    Tree tree;
    writeFile(tree.level("p/A/x.col"), sourceFile({emptyModel()}));
    writeFile(tree.level("q/a/y.col"), sourceFile({emptyModel()}));
    EXPECT_EQ(tree.convert().files, 2u);
    if (wxFileName::IsCaseSensitive()) {
        EXPECT_EQ(folderEntries(tree.output()), (std::vector<std::string>{"A.col", "a.col"}));
        EXPECT_TRUE(tree.observer.notices.empty());
    } else {
        EXPECT_EQ(folderEntries(tree.output()).size(), 1u);
        ASSERT_EQ(tree.observer.notices.size(), 1u);
        EXPECT_TRUE(tree.observer.noticed("replaced " + tree.output()));
    }
}

TEST_F(BatchRunTest, FileEndsGiveEmptyOutputsOrTheShortReadMessage)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* failure; // nullptr: converts to an empty output
    } cases[] = {
        {"limit zero", sourceFile({emptyModel()}, 0), nullptr},
        {"eight bytes after the limit", {1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, nullptr},
        {"shorter than the limit field", {1, 0, 0},
         "failed reading 4 Byte from file: the file ends at byte 3, in its header"},
        {"nine bytes after the limit", {1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 0},
         "failed reading 40 Byte from file: the file ends at byte 13, inside model 0 \"a\""},
        {"a box", sourceFile({[] { SourceModel m = emptyModel(); m.boxes.resize(1); return m; }()}),
         "not suported: model \"m\" has 1 boxes; boxes of Vantrel files are not converted"},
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

TEST_F(BatchRunTest, FailureKeepsEarlierOutputsAndLeavesNothingHalfWritten)
{
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing ? "keep going" : "stop at the first failure");
        Tree tree;
        writeFile(tree.level("A/x.col"), sourceFile({triangleModel()}));
        writeFile(tree.level("B/x.col"), truncatedSource());
        writeFile(tree.level("C/x.col"), sourceFile({triangleModel()}));
        writeFile(tree.out("B.col"), std::string("earlier output"));

        // The listing gives A, B, C: one output comes before the failing file.
        BatchSummary summary = tree.convert(keepGoing);

        EXPECT_EQ(summary.failed, 1u);
        EXPECT_EQ(summary.files, keepGoing ? 2u : 1u);
        ASSERT_EQ(tree.observer.failures.size(), 1u);
        EXPECT_EQ(tree.observer.failures[0],
                  tree.level("B/x.col") + ": failed reading 36 Byte from file: the file ends at "
                                          "byte 160, inside model 1 \"tri\"");
        EXPECT_EQ(readFile(tree.out("A.col")).size(), 136u);
        std::string earlier = "earlier output";
        EXPECT_EQ(readFile(tree.out("B.col")), std::vector<uint8_t>(earlier.begin(), earlier.end()));
        std::vector<std::string> expected = {"A.col", "B.col"};
        if (keepGoing)
            expected.push_back("C.col");
        EXPECT_EQ(folderEntries(tree.output()), expected);
    }
}

TEST_F(BatchRunTest, MissingOutputFolderFailsNamingTheOutputAndCreatesNothing)
{
    Tree tree;
    writeFile(tree.level("A/x.col"), sourceFile({emptyModel()}));
    std::string missing = tree.dir / "nowhere";
    BatchRun run(wx(tree.levels()), wx(missing), tree.observer);
    BatchSummary summary = run.listAndConvert();
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(tree.observer.failures,
              std::vector<std::string>{tree.level("A/x.col") + ": failed to open file " +
                                       (tree.dir / "nowhere/A.col") + " for binary writing: " +
                                       missingFolderReason()});
    EXPECT_FALSE(fileExists(missing));
}

TEST_F(BatchRunTest, OutputFolderThatIsAFileFailsCleanly)
{
    Tree tree;
    writeFile(tree.level("A/x.col"), sourceFile({emptyModel()}));
    std::string notAFolder = tree.dir / "file";
    writeFile(notAFolder, std::string("x"));
    BatchRun run(wx(tree.levels()), wx(notAFolder), tree.observer);
    EXPECT_EQ(run.listAndConvert().failed, 1u);
    ASSERT_EQ(tree.observer.failures.size(), 1u);
    EXPECT_NE(tree.observer.failures[0].find("failed to open file"), std::string::npos);
    EXPECT_EQ(readFile(notAFolder), std::vector<uint8_t>{'x'});
}

TEST_F(BatchRunTest, FilesThatChangeBetweenListingAndReadingFailNamingTheFile)
{
    enum Change { vanish, shrink, outputVanishes, becomesPipe, replacedByAnother };
    for (Change change : {vanish, shrink, outputVanishes, becomesPipe, replacedByAnother}) {
        SCOPED_TRACE(change);
        Tree tree;
        std::string source = tree.level("A/x.col");
        writeFile(source, sourceFile({triangleModel()}));
        std::string expected;
        // The run asks whether to stop once the file is listed, before it reads it.
        auto changeIt = [&] {
            if (change == vanish) {
                std::remove(source.c_str());
                expected = ": failed to open file " + source + " for binary reading: " +
                           missingFileReason();
            } else if (change == shrink) {
                std::filesystem::resize_file(source, 50);
                expected = ": failed reading 4 Byte from file: the file ends at byte 50, inside "
                           "model 0 \"tri\"";
            } else if (change == replacedByAnother) {
                // Another file, valid and as long, takes the name: it was not listed.
                writeFile(tree.level("A/other"), sourceFile({triangleModel(2)}));
                std::filesystem::rename(tree.level("A/other"), source);
                expected = ": file " + source + " changed since it was listed";
            } else if (change == outputVanishes) {
                std::filesystem::remove(tree.output());
                expected = ": failed to open file " + tree.out("A.col") + " for binary writing: " +
                           missingFolderReason();
            } else {
#ifndef _WIN32
                // Opening a named pipe for reading would wait for a writer for ever.
                ::unlink(source.c_str());
                ASSERT_EQ(::mkfifo(source.c_str(), 0644), 0);
                expected = ": file " + source + " is not a regular file";
#endif
            }
        };
#ifdef _WIN32
        if (change == becomesPipe)
            continue; // no named pipes in Windows folders
#endif
        tree.observer.beforeFile = [&](size_t file) {
            if (file == 0)
                changeIt();
        };
        BatchSummary summary = tree.convert();
        EXPECT_EQ(tree.observer.asked, 1u);
        EXPECT_EQ(summary.failed, 1u);
        EXPECT_EQ(tree.observer.failures, std::vector<std::string>{source + expected});
        EXPECT_TRUE(folderEntries(tree.output()).empty());
    }
}

TEST_F(BatchRunTest, SourceOf4GiBOrMoreIsRefusedAtOpen)
{
    Tree tree;
    std::string source = tree.level("A/big.col");
    writeFile(source, sourceFile({emptyModel()}));
    std::filesystem::resize_file(source, 4ULL << 30); // sparse: no disk used
    BatchSummary summary = tree.convert();
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(tree.observer.failures,
              std::vector<std::string>{source + ": file " + source +
                                       " is too large: 4096 MiB, the limit is 4 GiB"});
    EXPECT_TRUE(folderEntries(tree.output()).empty());
}

TEST_F(BatchRunTest, LinkLoopsAndPipesAreSkippedWithANotice)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no named pipes in folders, and symbolic links need a privilege";
#else
    Tree tree;
    writeFile(tree.level("A/x.col"), sourceFile({emptyModel()}));
    ASSERT_EQ(::symlink("..", tree.level("A/up").c_str()), 0);
    ASSERT_EQ(::symlink("../A", tree.level("A/again").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.level("A/pipe.col").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("x.col", tree.level("A/link.col").c_str()), 0);

    // x.col once, and the link to it: a link to a regular file is a source too.
    BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
    EXPECT_EQ(run.listAndConvert().files, 2u);
    EXPECT_EQ(run.jobsListed(), 2u);
    EXPECT_TRUE(tree.observer.noticed(tree.level("A/pipe.col") + ": skipped: not a regular file"));
    EXPECT_TRUE(tree.observer.noticed(tree.level("A/up") + ": skipped: this folder holds itself through a link"));
    EXPECT_TRUE(tree.observer.noticed(tree.level("A/again") + ": skipped: this folder holds itself"));
#endif
}

TEST_F(BatchRunTest, LinkToAFolderOutsideTheLevelsIsFollowed)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    Tree tree;
    writeFile(tree.dir / "elsewhere/K/x.col", sourceFile({emptyModel()}));
    ASSERT_EQ(::symlink((tree.dir / "elsewhere/K").c_str(), tree.level("K").c_str()), 0);
    tree.convert();
    EXPECT_EQ(folderEntries(tree.output()), std::vector<std::string>{"K.col"});
#endif
}

TEST_F(BatchRunTest, NonAsciiFolderNamesConvert)
{
    Tree tree;
    writeFile(tree.level("Zo\xc3\xab/x.col"), sourceFile({emptyModel()}));
    BatchSummary summary = tree.convert();
    EXPECT_EQ(summary.files, 1u);
    EXPECT_TRUE(tree.observer.failures.empty());
    EXPECT_EQ(folderEntries(tree.output()), std::vector<std::string>{"Zo\xc3\xab.col"});
}

// What a run tells about the data of one source, as the window and the command line
// show it: counts in their singular or plural, model names quoted (an empty one as
// ""), "first:" for the first model, a long name told once even when it is also cut.
TEST_F(BatchRunTest, WarningsSayWhatHappenedInPlainWords)
{
    auto named = [](SourceModel model, const std::string& name) {
        model.name = name;
        return model;
    };
    const std::string name30(30, 'n'), name22(22, 'k');
    const struct {
        const char* what;
        std::vector<SourceModel> models;
        std::vector<std::string> warnings; // the output as OUT
    } cases[] = {
        {"one component clamped",
         {named(triangleModel(300.0f), "far")},
         {"1 vertex component outside the COL2 range -256 to 255.9921875 m was stored as "
          "-32768: the game moves the point to -256 m on that axis (first: \"far\")",
          "1 model has vertices, spheres or boxes outside its bounds, by up to 256.000 m; the "
          "game misses them in collision tests; --fit-bounds (or the check box \"Fit bounds "
          "to the geometry\") grows them (first: \"far\")"}},
        {"components clamped in two models, the first without a name",
         {named(triangleModel(-300.0f), ""), named(triangleModel(400.0f), "b")},
         {"2 vertex components outside the COL2 range -256 to 255.9921875 m were stored as "
          "-32768: the game moves those points to -256 m on those axes (first: \"\")",
          "2 models have vertices, spheres or boxes outside their bounds, by up to 256.000 m; "
          "the game misses them in collision tests; --fit-bounds (or the check box \"Fit "
          "bounds to the geometry\") grows them (first: \"\")"}},
        {"a name both cut and too long for the game",
         {named(cleanModel("x"), name30)},
         {"1 model name has more than 21 characters and runs into the model id (the game "
          "reads at most 21); it has more than 23 and was cut to its first 23 when written "
          "(first: \"" + name30 + "\")"}},
        {"two long names, one of them cut",
         {named(cleanModel("x"), name22), named(cleanModel("x"), name30)},
         {"2 model names have more than 21 characters and run into the model id (the game "
          "reads at most 21); 1 of them has more than 23 and was cut to its first 23 when "
          "written (first: \"" + name22 + "\")"}},
        {"faces beyond the vertices",
         {[] {
             SourceModel model = cleanModel("holes");
             model.faces = {{0, 1, 7}, {7, 8, 9}};
             return model;
         }()},
         {"2 faces refer to a vertex their model does not have; the game reads outside the "
          "vertex array (first: \"holes\")"}},
        {"a source without models", {}, {"holds no models: OUT/A.col is empty"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        writeFile(tree.level("A/x.col"), sourceFile(c.models));
        BatchSummary summary = tree.convert();
        EXPECT_EQ(summary.files, 1u);
        std::vector<std::string> warnings;
        for (const BatchFinding& finding : tree.observer.findings) {
            EXPECT_EQ(finding.kind, BatchFinding::warning);
            EXPECT_EQ(finding.source.utf8_string(), tree.level("A/x.col"));
            EXPECT_EQ(finding.output.utf8_string(), tree.out("A.col"));
            EXPECT_FALSE(finding.topic.empty());
            std::string line = finding.sentence().utf8_string();
            for (size_t at = line.find(tree.output()); at != std::string::npos;
                 at = line.find(tree.output()))
                line.replace(at, tree.output().size(), "OUT");
            // Windows joins the output's name with a backslash.
            std::replace(line.begin(), line.end(), '\\', '/');
            warnings.push_back(line);
        }
        EXPECT_EQ(warnings, c.warnings);
    }
}

// Sphere materials past the game's surface table are stored as 0: one notice per
// source with the count over its models.
TEST_F(BatchRunTest, UnknownSphereMaterialsAreReported)
{
    Tree tree;
    SourceModel known = cleanModel("known");
    known.spheres[0].surface[0] = 178;
    SourceModel unknown = cleanModel("unknown");
    unknown.spheres = {{0, 0, 0, 1, {179, 0, 0, 0}}, {0, 0, 0, 0.5f, {250, 0, 0, 0}}};
    SourceModel again = unknown;
    again.name = "again";
    writeFile(tree.level("A/x.col"), sourceFile({known, unknown, again}));
    known.name = "other";
    writeFile(tree.level("B/y.col"), sourceFile({known}));
    tree.convert();
    EXPECT_EQ(tree.observer.notices,
              std::vector<std::string>{tree.level("A/x.col") +
                                       ": 4 sphere materials the game does not know (179 or "
                                       "more) were stored as 0, the default surface"});
    EXPECT_TRUE(tree.observer.checks.empty());
    // The first sphere of the second model: material 0, after the first model's.
    std::vector<uint8_t> a = readFile(tree.out("A.col"));
    ASSERT_EQ(a.size(), 3 * 108u + 20 + 2 * 2 * 20);
    EXPECT_EQ(a[108 + 16], 178);
    EXPECT_EQ(a[128 + 108 + 16], 0);
}

// Bounds that miss the geometry: without the option the check says so and names the
// option; with it, the bounds grow, the notice counts the models, and the check
// finds nothing. Bounds that hold everything are written as they were.
TEST_F(BatchRunTest, FitBoundsGrowsTheBoundsThatMissAndSaysHowMany)
{
    SourceModel loose = triangleModel(2);
    loose.name = "loose";
    SourceModel looseToo = loose;
    looseToo.name = "looseToo";
    std::vector<uint8_t> source = sourceFile({loose, cleanModel("clean"), looseToo});
    const std::string remedy =
        "; --fit-bounds (or the check box \"Fit bounds to the geometry\") grows them";

    Tree plain;
    writeFile(plain.level("A/x.col"), source);
    plain.convert();
    EXPECT_TRUE(plain.observer.notices.empty());
    ASSERT_EQ(plain.observer.checks.size(), 1u);
    EXPECT_NE(plain.observer.checks[0].find("2 models have vertices, spheres or boxes outside "
                                            "their bounds, by up to 2.000 m; the game misses "
                                            "them in collision tests" + remedy +
                                            " (first: \"loose\")"),
              std::string::npos)
        << plain.observer.checks[0];

    Tree fitted;
    writeFile(fitted.level("A/x.col"), source);
    ConversionOptions fit;
    fit.fitBounds = true;
    // The grown bounds are told once for the run, in its summary, not per output.
    EXPECT_EQ(fitted.convert(false, fit).grownBounds, 2u);
    EXPECT_TRUE(fitted.observer.notices.empty());
    EXPECT_TRUE(fitted.observer.checks.empty());
    // The clean model's entry, between the two grown ones, is byte for byte the same.
    std::vector<uint8_t> before = readFile(plain.out("A.col")), after = readFile(fitted.out("A.col"));
    ASSERT_EQ(before.size(), after.size());
    const size_t cleanStart = 136, cleanEnd = 136 + 128;
    EXPECT_TRUE(std::equal(before.begin() + cleanStart, before.begin() + cleanEnd,
                           after.begin() + cleanStart));
    EXPECT_FALSE(std::equal(before.begin(), before.begin() + cleanStart, after.begin()));
}

// The refusal names the model as the file has it: bytes that are no UTF-8, or a name
// of any length, still give a failure with a readable message.
TEST_F(BatchRunTest, RefusalNamingTheModelIsAFailureWhateverTheName)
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
        model.faces = {{0, 1, 70000}};
        writeFile(tree.level("A/x.col"), sourceFile({model}));
        BatchSummary summary = tree.convert();
        EXPECT_EQ(summary.files, 0u);
        EXPECT_EQ(summary.failed, 1u);
        EXPECT_EQ(tree.observer.failures,
                  std::vector<std::string>{tree.level("A/x.col") + ": " + c.message});
        EXPECT_TRUE(folderEntries(tree.output()).empty());
    }
}

TEST_F(BatchRunTest, UnreadableLevelsFolderIsReported)
{
    Tree tree;
    for (bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "conversion");
        BatchRun run(wx(tree.dir / "missing"), wx(tree.output()), tree.observer);
        if (dryRun) {
            EXPECT_TRUE(run.list().empty());
        } else {
            EXPECT_EQ(run.listAndConvert().files, 0u);
            EXPECT_EQ(run.jobsListed(), 0u);
        }
        EXPECT_FALSE(run.levelsListed());
    }
}

// An output folder that holds sources (the levels folder itself, or a hard link to a
// source) never gets an output in place of a source: that source fails, naming both.
TEST_F(BatchRunTest, NeverWritesOverItsOwnSource)
{
    struct Case {
        const char* name;
        const char* levels;   // inside the tree's folder
        const char* output;
        const char* source;   // the source that would be written over
        const char* outputOf; // the source whose output lands on it
    } cases[] = {
        {"a source directly in the levels folder, which is the output folder", "harbour",
         "harbour", "harbour/harbour.col", "harbour/harbour.col"},
        {"a folder's output named like a source of the levels folder", "L", "L", "L/A.col",
         "L/A/x.col"},
        {"an output name that is a hard link to a source", "L", "out", "L/A/x.col", "L/A/x.col"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordingObserver observer;
        std::vector<uint8_t> bytes = sourceFile({emptyModel(), triangleModel()});
        writeFile(dir / c.source, bytes);
        writeFile(dir / c.outputOf, bytes);
        std::filesystem::create_directory(dir / c.output);
        if (std::string(c.output) == "out") {
            ASSERT_NO_THROW(std::filesystem::create_hard_link(dir / c.source, dir / "out/A.col"));
        }
        BatchRun run(dir / c.levels, dir / c.output, observer);
        BatchSummary summary = run.listAndConvert(true);

        EXPECT_GE(summary.failed, 1u);
        EXPECT_EQ(readFile(dir / c.source), bytes);
        std::string expected = dir / c.outputOf + ": the output ";
        std::string names = " would replace the source " + dir / c.source + " of this run";
        bool told = false;
        for (const std::string& failure : observer.failures)
            told = told || (failure.rfind(expected, 0) == 0 && failure.find(names) != std::string::npos);
        EXPECT_TRUE(told) << testing::PrintToString(observer.failures);
    }
}

// A link at an output name that leads to a source of the run, or that a source was
// reached through (a link of the chain a source's path was resolved through, for a
// file or for a folder above it), is not replaced: that output fails naming the
// source, the link stays, and no source is read through an output of the run. A link
// that leads elsewhere is replaced as any earlier output. The same at 1 and 8
// workers.
TEST_F(BatchRunTest, LinkAtAnOutputNameOnTheWayToASourceStays)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    struct Link {
        const char* path; // inside the tree's folder
        const char* target;
    };
    struct Case {
        const char* name;
        const char* levels;
        const char* output;
        std::vector<const char*> sources; // the n-th holds n clean models
        std::vector<Link> links;          // made in this order
        std::vector<std::string> failures; // "SOURCE OUTPUT REPLACED-SOURCE"
        std::map<std::string, std::string> outputs; // output file: the source it holds
        std::vector<std::string> replaced; // the links that outputs replace; the others stay
    } cases[] = {
        {"a link at the output name leads to a source",
         "L", "out", {"L/A/x.col", "L/B/z.col"}, {{"out/A.col", "../L/B/z.col"}},
         {"L/A/x.col out/A.col L/B/z.col"}, {{"B.col", "L/B/z.col"}}, {}},
        {"a source reached through a chain of links that passes the output name",
         "L", "out", {"L/A/x.col", "keep/z.col"},
         {{"out/A.col", "../keep/z.col"}, {"L/H/y.col", "../../out/A.col"}},
         {"L/A/x.col out/A.col L/H/y.col"}, {{"H.col", "keep/z.col"}}, {}},
        {"levels and output one folder, a link there to a source outside",
         "L", "L", {"L/A/x.col", "keep/s.col"}, {{"L/A.col", "../keep/s.col"}},
         {"L/A/x.col L/A.col L/A.col"}, {{"L.col", "keep/s.col"}}, {}},
        {"a folder of sources reached through a link at an output name",
         "L", "out", {"L/A/K/w.col", "far/K/x.col"},
         {{"out/K.col", "../far/K"}, {"L/K", "../out/K.col"}},
         {"L/A/K/w.col out/K.col L/K/x.col", "L/K/x.col out/K.col L/K/x.col"}, {}, {}},
        {"a link that leads elsewhere is replaced",
         "L", "out", {"L/A/x.col", "keep/other.col"}, {{"out/A.col", "../keep/other.col"}},
         {}, {{"A.col", "L/A/x.col"}}, {"out/A.col"}},
        {"levels and output one folder named through a link, a broken link there",
         "link", "link", {"L/B/x.col"}, {{"link", "L"}, {"L/B.col", "../keep/missing.col"}}, {},
         {{"B.col", "L/B/x.col"}}, {"L/B.col"}},
    };
    for (const Case& c : cases) {
        for (unsigned workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
            TempDir dir;
            std::map<std::string, std::vector<uint8_t>> bytes;
            for (const char* source : c.sources) {
                bytes[source] = sourceFile(std::vector<SourceModel>(bytes.size() + 1, cleanModel("m")));
                writeFile(dir / source, bytes[source]);
            }
            for (const Link& link : c.links)
                makeLink(dir / link.path, link.target);
            std::filesystem::create_directories(dir / c.output);
            RecordingObserver observer;
            BatchRun run(dir / c.levels, dir / c.output, observer);
            BatchSummary summary = run.listAndConvert(true, workers);

            std::vector<std::string> expected;
            for (const std::string& failure : c.failures) {
                std::string source = failure.substr(0, failure.find(' '));
                std::string rest = failure.substr(source.size() + 1);
                std::string output = rest.substr(0, rest.find(' '));
                std::string replaced = rest.substr(output.size() + 1);
                expected.push_back(dir / source + ": the output " + dir / output +
                                   " would replace the source " + dir / replaced +
                                   " of this run; it was not written and the source is left "
                                   "as it was");
            }
            EXPECT_EQ(observer.failures, expected);
            EXPECT_EQ(summary.failed, c.failures.size());
            for (const Link& link : c.links) {
                std::error_code error;
                std::string target = std::filesystem::read_symlink(dir / link.path, error).string();
                bool stays = std::find(c.replaced.begin(), c.replaced.end(), link.path) ==
                             c.replaced.end();
                EXPECT_EQ(target, stays ? link.target : "") << link.path;
            }
            for (const auto& [source, written] : bytes)
                EXPECT_EQ(readFile(dir / source), written) << source;
            for (const auto& [name, source] : c.outputs) {
                size_t models = std::find(c.sources.begin(), c.sources.end(), source) -
                                c.sources.begin() + 1;
                EXPECT_EQ(readFile(dir / c.output + "/" + name).size(), 128 * models) << name;
            }
        }
    }
#endif
}

// Each folder's entries in the byte order of their names, its sub-folders before its
// files, whatever order they were made in and the system returns them in (Windows
// folds letter case, Wine and ext4 give their own orders): the same tree gives the
// same run everywhere, and the same source wins a shared output name.
TEST_F(BatchRunTest, ListsEachFolderInTheByteOrderOfItsNames)
{
    Tree tree;
    struct Made {
        const char* name;
        size_t models;
    } made[] = {{"zeta/x.col", 1}, {"Alpha/x.col", 3}, {"_mid/x.col", 1},
                {"\xc3\xa9t\xc3\xa9/x.col", 1}, {"Alpha/b.col", 2}, {"Alpha/a.col", 1},
                {"Alpha/Sub/x.col", 1}, {"z.col", 1}, {"B.col", 1}};
    for (const Made& file : made)
        writeFile(tree.level(file.name),
                  sourceFile(std::vector<SourceModel>(file.models, emptyModel())));
    // The dry run's listing and the conversion's give the same order.
    BatchRun dry(wx(tree.levels()), wx(tree.output()), tree.observer);
    std::vector<std::string> dryListed;
    for (const BatchJob& job : dry.list())
        dryListed.push_back(job.sourcePath);
    BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
    const size_t converted = run.listAndConvert().files;
    std::vector<std::string> listed;
    for (const BatchJob& job : tree.observer.started)
        listed.push_back(job.sourcePath);
    std::vector<std::string> expected;
    for (const char* name : {"Alpha/Sub/x.col", "Alpha/a.col", "Alpha/b.col", "Alpha/x.col",
                             "_mid/x.col", "zeta/x.col", "\xc3\xa9t\xc3\xa9/x.col", "B.col",
                             "z.col"})
        expected.push_back(tree.level(name));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(dryListed, expected);

    // Of the three sources of Alpha.col, Alpha/x.col comes last and wins; of L.col's
    // two, z.col.
    EXPECT_EQ(converted, expected.size());
    EXPECT_EQ(readFile(tree.out("Alpha.col")).size(), 3 * 108u);
    EXPECT_EQ(tree.observer.notices,
              (std::vector<std::string>{
                  tree.level("Alpha/b.col") + ": replaced " + tree.out("Alpha.col") +
                      ", converted before from " + tree.level("Alpha/a.col"),
                  tree.level("Alpha/x.col") + ": replaced " + tree.out("Alpha.col") +
                      ", converted before from " + tree.level("Alpha/b.col"),
                  tree.level("z.col") + ": replaced " + tree.out("L.col") +
                      ", converted before from " + tree.level("B.col")}));
}

// An output folder inside the levels tree, reached directly or through a link, is
// not listed: a second run does not take the first run's outputs for sources.
TEST_F(BatchRunTest, LeavesTheOutputFolderInsideTheLevelsOut)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    TempDir dir;
    writeFile(dir / "L/A/x.col", sourceFile({triangleModel()}));
    std::filesystem::create_directory(dir / "L/out");
    ASSERT_EQ(::symlink("../out", (dir / "L/A/results").c_str()), 0);
    for (int runNumber = 0; runNumber < 2; ++runNumber) {
        SCOPED_TRACE(runNumber);
        RecordingObserver observer;
        BatchRun run(dir / "L", dir / "L/out", observer);
        EXPECT_EQ(run.listAndConvert().files, 1u);
        ASSERT_EQ(observer.started.size(), 1u);
        EXPECT_EQ(observer.started[0].sourcePath, dir / "L/A/x.col");
        EXPECT_EQ(observer.noticeCount("skipped: this is the output folder"), 1u);
        EXPECT_TRUE(observer.lostSkips.empty());
        EXPECT_EQ(folderEntries(dir / "L/out"), std::vector<std::string>{"A.col"});
        EXPECT_EQ(readFile(dir / "L/out/A.col").size(), 136u);
    }
#endif
}

// A tree deeper than the longest path the system takes: the sources within reach
// convert, the folder beyond is told as work not done.
TEST_F(BatchRunTest, FolderBeyondTheLongestPathIsALostSkip)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows programs reach paths past MAX_PATH through the wide-name API, and the Wine prefix's folders do not end at PATH_MAX";
#else
    TempDir dir;
    const std::string name(200, 'd');
    const size_t depth = PATH_MAX / (name.size() + 1) + 2;
    std::string shallow = deepFolders(dir / "L", name, 3);
    writeFile(shallow + "/near.col", sourceFile({emptyModel()}));
    writeFileAtDepth(dir / "L", name, depth, "far.col", sourceFile({emptyModel()}));
    std::filesystem::create_directory(dir / "out");

    RecordingObserver observer;
    BatchRun run(dir / "L", dir / "out", observer);
    EXPECT_EQ(run.listAndConvert().files, 1u);
    ASSERT_EQ(observer.started.size(), 1u);
    EXPECT_EQ(observer.started[0].sourcePath, shallow + "/near.col");
    ASSERT_EQ(observer.lostSkips.size(), 1u);
    EXPECT_NE(observer.lostSkips[0].find("File name too long"), std::string::npos)
        << observer.lostSkips[0];
    removeDeepTree(dir / "L");
#endif
}

// The output folder exchanged for a link into the levels while the run goes on: the
// outputs still go into the folder the run started with, none into the levels, and
// the listing finds no output there to take for a source.
TEST_F(BatchRunTest, OutputsStayInTheFolderTheRunStartedWith)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows, and an open folder is not renamed";
#else
    for (unsigned workers : {1u, 8u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Tree tree;
        for (const char* folder : {"A", "B", "C", "zz"})
            writeFile(tree.level(std::string(folder) + "/x.col"), sourceFile({emptyModel()}));
        const std::string moved = tree.dir / "moved";
        makeLink(moved, tree.level("zz"));
        // Once A.col is named, "out" becomes the link and the folder "moved".
        tree.observer.beforeFile = [&](size_t file) {
            if (file == 1) {
                ASSERT_EQ(::renameat2(AT_FDCWD, tree.output().c_str(), AT_FDCWD, moved.c_str(),
                                      RENAME_EXCHANGE),
                          0);
            }
        };
        BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
        BatchSummary summary = run.listAndConvert(false, workers);
        EXPECT_TRUE(tree.observer.failures.empty()) << testing::PrintToString(tree.observer.failures);
        EXPECT_EQ(summary.files, 4u);
        EXPECT_EQ(folderEntries(moved),
                  (std::vector<std::string>{"A.col", "B.col", "C.col", "zz.col"}));
        EXPECT_EQ(folderEntries(tree.level("zz")), std::vector<std::string>{"x.col"});
    }
#endif
}

// A link to a sibling folder is listed like the folder itself (its own output name);
// only a folder that holds itself is refused, and a fan of links is bounded.
TEST_F(BatchRunTest, FolderReachedAgainThroughALinkIsListedAgain)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    Tree tree;
    writeFile(tree.level("harbour/x.col"), sourceFile({emptyModel()}));
    ASSERT_EQ(::symlink("harbour", tree.level("backup_link").c_str()), 0);
    EXPECT_EQ(tree.convert().files, 2u);
    EXPECT_EQ(folderEntries(tree.output()),
              (std::vector<std::string>{"backup_link.col", "harbour.col"}));
    EXPECT_TRUE(tree.observer.notices.empty()) << testing::PrintToString(tree.observer.notices);

    Tree fan;
    writeFile(fan.level("F/x.col"), sourceFile({emptyModel()}));
    const unsigned links = SourceListing::maximumEntries + 4;
    for (unsigned i = 0; i < links; ++i)
        ASSERT_EQ(::symlink("F", fan.level("link" + std::to_string(i)).c_str()), 0);
    BatchRun fanRun(wx(fan.levels()), wx(fan.output()), fan.observer);
    EXPECT_EQ(fanRun.list().size(), SourceListing::maximumEntries);
    EXPECT_EQ(fan.observer.noticeCount("times already through links"), links + 1 - SourceListing::maximumEntries);
    EXPECT_TRUE(fan.observer.lostSkips.empty());
#endif
}

// Two output names that the file system takes for one file: the later replaces the
// earlier, and the user is told, though the names differ as text.
TEST_F(BatchRunTest, OutputsLandingOnOneFileAreToldAsReplaced)
{
    Tree tree;
    writeFile(tree.level("A/x.col"), sourceFile({emptyModel()}));
    writeFile(tree.level("B/x.col"), sourceFile({emptyModel(), emptyModel()}));
    // Once A.col is committed, B.col is made a second name of it, as A.col and a.col
    // are one file where names fold: B/x.col's output lands on A/x.col's.
    tree.observer.beforeFile = [&](size_t file) {
        if (file == 1)
            std::filesystem::create_hard_link(tree.out("A.col"), tree.out("B.col"));
    };
    EXPECT_EQ(tree.convert().files, 2u);
    EXPECT_EQ(readFile(tree.out("B.col")).size(), 2 * 108u);
    ASSERT_EQ(tree.observer.notices.size(), 1u);
    EXPECT_EQ(tree.observer.notices[0], tree.level("B/x.col") + ": replaced " + tree.out("B.col") +
                                            ", converted before from " + tree.level("A/x.col"));
}

// File names are bytes: a name that is no UTF-8 is opened by its bytes, its output
// named by them, and shown with the replacement character.
TEST_F(BatchRunTest, NamesThatAreNotUtf8Convert)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16: every name the system gives is valid UTF-8 in the programs' code page";
#else
    TempDir dir;
    std::string levels = dir / "bad\xff";
    writeFile(levels + "/y\xfe.col", sourceFile({emptyModel()}));
    writeFile(levels + "/Z\xfe/x.col", sourceFile({emptyModel(), emptyModel()}));
    std::filesystem::create_directory(dir / "out");
    RecordingObserver observer;
    BatchRun run(levels, dir / "out", observer);
    BatchSummary summary = run.listAndConvert();
    ASSERT_TRUE(run.levelsListed());
    ASSERT_EQ(observer.started.size(), 2u);
    EXPECT_EQ(observer.started[1].source().utf8_string(), dir / "bad\xef\xbf\xbd/y\xef\xbf\xbd.col");
    EXPECT_EQ(summary.files, 2u);
    EXPECT_TRUE(observer.failures.empty()) << testing::PrintToString(observer.failures);
    EXPECT_EQ(folderEntries(dir / "out"), (std::vector<std::string>{"Z\xfe.col", "bad\xff.col"}));
    EXPECT_EQ(readFile(dir / "out/Z\xfe.col").size(), 216u);
#endif
}

// A long listing is reported as it goes, and its time is in the summary's seconds.
TEST_F(BatchRunTest, LongListingReportsProgress)
{
    Tree tree;
    for (int i = 0; i < 2100; ++i)
        std::filesystem::create_directory(tree.level(std::to_string(i)));
    BatchRun run(wx(tree.levels()), wx(tree.output()), tree.observer);
    EXPECT_EQ(run.listAndConvert().files, 0u);
    EXPECT_EQ(tree.observer.listingReports, (std::vector<size_t>{1024, 2048}));
}

// The levels folder's own files are named after the folder really meant, "." and
// ".." resolved on the file system (through a link), not as text.
TEST_F(BatchRunTest, LevelsFolderNamedAfterTheFolderReallyMeant)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    struct Case {
        const char* levels;
        const char* output;
    } cases[] = {
        {"L/sub/link/..", "real.col"},
        {"L/sub/link/.", "deep.col"},
        {"L/real/deep/", "deep.col"},
        {"L/sub/link", "link.col"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        TempDir dir;
        std::filesystem::create_directory(dir / "out");
        writeFile(dir / "L/real/deep/x.col", sourceFile({emptyModel()}));
        writeFile(dir / "L/real/x.col", sourceFile({emptyModel()}));
        writeFile(dir / "L/sub/x.col", sourceFile({emptyModel()}));
        ASSERT_EQ(::symlink("../real/deep", (dir / "L/sub/link").c_str()), 0);
        RecordingObserver observer;
        BatchRun run(dir / c.levels, dir / "out", observer);
        run.listAndConvert(true);
        const std::vector<BatchJob>& jobs = observer.started;
        ASSERT_FALSE(jobs.empty());
        EXPECT_EQ(jobs.back().outputPath, dir / "out" + "/" + c.output);
    }
#endif
}

TEST_F(BatchRunTest, HomeIsExpandedForALeadingTildeOnly)
{
    wxString home = wxGetHomeDir();
    EXPECT_EQ(expandHome("~"), home);
    EXPECT_EQ(expandHome("~/levels"), home + "/levels");
    EXPECT_EQ(expandHome("~levels"), "~levels");
    EXPECT_EQ(expandHome("a/~/b"), "a/~/b");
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
        a + ": 1 model name repeats an earlier name of this file, ignoring letter case; the "
            "game keeps only the entry loaded last (first: \"rock\")",
        a + ": 2 models have no spheres, boxes or faces and collide with nothing (first: "
            "\"Rock\")",
        a + ": 1 model name is also in " + tree.out("B.col") +
            ", ignoring letter case; the game keeps only the entry loaded last (first: "
            "\"Rock\")",
        longName + ": the output name \"abcdefghijklmnopqr\" has 18 characters; the game's "
                   "collision file slots hold 17, so the name is cut when the file is "
                   "registered",
    };
    std::vector<std::string> checks = tree.observer.checks;
    std::sort(checks.begin(), checks.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(checks, expected);
}

// Records every call of a run as one line, in the order made, with the output
// folder written OUT so that runs into different folders compare; stops the run
// once `stopAfter` files have started. Notes any call made off the thread that
// built it.
class SequenceObserver final : public BatchObserver {
public:
    SequenceObserver(const std::string& outputFolder, size_t stopAfterFiles)
        : output(outputFolder), stopAfter(stopAfterFiles)
    {
        std::replace(output.begin(), output.end(), '\\', '/');
    }
    void fileStarted(const BatchJob& job, size_t index, size_t total, bool) override
    {
        ++started;
        // The files listed so far depend on how far the listing beside the run got.
        EXPECT_GT(total, index);
        record("started " + std::to_string(index) + " " + job.source().utf8_string());
    }
    void found(const BatchFinding& finding) override
    {
        const char* kind = finding.kind == BatchFinding::failure ? "failed "
                           : finding.gameCheck                   ? "check "
                                                                 : "notice ";
        record(kind + finding.path().utf8_string() + ": " + finding.sentence().utf8_string());
    }
    bool stopRequested() override
    {
        record("asked to stop");
        return started >= stopAfter;
    }

    std::vector<std::string> lines;
    size_t offThread = 0;

private:
    void record(std::string line)
    {
        if (std::this_thread::get_id() != owner)
            ++offThread;
        // The same lines on every system: Windows joins paths with backslashes.
        std::replace(line.begin(), line.end(), '\\', '/');
        for (size_t at = line.find(output); at != std::string::npos; at = line.find(output, at))
            line.replace(at, output.size(), "OUT");
        lines.push_back(line);
    }

    std::thread::id owner = std::this_thread::get_id();
    std::string output;
    size_t stopAfter;
    size_t started = 0;
};

// What a run did, to compare runs at different numbers of workers.
struct RunRecord {
    std::vector<std::string> lines;
    std::map<std::string, std::vector<uint8_t>> outputs; // every entry of the folder
    BatchSummary summary;
};

RunRecord recordRun(const std::string& levels, const std::string& output, unsigned workers,
                    bool keepGoing, size_t stopAfter = SIZE_MAX)
{
    std::filesystem::create_directories(output);
    SequenceObserver observer(output, stopAfter);
    BatchRun run(levels, output, observer);
    RunRecord record;
    record.summary = run.listAndConvert(keepGoing, workers);
    record.lines = observer.lines;
    for (const std::string& name : folderEntries(output))
        record.outputs[name] = readFile(output + "/" + name);
    EXPECT_EQ(observer.offThread, 0u) << "observer called on a worker";
    return record;
}

// 36 sources in 12 folders: sizes that make later files finish before earlier ones,
// three sources to each output name, losses, names repeated across outputs, and one
// damaged source in the middle of the order (F05/s1.col).
void writeMixedLevels(const std::string& levels)
{
    for (int folder = 0; folder < 12; ++folder)
        for (int file = 0; file < 3; ++file) {
            char path[64];
            std::snprintf(path, sizeof path, "/F%02d/s%d.col", folder, file);
            if (folder == 5 && file == 1) {
                writeFile(levels + path, truncatedSource());
                continue;
            }
            SourceModel big = triangleModel(folder == 3 ? 300.0f : 1.0f);
            big.name = "shared";
            int vertices = (11 - folder) * 3000 + file * 500;
            for (int v = 3; v < vertices; ++v)
                big.vertices.push_back({float(v % 200), float(v % 7), float(file)});
            for (int f = 3; f + 2 < vertices; f += 3)
                big.faces.push_back({uint32_t(f), uint32_t(f + 1), uint32_t(f + 2)});
            writeFile(levels + path, sourceFile({big, cleanModel("own" + std::to_string(folder))}));
        }
}

std::vector<std::string> withoutPath(std::string levels, std::vector<std::string> lines)
{
    std::replace(levels.begin(), levels.end(), '\\', '/'); // as the lines have it
    for (std::string& line : lines)
        for (size_t at = line.find(levels); at != std::string::npos; at = line.find(levels, at))
            line.replace(at, levels.size(), "L");
    return lines;
}

// Whatever the number of workers, a run gives the same outputs, the same calls to
// its observer in the same order (all on the calling thread) and the same summary:
// stopped by a failure in the middle, going on past it, or stopped by the observer.
TEST_F(BatchRunTest, SameRunWithEightWorkersAsWithOne)
{
    TempDir dir;
    writeMixedLevels(dir / "L");
    struct Case {
        const char* name;
        bool keepGoing;
        size_t stopAfter;
    } cases[] = {
        {"stop at the failure", false, SIZE_MAX},
        {"keep going", true, SIZE_MAX},
        {"the observer stops the run", true, 9},
        // F03/s0.col's output waits for F03/s1.col, which never comes.
        {"the observer stops the run between two files of one output", true, 10},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string prefix = dir / ("out" + std::to_string(round++));
        RunRecord one = recordRun(dir / "L", prefix + "-1", 1, c.keepGoing, c.stopAfter);
        RunRecord eight = recordRun(dir / "L", prefix + "-8", 8, c.keepGoing, c.stopAfter);

        EXPECT_EQ(eight.lines, one.lines);
        EXPECT_EQ(eight.outputs, one.outputs); // no temporary left in either
        EXPECT_EQ(eight.summary.files, one.summary.files);
        EXPECT_EQ(eight.summary.failed, one.summary.failed);
        EXPECT_EQ(eight.summary.models, one.summary.models);
        EXPECT_EQ(eight.summary.bytesWritten, one.summary.bytesWritten);
        EXPECT_EQ(eight.summary.stopped, one.summary.stopped);
        EXPECT_EQ(eight.summary.checkNotices, one.summary.checkNotices);

        // What one thread gives, as the run is meant to be.
        std::vector<std::string> lines = withoutPath(dir / "L", one.lines);
        auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        EXPECT_TRUE(has("failed L/F05/s1.col: failed reading 36 Byte from file: the file ends at byte 160, "
                            "inside model 1 \"tri\"") ||
                    c.stopAfter < 16);
        EXPECT_TRUE(has("notice L/F00/s1.col: replaced OUT/F00.col, converted before from "
                        "L/F00/s0.col"));
        // Names shared across the outputs are told over the outputs as they stand at
        // the end: F01.col holds what F01/s2.col gave.
        EXPECT_TRUE(has("check L/F01/s2.col: 1 model name is also in OUT/F00.col, ignoring "
                        "letter case; the game keeps only the entry loaded last (first: "
                        "\"shared\")"));
        size_t expectedFiles = c.stopAfter != SIZE_MAX ? c.stopAfter : c.keepGoing ? 35 : 16;
        EXPECT_EQ(one.summary.files, expectedFiles);
        EXPECT_EQ(one.summary.stopped, c.stopAfter != SIZE_MAX);
        size_t outputs = c.stopAfter != SIZE_MAX ? (c.stopAfter + 2) / 3 : c.keepGoing ? 12 : 6;
        EXPECT_EQ(one.outputs.size(), outputs);
        if (c.stopAfter == 10) {
            // F03.col is what F03/s0.col gives alone.
            TempDir alone;
            writeFile(alone / "L/F03/s0.col", readFile(dir / "L/F03/s0.col"));
            RunRecord s0 = recordRun(alone / "L", alone / "out", 1, false);
            ASSERT_EQ(s0.outputs.count("F03.col"), 1u);
            EXPECT_EQ(one.outputs["F03.col"], s0.outputs["F03.col"]);
        }
        if (!c.keepGoing) {
            // F05/s0.col converted before the failure: its output stays; nothing later
            // but the names the outputs share, told at the end.
            auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
                return line.find(" is also in ") == std::string::npos;
            });
            ASSERT_NE(last, lines.rend());
            EXPECT_EQ(*last, "failed L/F05/s1.col: failed reading 36 Byte from file: the file ends at byte 160, "
                            "inside model 1 \"tri\"");
            EXPECT_EQ(one.outputs.count("F05.col"), 1u);
        }
    }
}

} // namespace
