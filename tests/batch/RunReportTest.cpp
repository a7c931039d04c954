#include <gtest/gtest.h>

#include <wx/filename.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "app/window/Readme.h"
#include "app/window/RunReport.h"

namespace {

wxString wx(const std::string& path)
{
    return wxString::FromUTF8(path.c_str());
}

// Stands for the progress dialog: never asks to stop.
class NoProgress final : public BatchObserver {};

struct ReportOfARun {
    // Declared before report, which is constructed with it: members are built in the order of
    // their declaration and destroyed in reverse.
    NoProgress progress;
    RunReport report{"/levels", "/out", progress};

    void warn(const char* output, const char* source, const char* text, const char* topic,
              const char* model = nullptr)
    {
        // The kind is left at its default, which the expected rows below show as a warning.
        BatchFinding finding;
        finding.output = output;
        finding.source = source;
        finding.text = text;
        finding.topic = topic;
        // A null model leaves the column blank, while an empty name is still a name and is shown
        // as a pair of quotes.
        finding.hasModel = model != nullptr;
        finding.firstModel = model ? model : "";
        report.found(finding);
    }
    void skip(const char* path, const char* text, bool lost)
    {
        BatchFinding finding;
        finding.kind = BatchFinding::skipped;
        finding.source = path;
        finding.text = text;
        // A lost skip is one that left something unread; the report then counts it as failed as
        // well as skipped.
        finding.lost = lost;
        report.found(finding);
    }
    void fail(const char* output, const char* source, const char* text)
    {
        BatchFinding finding;
        finding.kind = BatchFinding::failure;
        finding.output = output;
        finding.source = source;
        finding.text = text;
        report.found(finding);
    }
};

BatchSummary converted(size_t files, uint64_t models)
{
    // The remaining fields keep their defaults, so this is the summary of a run that was not
    // stopped.
    BatchSummary summary;
    summary.files = files;
    summary.models = models;
    return summary;
}

// Joins a row into one string, so that a mismatch prints all five columns; a blank column still
// keeps its separators.
std::string rowText(const ReportRow& row)
{
    return (RunReport::kindName(row.kind) + " | " + row.output + " | " + row.source + " | " +
            row.text + " | " + row.model)
        .utf8_string();
}

// The table lists the failures first, then the findings by output name, then by
// source; one file's findings stay in the order told. Sources are shown below the levels folder, outputs by
// their name, model names quoted (an empty one as ""), skips without repeating
// their kind.
TEST(RunReportTest, RowsAreFailuresFirstThenSortedByOutputThenSource)
{
    ReportOfARun run;
    run.skip("/levels/A/pipe.col", "skipped: not a regular file", false);
    run.warn("/out/harbour.col", "/levels/z/harbour/x.col", "1 model has no spheres",
             "models that collide with nothing", "");
    run.warn("/out/dock.col", "/levels/dock/y.col", "2 model names repeat", "repeated", "u");
    run.warn("/out/dock.col", "/levels/dock/y.col", "3 faces are degenerate", "degenerate", "v");
    run.warn("/out/harbour.col", "/levels/a/harbour/x.col", "replaced /out/harbour.col",
             "the name of an earlier output");
    run.fail("/out/bad.col", "/levels/bad/b.col", "failed reading 4 Byte from file");
    run.report.finished(5, converted(4, 9));

    std::vector<std::string> rows;
    for (const ReportRow& row : run.report.rows())
        rows.push_back(rowText(row));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "failure | bad.col | bad/b.col | failed reading 4 Byte from file | ",
                        "skipped |  | A/pipe.col | not a regular file | ",
                        "warning | dock.col | dock/y.col | 2 model names repeat | \"u\"",
                        "warning | dock.col | dock/y.col | 3 faces are degenerate | \"v\"",
                        "warning | harbour.col | a/harbour/x.col | replaced /out/harbour.col | ",
                        "warning | harbour.col | z/harbour/x.col | 1 model has no spheres | \"\"",
                    }));
    EXPECT_EQ(run.report.rowsText().BeforeFirst('\n'),
              "Kind\tOutput\tSource\tWhat happened\tFirst model");
    EXPECT_EQ(run.report.rowsText().Freq('\n'), 7);
    EXPECT_NE(run.report.rowsText().Find(
                  "warning\tdock.col\tdock/y.col\t2 model names repeat\t\"u\"\n"),
              wxNOT_FOUND);
}

