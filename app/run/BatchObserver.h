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
    // A source file failed; its output was not written (an earlier file of that
    // name is left as it was).
    virtual void fileFailed(const wxString& path, const wxString& text);

protected:
    ~BatchObserver() = default;
};
