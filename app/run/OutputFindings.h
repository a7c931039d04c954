#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "collision/CheckNotice.h"
#include "collision/ColModelChecks.h"
#include "OutputNames.h"

class BatchObserver;
class ListedJobs;
struct BatchJob;
struct ConvertedFile;

// What a run tells about an output once it is committed: what was stored with loss,
// a source without models, an earlier output it replaced, and what the game checks
// found. Model names repeated across the outputs are told at the end of the run,
// over the outputs as they stand then: an output replaced later is no longer in the
// game's way, and names in it repeat nothing. Where the run puts every source of an
// output name into it, the game checks of each output are told at the end too, over
// all the entries it holds. Lives for one run, on the calling thread.
class OutputFindings {
public:
    OutputFindings(BatchObserver& observer, const std::string& outputFolder, bool merging);

    // Everything about the output of job `index`, just committed, that is told at
    // once; keeps its names (and, merging, its checks) for the end.
    void tell(const BatchJob& job, size_t index, ConvertedFile& file);
    // The output of `job` replaced the output of `earlier` (job `earlierIndex`),
    // converted before in this run.
    void tellReplaced(const BatchJob& job, const BatchJob& earlier, size_t earlierIndex);
    // The output of job `index`, told as committed, is not there after all: its
    // names are no output's.
    void forget(size_t index);
    // The output of job `index` holds the entries of the output of job `earlier`
    // first, then its own.
    void merged(size_t earlier, size_t index);
    // What is told over the outputs as they stand at the end of the run, in the order
    // they were last written.
    void tellAtEnd(ListedJobs& jobs);
    // The game checks' findings told so far.
    size_t checkNotices() const { return checkNoticeCount; }

private:
    void warn(const BatchJob& job, const wxString& text, const wxString& topic,
              const std::string* firstModel = nullptr, bool gameCheck = false);
    void tellLosses(const BatchJob& job, const ConvertedFile& file);
    // The findings of the game checks of one output, but for the names it shares
    // with other outputs.
    void tellOwnChecks(const BatchJob& job, const ColModelChecks& checks);
    void tellNotices(const BatchJob& job, const std::vector<CheckNotice>& notices);

    BatchObserver& observer;
    std::string output;
    const bool merging;
    // What the end of the run needs of each output as it stands now: its model names,
    // or, merging, all of its checks (the names among them), by the job that wrote it.
    OutputNames names;
    std::map<size_t, std::unique_ptr<ColModelChecks>> mergedChecks;
    // The base names of the outputs kept, added up (replaced ones too): at most what
    // the table at the end needs for them.
    size_t outputNameBytes = 0;
    size_t checkNoticeCount = 0;
};
