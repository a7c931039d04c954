#pragma once

#include <cstdint>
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
    // Sorted by output name, then by source; findings of one file in the order told.
    const std::vector<ReportRow>& rows() const;
    // The rows as "Save report…" writes them: a line of column names, then one line
    // per row, the columns apart by tabs.
    wxString rowsText() const;
    // How many findings of `kind` the run told.
    size_t count(BatchFinding::Kind kind) const;
    bool failed() const { return failures > 0; }
    bool hasDetails() const { return !table.empty(); }
    const wxString& outputFolder() const { return output; }

    // The words of the table: "failure", "skipped", "warning".
    static wxString kindName(BatchFinding::Kind kind);
    // The column names, in order.
    static std::vector<wxString> columnNames();

private:
    wxString relativeSource(const wxString& path) const;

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
    size_t failures = 0;     // files that failed, and entries that could not be read
    size_t fileFailures = 0; // files that failed
    size_t kinds[3] = {0, 0, 0};
    bool stopped = false;
};
