#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "app/run/BatchRun.h"

// One row of the result table: one finding of a run.
struct ReportRow {
    BatchFinding::Kind kind = BatchFinding::warning;
    wxString output; // the output's file name (the outputs lie in the output folder)
    wxString source; // relative to the levels folder
    wxString text;   // what happened, one sentence with its count
    wxString model;  // the first model concerned, quoted; "" when the finding names none
    wxString topic;

    ReportRow() = default;
    ReportRow(const ReportRow&) = default;
    ReportRow& operator=(const ReportRow&) = default;
    // Moved by swapping the texts: the toolkit's strings have no move of their own,
    // and a run's tens of thousands of rows are moved as the table grows and sorts.
    ReportRow(ReportRow&& other) noexcept { swap(other); }
    ReportRow& operator=(ReportRow&& other) noexcept
    {
        swap(other);
        return *this;
    }
    void swap(ReportRow& other) noexcept
    {
        std::swap(kind, other.kind);
        output.swap(other.output);
        source.swap(other.source);
        text.swap(other.text);
        model.swap(other.model);
        topic.swap(other.topic);
    }
};

// A choice of the table's rows: all of them, the failures, the skips, or the warnings
// of one topic.
struct RowFilter {
    enum Show { all, failures, skips, oneTopic };
    Show show = all;
    wxString topic; // for `oneTopic`
    wxString label; // as the choice above the table names it, with its number of rows

    bool matches(const ReportRow& row) const;
};

// What one batch run of the window did, gathered while it works: the counts and every
// failure, skip and warning as a row of the result table. It needs wxBase only, so
// that plain tests can check it; the progress dialog is the observer it passes the
// files and the question whether to stop on to.
class RunReport final : public BatchObserver {
public:
    RunReport(const wxString& levelsPath, const wxString& outputPath, BatchObserver& progress);

    void fileStarted(const BatchJob& job, size_t index, size_t total, bool allListed) override;
    void found(const BatchFinding& finding) override;
    bool stopRequested() override;

    // An error that escaped the run itself is charged to the file it was working on.
    void escaped(const wxString& text);
    // The run is over: how many files were listed and what the run converted.
    void finished(size_t listedFiles, const BatchSummary& summary);

    // The box: a headline saying what happened, the counts, the counts per topic
    // ("12 outputs with models outside their bounds, 3 with long model names"), and
    // the rows.
    wxString headline() const;
    wxString counts() const;
    wxString topicCounts() const;
    // Failures first, then the rest sorted by output name, then by source; findings
    // of one file in the order told.
    const std::vector<ReportRow>& rows() const;
    // The choices of rows: all rows, then the failures and the skips when there are
    // any, then each topic of warning, the most frequent first.
    std::vector<RowFilter> filters() const;
    // The rows `filter` lets through, in the order of rows(), or sorted by `column`
    // (see compareRows; -1 keeps that order), ascending or not; rows that compare
    // equal keep the order of rows().
    std::vector<const ReportRow*> shownRows(const RowFilter& filter, int column = -1,
                                            bool ascending = true) const;
    // Compares two rows by a column of the table: the kind (failures first), a text
    // column by its text, "What happened" by topic and then by the count that starts
    // its sentence, as a number.
    static int compareRows(const ReportRow& a, const ReportRow& b, int column);
    // The rows as "Save report…" writes them: a line of column names, then one line
    // per row, the columns apart by tabs (see savedCell).
    wxString rowsText() const;
    static wxString rowsText(const std::vector<const ReportRow*>& rows);
    // A cell of the saved report: control characters (tabs and line ends included)
    // shown as '?', as the run's other messages show them, so that a name can neither
    // shift the columns nor add a row; a cell that begins with '=', '+', '-' or '@'
    // gets a leading apostrophe, so that a spreadsheet takes it as text, never as a
    // formula.
    static wxString savedCell(const wxString& text);
    // A line of the saved report outside the table: its control characters as '?'.
    static wxString savedLine(const wxString& text);
    // What to do about a row, one line.
    static wxString remedy(const ReportRow& row);
    // Source files the run listed and never tried, because it stopped early.
    size_t notTried() const;
    // How many findings of `kind` the run told.
    size_t count(BatchFinding::Kind kind) const;
    bool failed() const { return failures > 0; }
    bool hasDetails() const { return !table.empty(); }
    const wxString& outputFolder() const { return output; }
    const wxString& levelsFolder() const { return levels; }

    // The words of the table: "failure", "skipped", "warning".
    static wxString kindName(BatchFinding::Kind kind);
    // The column names, in order.
    static std::vector<wxString> columnNames();

private:
    wxString relativeSource(const wxString& path) const;
    // Each topic of warning with its number of rows, the most frequent first.
    std::vector<std::pair<wxString, size_t>> topics() const;

    wxString levels;
    wxString output;
    BatchObserver& progress;
    BatchJob current;
    mutable std::vector<ReportRow> table;
    mutable bool sorted = true;
    size_t listed = 0;
    size_t converted = 0;
    uint64_t models = 0;
    uint64_t renamed = 0; // models given a new name by the names file
    uint64_t grownBounds = 0; // models whose bounds the run grew (told in the counts)
    size_t replacedFiles = 0;   // files whose output a later file of its name replaced
    uint64_t replacedModels = 0; // the models those held, in no output
    size_t failures = 0;     // files that failed, and entries that could not be read
    size_t fileFailures = 0; // files that failed
    size_t kinds[3] = {0, 0, 0};
    bool stopped = false;
};
