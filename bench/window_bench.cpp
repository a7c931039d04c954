// wextil-bench-window: the window's batch run as a user meets it, from the click on
// "convert" to the result box, timed. It starts the window (under the X display
// given, Xvfb in bench/run) with the two folders filled in, clicks the button once
// the window is on the screen, and answers the result box as soon as it comes;
// the progress dialog shows as it does for a user. The folders the window remembers
// go to a settings file of its own, never to the user's.
//
//   wextil-bench-window LEVELS OUTPUT
//
// Prints the seconds from the click to the result box and the box's headline; ends
// with status 1 when a box other than the result box came (a folder missing).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "app/run/FileNames.h"
#include "app/run/ModelMemory.h"
#include "app/window/RunResultDialog.h"
#include "app/window/wextilFrame.h"

namespace {

using Clock = std::chrono::steady_clock;

int exitStatus = 1;

// Answers every modal box: the result box with OK once it comes (its time taken),
// any other box with Cancel, as a failure of the measurement.
class AnswerBoxes final : public wxModalDialogHook {
public:
    Clock::time_point resultShown;
    bool result = false;
    bool other = false;
    std::string headline;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<RunResultDialog*>(dialog)) {
            resultShown = Clock::now();
            result = true;
            headline = box->GetHeadline().utf8_string();
            return wxID_OK;
        }
        other = true;
        std::fprintf(stderr, "wextil-bench-window: a box other than the result came: %s\n",
                     dialog->GetTitle().utf8_string().c_str());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class BenchApp final : public wxApp {
public:
    bool OnInit() override
    {
        if (argc != 3) {
            std::fprintf(stderr, "usage: wextil-bench-window LEVELS OUTPUT\n");
            return false;
        }
        useUtf8FileNames();
        keepModelMemoryInHeap();
        wxInitAllImageHandlers();
        settings = wxFileName::CreateTempFileName("wextil-bench-window");
        delete wxConfigBase::Set(new wxFileConfig("wextil", wxEmptyString, settings,
                                                  wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
        hook.Register();

        frame = new wextilFrame(nullptr, wxID_ANY);
        dynamic_cast<wxDirPickerCtrl*>(frame->FindWindow(wextilFrame::ID_DIRPICKERCTRL1))
            ->SetPath(argv[1]);
        dynamic_cast<wxDirPickerCtrl*>(frame->FindWindow(wextilFrame::ID_DIRPICKERCTRL2))
            ->SetPath(argv[2]);
        frame->Show();
        SetTopWindow(frame);
        // The click comes once the window is mapped and has painted.
        clickTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { click(); });
        clickTimer.StartOnce(300);
        return true;
    }

    int OnExit() override
    {
        hook.Unregister();
        delete wxConfigBase::Set(nullptr);
        if (!settings.empty())
            wxRemoveFile(settings);
        return 0;
    }

private:
    void click()
    {
        auto* button = dynamic_cast<wxButton*>(frame->FindWindow(wextilFrame::ID_BUTTON1));
        wxCommandEvent event(wxEVT_BUTTON, wextilFrame::ID_BUTTON1);
        event.SetEventObject(button);
        const Clock::time_point clicked = Clock::now();
        // The run goes on inside the handler, up to the result box and its answer.
        button->GetEventHandler()->ProcessEvent(event);
        if (hook.result && !hook.other) {
            std::printf("%.6f s, %s\n",
                        std::chrono::duration<double>(hook.resultShown - clicked).count(),
                        hook.headline.c_str());
            exitStatus = 0;
        } else if (!hook.other) {
            std::fprintf(stderr, "wextil-bench-window: no result box came\n");
        }
        frame->Destroy();
    }

    AnswerBoxes hook;
    wxString settings;
    wextilFrame* frame = nullptr;
    wxTimer clickTimer;
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    const int ran = wxEntry(argc, argv);
    return ran != 0 ? ran : exitStatus;
}
