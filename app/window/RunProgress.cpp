#include "RunProgress.h"

#include <climits>

#include <wx/intl.h>

#include "app/run/BatchRun.h"
#include "app/run/FileNames.h"

namespace {

// A long path would widen the dialog past the screen: its end names the file.
wxString shortened(const wxString& path)
{
    const size_t kept = 70;
    if (path.length() <= kept)
        return path;
    return wxString::FromUTF8("\xE2\x80\xA6") + path.Right(kept - 1);
}

} // namespace

RunProgress::RunProgress(wxWindow* parentWindow, long delayMilliseconds)
    : parent(parentWindow), delay(delayMilliseconds)
{
}

RunProgress::~RunProgress() = default;

void RunProgress::fileStarted(const BatchJob& job, size_t fileIndex, size_t listed,
                              bool listingEnded)
{
    if (cancelRequested)
        return;
    source = job.sourcePath;
    index = fileIndex;
    total = listed;
    allListed = listingEnded;
    update();
}

void RunProgress::update()
{
    const long now = watch.Time();
    if (dialog ? now - lastUpdate < updateInterval : now < delay)
        return;
    lastUpdate = now;
    const int range = total > INT_MAX ? INT_MAX : static_cast<int>(total);
    done = index > static_cast<size_t>(range) ? range : static_cast<int>(index);
    const wxString count =
        allListed ? wxString::Format(_("Converting file %zu of %zu:"), index + 1, total)
                  : wxString::Format(_("Converting file %zu of %zu listed so far:"), index + 1,
                                     total);
    const wxString message = count + "\n" + shortened(shownText(displayPath(source)));
    if (!dialog) {
        dialog = std::make_unique<wxGenericProgressDialog>(
            _("Vantrel col converter"), message, range, parent,
            wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME | wxPD_SMOOTH);
        // The dialog disables the main window while it is up; the window keeps its
        // controls disabled itself instead, so that its close box is still heard
        // (as Cancel, then close).
        if (parent)
            parent->Enable();
    } else if (range > dialog->GetRange()) {
        // The listing goes on beside the run: the files listed so far are the range.
        dialog->SetRange(range);
    }
    if (!dialog->Update(done, message))
        cancelRequested = true;
}

bool RunProgress::cancelled()
{
    // Asked between two files: a Cancel pressed while the last one was written is
    // heard now, before the next one begins, or at the next update when none is due.
    if (dialog && !cancelRequested) {
        if (dialog->WasCancelled())
            cancelRequested = true;
        else if (total > 0)
            update();
    }
    return cancelRequested;
}