// The counts name each kind of finding, and the topics of the warnings with how many
// outputs have each, the most frequent first.
TEST(RunReportTest, CountsEachKindAndTopic)
{
    ReportOfARun run;
    run.skip("/levels/locked", "skipped: the folder cannot be opened", true);
    run.warn("/out/a.col", "/levels/a/x.col", "t", "long model names", "n");
    run.warn("/out/b.col", "/levels/b/x.col", "t", "models outside their bounds", "n");
    run.warn("/out/c.col", "/levels/c/x.col", "t", "models outside their bounds", "n");
    run.warn("/out/c.col", "/levels/c/x.col", "t", "long model names", "n");
    run.warn("/out/d.col", "/levels/d/x.col", "t", "models outside their bounds", "n");
    // How the run went is listed but not counted: the counts are those of one job.
    BatchFinding shortNote;
    shortNote.source = "/levels/d/x.col";
    shortNote.text = "ran short of disk space; the rest of the run converts one file at a time";
    // Left at the default kind, the note would be a sixth warning without this mark.
    shortNote.aboutRun = true;
    run.report.found(shortNote);
    run.report.finished(4, converted(4, 12));
    // One skip, five warnings and the note about the run.
    EXPECT_EQ(run.report.rows().size(), 7u);

    // No finding of kind failure was told, yet the line of counts below says 1 failed: that is the
    // lost folder, which also appears there as the 1 skipped.
    EXPECT_EQ(run.report.count(BatchFinding::failure), 0u);
    EXPECT_EQ(run.report.count(BatchFinding::skipped), 1u);
    EXPECT_EQ(run.report.count(BatchFinding::warning), 5u);
    EXPECT_TRUE(run.report.failed()); // the lost folder
    EXPECT_EQ(run.report.headline(), "Not everything below the levels folder could be read.");
    EXPECT_EQ(run.report.counts(),
              "4 of 4 files converted, 12 models, 1 failed, 1 skipped, 5 warnings");
    // c.col has a warning under both topics and counts for each: b, c and d make 3, a and c make
    // 2. The word "outputs" stands only with the first topic.
    EXPECT_EQ(run.report.topicCounts(),
              "3 outputs with models outside their bounds, 2 with long model names");
}

