#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <wx/progdlg.h>
#include <wx/stopwatch.h>

#include "app/run/BatchObserver.h"

// The progress dialog of a batch run in the window: the file being converted, files
// done of files listed and a Cancel button. It appears only once the run has taken
// longer than `delay` milliseconds, so that a small run does not flash a dialog.
// The dialog is updated at most once every `updateInterval` milliseconds, not once a
// file: an update repaints it, which costs more than converting a small file. Each
// update lets the toolkit repaint the windows and hear the Cancel button and a close
// request of the main window; between two, the question whether to stop reads only
// what the last one heard. The run itself stays on the GUI thread.
class RunProgress final : public BatchObserver {
public:
    RunProgress(wxWindow* parent, long delay);
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    void fileStarted(const BatchJob& job, size_t index, size_t total, bool allListed) override;
    bool stopRequested() override { return cancelled(); }
    // True once the user pressed Cancel (or cancel() was called); the run then stops
    // before its next file.
    bool cancelled();
    void cancel() { cancelRequested = true; }
    // The run is over: the dialog goes before the result box comes.
    void close() { dialog.reset(); }
    bool shown() const { return dialog != nullptr; }

    static constexpr long updateInterval = 50;

private:
    // Shows the file started last, once the delay has passed and at most once an
    // interval; the toolkit is heard then.
    void update();

    wxWindow* parent;
    long delay;
    wxStopWatch watch;
    long lastUpdate = 0; // when the dialog was updated last, on `watch`
    // The toolkit's own dialog everywhere: Windows' native one (a task dialog) shows
    // a "details" button that Wine clips, and the window is the same on every system.
    std::unique_ptr<wxGenericProgressDialog> dialog;
    // The file started last, as the next update shows it.
    std::string source;
    size_t index = 0;
    size_t total = 0;
    bool allListed = false;
    int done = 0; // files done, as the dialog shows them
    bool cancelRequested = false;
};
