#pragma once

#include <cstddef>

#include <wx/string.h>

struct BatchJob;

// One thing a batch run tells about a file: it failed, the listing left an entry out,
// or a warning about an output that was written all the same (data stored with loss,
// an output replaced by a later source, what the game checks found).
struct BatchFinding {
    enum Kind { failure, skipped, warning };

    Kind kind = warning;
    wxString output; // the output file concerned; "" for an entry the listing skipped
    wxString source; // the source file, or the entry skipped; "" for the output folder
    // What happened, one sentence with its count ("3 models have ..."), without the
    // first model.
    wxString text;
    // The first model concerned, when the finding is about models. Its name may be
    // empty: a model without a name.
    bool hasModel = false;
    wxString firstModel;
    // A few words that name the finding for the counts of a run ("models outside
    // their bounds": so many outputs with it); "" for failures and skips.
    wxString topic;
    // skipped: work the user asked for was not done (a folder or file that cannot be
    // opened or examined): such a run has failed even when every listed file converted.
    bool lost = false;
    // warning: found by the game checks of an output (what --strict counts).
    bool gameCheck = false;
    // warning: about how the run went rather than about a file's data (it went on one
    // file at a time): told, but not counted, as a run of one job would not tell it.
    bool aboutRun = false;

    // The model as the reports show it: quoted, so that an empty name reads `""`.
    wxString quotedModel() const;
    // The text with its first model, as one line: `TEXT (first: "NAME")`.
    wxString sentence() const;
    // The file a one-line report names: the source, or the output where there is none.
    wxString path() const { return source.empty() ? output : source; }
};

// What a batch run tells its front end while it works. The window and the
// command-line program each implement it; every method has a do-nothing default.
class BatchObserver {
public:
    // A source file is about to be converted; `index` counts from 0. `total` files
    // are listed so far: all there are once `allListed`, while a listing that goes
    // on beside the conversion may find more.
    virtual void fileStarted(const BatchJob& job, size_t index, size_t total, bool allListed);
    // A failure, a skipped entry or a warning, told as the run comes to it: each
    // file's in listing order, and the listing's skips where the listing met them
    // among the files (all of them first in a dry run, which only lists).
    virtual void found(const BatchFinding& finding);
    // A long listing is under way: `folders` entered and `sources` found so far.
    // Called after every 1024 folders; on the listing's own thread where the listing
    // goes on beside the conversion.
    virtual void listing(size_t folders, size_t sources);
    // Asked before each file: true stops the run there (the user cancelled); the
    // files converted before stay complete.
    virtual bool stopRequested();

protected:
    ~BatchObserver() = default;
};
