#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "app/run/BatchRun.h"

class RunProgress;

// What one batch run of the window did, gathered while it works: the counts and
// every failure, skip and notice, each as one line naming its file. Once the run is
// over it gives the texts of the result box.
class RunReport final : public BatchObserver {
public:
    RunReport(const wxString& levelsPath, RunProgress& runProgress);

    void fileStarted(const BatchJob& job, size_t index, size_t total) override;
    void notice(const wxString& path, const wxString& text) override;
    void skipped(const wxString& path, const wxString& text, bool lost) override;
    void fileFailed(const wxString& path, const wxString& text) override;
    bool stopRequested() override;

    // An error that escaped the run itself is charged to the file it was working on.
    void escaped(const wxString& text);
    // The run is over: how many files were listed and what the run converted.
    void finished(size_t listedFiles, const BatchSummary& summary);

    // The box: a headline saying what happened, the counts, and the report lines.
    wxString headline() const;
    wxString counts() const;
    wxString details() const;
    bool failed() const { return failures > 0; }
    bool hasDetails() const { return !lines.empty(); }

private:
    void add(const wxString& path, const wxString& text);

    wxString levels;
    RunProgress& progress;
    wxString current;
    std::vector<wxString> lines;
    size_t listed = 0;
    size_t converted = 0;
    uint64_t models = 0;
    size_t failures = 0;     // files that failed, and entries that could not be read
    size_t fileFailures = 0; // files that failed
    size_t skips = 0;
    size_t notices = 0;
    bool stopped = false;
};
