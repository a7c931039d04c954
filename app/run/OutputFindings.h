#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

#include "collision/ColNameTable.h"

class BatchObserver;
class ColModelChecks;
struct BatchJob;
struct ConvertedFile;

// What a run tells about an output once it is committed: what was stored with loss,
// a source without models, an earlier output it replaced, and what the game checks
// found (model names repeated across the outputs of the run among them). Lives for
// one run, on the calling thread.
class OutputFindings {
public:
    OutputFindings(BatchObserver& observer, const std::string& outputFolder);

    // Everything about the output of `job`, just committed.
    void tell(const BatchJob& job, const ConvertedFile& file);
    // The output of `job` replaced the output of `earlier`, converted before in this run.
    void tellReplaced(const BatchJob& job, const BatchJob& earlier);
    // The game checks' findings told so far.
    size_t checkNotices() const { return checkNoticeCount; }

private:
    void warn(const BatchJob& job, const wxString& text, const wxString& topic,
              const std::string* firstModel = nullptr, bool gameCheck = false);
    void tellLosses(const BatchJob& job, const ConvertedFile& file);
    void tellChecks(const BatchJob& job, const ColModelChecks& checks);

    BatchObserver& observer;
    std::string output;
    // The model names of the outputs written so far, for names repeated across them.
    ColNameTable names;
    size_t checkNoticeCount = 0;
};
