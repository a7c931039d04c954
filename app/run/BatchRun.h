#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "BatchObserver.h"
#include "collision/ColNameTable.h"

class ColModelChecks;

// One source file and the COL2 file it becomes.
struct BatchJob {
    wxString source;
    wxString output;
};

struct BatchSummary {
    size_t files = 0;        // source files converted completely
    size_t failed = 0;       // source files that failed
    uint64_t models = 0;     // entries written
    uint64_t bytesWritten = 0;
    double seconds = 0;
    bool stopped = false;    // the observer asked the run to stop before a file
    size_t checkNotices = 0; // what the game checks found in the outputs
};

// The conversion of a levels folder into an output folder, shared by the window and
// the command-line program. Needs wxBase only.
class BatchRun {
public:
    BatchRun(const wxString& levelsPath, const wxString& outputPath, BatchObserver& observer);

    // Every "*.col" below the levels folder (any letter case, hidden entries
    // included), in listing order, with its output path: the output folder, the name
    // of the folder that directly holds the source, extension "col". Links to folders
    // are followed, but a folder already visited is not entered again; only regular
    // files are listed. What is skipped is reported as a notice.
    std::vector<BatchJob> list();

    // False when the last list() could not open the levels folder.
    bool levelsListed() const { return listed; }

    // Converts the jobs in order. Each output is written to a temporary file in the
    // output folder and renamed over its final name only when the source converted
    // completely. Stops at the first failure unless `keepGoing`, and before a file
    // when the observer asks it to stop.
    BatchSummary convert(const std::vector<BatchJob>& jobs, bool keepGoing = false);

private:
    // Converts one file; throws RsString on failure. Returns the entries written.
    uint64_t convertFile(const BatchJob& job, uint64_t& bytesWritten);
    // Tells what the game checks found in an output just committed.
    void reportChecks(const BatchJob& job, const ColModelChecks& checks);

    wxString levels;
    wxString output;
    BatchObserver& observer;
    bool listed = false;
    // The model names of the outputs written so far, for names repeated across them.
    ColNameTable names;
    size_t checkNotices = 0;
};