// Counts take the singular for one: "1 file", "1 model", "1 warning", "1 output".
TEST(RunReportTest, CountsTakeTheirPluralForm)
{
    // files serves both as the number of sources and as the number converted. Zero takes the
    // plural, as in "0 models".
    const struct {
        size_t files;
        uint64_t models;
        int warnings;
        const char* headline;
        const char* counts;
        const char* topics;
    } cases[] = {
        {1, 1, 0, "Done: 1 file converted, 1 model.", "1 of 1 file converted, 1 model, 0 failed, "
                                                      "0 skipped, 0 warnings", ""},
        {2, 0, 0, "Done: 2 files converted, 0 models.", "2 of 2 files converted, 0 models, "
                                                        "0 failed, 0 skipped, 0 warnings", ""},
        {1, 3, 1, "The conversion finished with warnings.",
         "1 of 1 file converted, 3 models, 0 failed, 0 skipped, 1 warning",
         "1 output with long model names"},
        {2, 2, 2, "The conversion finished with warnings.",
         "2 of 2 files converted, 2 models, 0 failed, 0 skipped, 2 warnings",
         "2 outputs with long model names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts);
        ReportOfARun run;
        // The first warning goes to a.col and any later one to b.col, so warnings and outputs
        // agree in number only up to two; a case with three would need another output name.
        for (int i = 0; i < c.warnings; ++i)
            run.warn(i ? "/out/b.col" : "/out/a.col", "/levels/a/x.col", "t",
                     "long model names");
        run.report.finished(c.files, converted(c.files, c.models));
        EXPECT_EQ(run.report.headline(), c.headline);
        EXPECT_EQ(run.report.counts(), c.counts);
        EXPECT_EQ(run.report.topicCounts(), c.topics);
    }
}

// Sources whose output a later source of the same name replaced are in no output:
// the headline says so before anything else of a run that finished, and the counts
// say it after the models.
TEST(RunReportTest, ReplacedSourcesAreToldInTheHeadlineAndTheCounts)
{
    const struct {
        size_t files;
        uint64_t models;
        const char* headline;
        const char* counts;
    } cases[] = {
        {1, 1, "The conversion finished, but 1 file was replaced by a later file of the same "
               "output name (1 model in no output).",
         "4 of 4 files converted, 9 models, 1 file replaced by a later file of the same output "
         "name (1 model in no output), 0 failed, 0 skipped, 1 warning"},
        {3, 7, "The conversion finished, but 3 files were replaced by later files of the same "
               "output name (7 models in no output).",
         "4 of 4 files converted, 9 models, 3 files replaced by later files of the same output "
         "name (7 models in no output), 0 failed, 0 skipped, 1 warning"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts);
        ReportOfARun run;
        run.warn("/out/a.col", "/levels/a/y.col", "replaced /out/a.col, converted before from "
                 "/levels/a/x.col", "the name of an earlier output");
        BatchSummary summary = converted(4, 9);
        summary.replacedFiles = c.files;
        summary.replacedModels = c.models;
        run.report.finished(4, summary);
        EXPECT_EQ(run.report.headline(), c.headline);
        EXPECT_EQ(run.report.counts(), c.counts);
    }
}

TEST(RunReportTest, CancelledRunSaysHowManyConverted)
{
    for (size_t files : {1, 2}) {
        ReportOfARun run;
        BatchSummary summary = converted(files, files);
        summary.stopped = true;
        // Of 3 sources only 1 or 2 were converted; the headline gives the converted number and
        // leaves out the total.
        run.report.finished(3, summary);
        EXPECT_EQ(run.report.headline(),
                  files == 1 ? "Cancelled: 1 file converted before the stop."
                             : "Cancelled: 2 files converted before the stop.");
    }
}

TEST(RunReportTest, SkipThatLosesNothingIsNoFailure)
{
    ReportOfARun run;
    run.skip("/levels/A/pipe.col", "skipped: not a regular file", false);
    run.report.finished(1, converted(1, 1));

    // The skip alone is enough for the headline about warnings, although no warning was told and
    // the run does not count as failed.
    EXPECT_FALSE(run.report.failed());
    EXPECT_EQ(run.report.headline(), "The conversion finished with warnings.");
}

// Without any source, skips below the levels folder are still listed and counted.
TEST(RunReportTest, NoSourcesWithSkipsListsThem)
{
    ReportOfARun run;
    run.skip("/levels/x.col", "skipped: not a regular file", false);
    // With 0 sources the headline says that nothing was found, instead of the one about warnings
    // that a harmless skip brings in a run with sources.
    run.report.finished(0, BatchSummary());

    EXPECT_EQ(run.report.headline(), "No *.col files were found below /levels.");
    EXPECT_EQ(run.report.counts(),
              "0 of 0 files converted, 0 models, 0 failed, 1 skipped, 0 warnings");
    ASSERT_EQ(run.report.rows().size(), 1u);
    EXPECT_EQ(run.report.rows()[0].source, "x.col");
}

// The rows keep the names as found (the drawing reads the output by them); the
// saved report and the headline show them as the command line does: C0, C1 and the
// bidirectional controls become '?'.
TEST(RunReportTest, ControlCharactersInNamesAreShownAsQuestionMarks)
{
    const wxString controls = wxString::FromUTF8(
        "\t\n\x1b\xC2\x9B\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
        "\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9");
    const std::string shown(16, '?');
    ReportOfARun run;
    BatchFinding finding;
    finding.output = "/out/a" + controls + ".col";
    finding.source = "/levels/a" + controls + "/x.col";
    finding.text = "model b" + controls + " has face index 70000";
    finding.hasModel = true;
    finding.firstModel = "c" + controls;
    run.report.found(finding);
    ASSERT_EQ(run.report.rows().size(), 1u);
    EXPECT_EQ(run.report.rows()[0].output, "a" + controls + ".col");
    EXPECT_EQ(run.report.rows()[0].model, "\"c" + controls + "\"");
    EXPECT_EQ(run.report.rowsText().AfterFirst('\n').utf8_string(),
              "warning\ta" + shown + ".col\ta" + shown + "/x.col\tmodel b" + shown +
                  " has face index 70000\t\"c" + shown + "\"\n");

    NoProgress progress;
    RunReport empty("/levels" + controls, "/out", progress);
    empty.finished(0, BatchSummary());
    EXPECT_EQ(empty.headline().utf8_string(), "No *.col files were found below /levels" + shown + ".");
}

// An error that escaped the run is charged to the file it was working on; a failure
// of the output folder itself names the folder.
TEST(RunReportTest, EscapedErrorNamesTheCurrentFile)
{
    ReportOfARun run;
    BatchJob job;
    job.sourcePath = "/levels/A/x.col";
    job.outputPath = "/out/A.col";
    // Has to come before escaped, which is given only the error text: the report takes the output
    // and the source of that row from this job.
    run.report.fileStarted(job, 0, 2, true);
    run.report.escaped("out of memory");
    // The output is the folder itself, not a file in it, so the table shows it in full. Its row
    // comes before A.col although it was told second, because a slash sorts before a letter.
    run.fail("/out", "", "the outputs cannot be written to the disk");
    run.report.finished(2, BatchSummary());

    EXPECT_EQ(run.report.headline(), "A file could not be converted; the run stopped there.");
    ASSERT_EQ(run.report.rows().size(), 2u);
    EXPECT_EQ(rowText(run.report.rows()[0]),
              "failure | /out |  | the outputs cannot be written to the disk | ");
    EXPECT_EQ(rowText(run.report.rows()[1]), "failure | A.col | A/x.col | out of memory | ");
}

// A choice shows all rows or one kind: failures, skips, each topic of warning (the
// most frequent first), each with its number of rows. "What happened" sorts by topic
// and then by the count its sentence starts with, as a number; rows that compare
// equal keep the table's order.
TEST(RunReportTest, ChoicesShowOneKindAndWhatHappenedSortsByTopicThenCount)
{
    ReportOfARun run;
    run.warn("/out/a.col", "/levels/a/x.col", "12 faces are degenerate", "degenerate faces", "p");
    run.warn("/out/b.col", "/levels/b/x.col", "3 faces are degenerate", "degenerate faces", "q");
    run.warn("/out/c.col", "/levels/c/x.col", "100 faces are degenerate", "degenerate faces",
             "r");
    run.warn("/out/d.col", "/levels/d/x.col", "2 models have no spheres",
             "models that collide with nothing", "s");
    run.skip("/levels/A/pipe.col", "skipped: not a regular file", false);
    run.fail("/out/z.col", "/levels/z/x.col", "not suported");
    run.report.finished(5, converted(4, 9));

    const std::vector<RowFilter> filters = run.report.filters();
    std::vector<wxString> labels;
    for (const RowFilter& filter : filters)
        labels.push_back(filter.label);
    EXPECT_EQ(labels, (std::vector<wxString>{"All rows (6)", "Failures (1)", "Skipped (1)",
                                             "degenerate faces (3)",
                                             "models that collide with nothing (1)"}));
    const auto outputs = [](const std::vector<const ReportRow*>& rows) {
        std::string shown;
        for (size_t i = 0; i < rows.size(); ++i)
            shown += (i == 0 ? "" : " ") + rows[i]->output.utf8_string();
        return shown;
    };
    const struct {
        size_t filter;
        int column;
        bool ascending;
        const char* outputs;
    } cases[] = {
        {0, -1, true, "z.col  a.col b.col c.col d.col"}, // failures first, the skip has none
        {1, -1, true, "z.col"},
        {2, -1, true, ""},
        {3, -1, true, "a.col b.col c.col"},
        {4, -1, true, "d.col"},
        {3, 3, true, "b.col a.col c.col"}, // 3, 12, 100: as numbers, not as text
        {3, 3, false, "c.col a.col b.col"},
        {0, 3, true, " z.col b.col a.col c.col d.col"}, // no topic, then by topic
        {0, 0, true, "z.col  a.col b.col c.col d.col"}, // failure, skipped, warnings
        {0, 1, false, "z.col d.col c.col b.col a.col "},
        {0, 4, true, "z.col  a.col b.col c.col d.col"}, // by first model, "" first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filter << " " << c.column << " " << c.ascending);
        EXPECT_EQ(outputs(run.report.shownRows(filters[c.filter], c.column, c.ascending)),
                  c.outputs);
    }
}

// The saved report is tab-separated: a name can neither shift its columns nor forge
// a row, and no cell runs as a spreadsheet formula.
TEST(RunReportTest, SavedCellsShowControlCharactersAndNeutraliseFormulas)
{
    const struct {
        const char* cell;
        const char* saved;
    } cases[] = {
        {"harbour", "harbour"},
        {"a\tb", "a?b"},
        {"line\nforged\trow", "line?forged?row"},
        {"cr\r", "cr?"},
        {"\x1b[31mred", "?[31mred"},
        {"del\x7f", "del?"},
        {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "?=1"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(RunReport::savedCell(c.cell), c.saved);
    }
    EXPECT_EQ(RunReport::savedCell(wxString::FromUTF8("\xC2\x9B" "2J")), "?2J"); // 8-bit CSI
    EXPECT_EQ(RunReport::savedCell(wxString::FromUTF8("x\xE2\x80\xAEloc")), "x?loc"); // U+202E

    ReportOfARun run;
    run.warn("/out/a\tb.col", "/levels/=cmd\n/x.col", "1 model has no spheres",
             "models that collide with nothing", "-x\ty");
    run.report.finished(1, converted(1, 1));
    const wxString text = run.report.rowsText();
    EXPECT_EQ(text, "Kind\tOutput\tSource\tWhat happened\tFirst model\n"
                    "warning\ta?b.col\t'=cmd?/x.col\t1 model has no spheres\t\"-x?y\"\n");
}

// Under the chosen row's sentence stands what to do about it.
TEST(RunReportTest, EachRowSaysWhatToDo)
{
    const struct {
        BatchFinding::Kind kind;
        const char* topic;
        const char* remedy;
    } cases[] = {
        {BatchFinding::warning, "models outside their bounds",
         "Convert again with \"Fit bounds to the geometry\" ticked: it grows the bounds to "
         "hold the geometry."},
        {BatchFinding::warning, "long model names",
         "Shorten the model's name in the source and in the model definitions (21 characters "
         "at most)."},
        {BatchFinding::warning, "the name of an earlier output",
         "Give the two level folders different names, or convert them into different output "
         "folders."},
        {BatchFinding::warning, "faces too dense for vehicles",
         "Simplify the mesh there in the source (fewer, larger faces)."},
        {BatchFinding::warning, "a topic the window does not know",
         "See \"What the warnings mean\" in the help."},
        {BatchFinding::warning, "", "Nothing to do: this says how the run went."},
        {BatchFinding::failure, "",
         "Mend or replace the source and convert again; \"When a file fails\" in the help "
         "says what each message means."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        ReportRow row;
        row.kind = c.kind;
        row.topic = c.topic;
        EXPECT_EQ(RunReport::remedy(row), c.remedy);
    }
}

// A run that stops early says how many listed files it never tried.
TEST(RunReportTest, StoppedRunCountsTheFilesNotTried)
{
    const struct {
        size_t listed, converted;
        bool failed, cancelled;
        const char* tail; // the end of the counts
    } cases[] = {
        {61, 11, true, false,
         ", 1 failed, 0 skipped, 0 warnings, 49 not tried (the run stopped at the first "
         "failure)"},
        {12, 11, true, false, ", 1 failed, 0 skipped, 0 warnings"},
        {3, 1, false, true, ", 0 failed, 0 skipped, 0 warnings, 2 not tried (the run was "
                            "cancelled)"},
        {3, 3, false, false, ", 0 failed, 0 skipped, 0 warnings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        ReportOfARun run;
        if (c.failed)
            run.fail("/out/bad.col", "/levels/bad/b.col", "not suported");
        BatchSummary summary = converted(c.converted, c.converted);
        summary.stopped = c.cancelled;
        run.report.finished(c.listed, summary);
        EXPECT_TRUE(run.report.counts().EndsWith(c.tail)) << run.report.counts().utf8_string();
        EXPECT_EQ(run.report.notTried(), c.listed - c.converted - (c.failed ? 1 : 0));
    }
}

// The help shows one section of the README: a Markdown heading up to the next of its
// level, or an underlined heading of the Windows README.txt (CRLF) up to the next.
TEST(ReadmeTest, SectionRunsToTheNextHeadingOfItsLevel)
{
    const struct {
        const char* text;
        const char* section;
    } cases[] = {
        {"# wextil\n## Start\nx\n## What the warnings mean\n\n| a | b |\n### Sub\ny\n\n"
         "## When a file fails\nz\n",
         "## What the warnings mean\n\n| a | b |\n### Sub\ny\n"},
        {"Intro\r\n-----\r\nx\r\n\r\nWhat the warnings mean and what to do\r\n"
         "-------------------------------------\r\n\r\nmodel names\r\n   - long\r\n\r\n"
         "Files\r\n-----\r\nz\r\n",
         "What the warnings mean and what to do\n-------------------------------------\n\n"
         "model names\n   - long\n"},
        {"## What the warnings mean\nlast\n", "## What the warnings mean\nlast\n"},
        {"## Something else\nWhat the warnings mean\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readmeSection(c.text, "What the warnings mean"), c.section);
    }
}

// The program finds the README that came with it: README.txt beside it (the Windows
// zip), the package's beside its bin folder, else the sources' (run from the build
// folder); both READMEs hold the section the help shows.
TEST(ReadmeTest, ProgramFindsItsReadme)
{
    TempDir dir;
    const std::string zip = dir / "zip/README.txt", packaged = dir / "usr/share/doc/wextil/README.md";
    writeFile(zip, std::string("What the warnings mean\n---\n"));
    writeFile(packaged, std::string("## x\n"));
    const struct {
        std::string program;
        std::string readme;
    } cases[] = {
        {dir.path("zip/wextil.exe"), zip},
        {dir.path("usr/bin/wextil"), packaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_TRUE(wxFileName(installedReadme(wx(c.program))).SameAs(wx(c.readme)))
            << installedReadme(wx(c.program));
    }
    const wxString sources = installedReadme(wx(dir.path("elsewhere/wextil")));
    ASSERT_TRUE(sources.EndsWith("README.md")) << sources;
    for (const wxString& path :
         {sources, wxFileName(sources).GetPathWithSep() + "doc/README-windows.txt"})
        EXPECT_TRUE(readmeSection(readReadme(path), "What the warnings mean").Contains("21"))
            << path;
}

} // namespace
