#pragma once

#include <cstddef>

#include <wx/string.h>

struct BatchJob;

// What a batch run tells its front end while it works. The window and the
// command-line program each implement it; every method has a do-nothing default.
class BatchObserver {
public:
    // A source file is about to be converted; `index` counts from 0.
    virtual void fileStarted(const BatchJob& job, size_t index, size_t total);
    // Something the user should know that did not stop the run: a file that was
    // skipped, data stored with loss, an output replaced by a later source.
    virtual void notice(const wxString& path, const wxString& text);
    // A check of an output just written found something the game will do badly
    // with it (a name it cuts or repeats, bounds, faces, an entry without
    // collision). The output is complete all the same. Shown as a notice by default.
    virtual void checkNotice(const wxString& path, const wxString& text);
    // The listing left an entry out. `lost` when work the user asked for could not be
    // done (a folder or file that cannot be opened or examined): such a run has
    // failed even when every listed file converted. Shown as a notice by default.
    virtual void skipped(const wxString& path, const wxString& text, bool lost);
    // A long listing is under way: `folders` entered and `sources` found so far.
    // Called after every 1024 folders.
    virtual void listing(size_t folders, size_t sources);
    // A source file failed; its output was not written (an earlier file of that
    // name is left as it was).
    virtual void fileFailed(const wxString& path, const wxString& text);
    // Asked before each file: true stops the run there (the user cancelled); the
    // files converted before stay complete.
    virtual bool stopRequested();

protected:
    ~BatchObserver() = default;
};
