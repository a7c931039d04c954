#include "wextilFrame.h"

#include <vector>

#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/string.h>

#include "app/run/BatchRun.h"
#include "app/run/ErrorText.h"
#include "app/run/FileNames.h"

#ifndef __WXMSW__
// Elsewhere the icon "aaaa" is compiled into the program; on Windows it is the
// resource of that name in wextil.rc.
#include "aaaa.xpm"
#endif

const wxWindowID wextilFrame::ID_STATICTEXT1 = wxWindow::NewControlId();
const wxWindowID wextilFrame::ID_STATICTEXT2 = wxWindow::NewControlId();
const wxWindowID wextilFrame::ID_DIRPICKERCTRL1 = wxWindow::NewControlId();
const wxWindowID wextilFrame::ID_DIRPICKERCTRL2 = wxWindow::NewControlId();
const wxWindowID wextilFrame::ID_BUTTON1 = wxWindow::NewControlId();
const wxWindowID wextilFrame::ID_PANEL1 = wxWindow::NewControlId();

// The only binding, that of the button, is made at run time in the constructor.
wxBEGIN_EVENT_TABLE(wextilFrame, wxFrame)
wxEND_EVENT_TABLE()

namespace {

// A box shown once a batch run is over: a short headline with the details below.
struct Outcome {
    wxString headline;
    wxString details;
    long icon = wxICON_INFORMATION;
};

void showOutcome(wxWindow* parent, const Outcome& outcome)
{
    wxMessageDialog box(parent, outcome.headline, _("Message"), wxOK | outcome.icon);
    if (!outcome.details.empty())
        box.SetExtendedMessage(outcome.details);
    box.ShowModal();
}

// What the batch run reported during one click: the file it worked on, the first
// failure and every notice.
class RunReport final : public BatchObserver {
public:
    void fileStarted(const BatchJob& job, size_t, size_t) override { current = job.source; }

    void notice(const wxString& path, const wxString& text) override
    {
        notices.push_back(path.empty() ? text : path + ": " + text);
    }

    // A folder or file that could not be examined is work not done: the run failed.
    void skipped(const wxString& path, const wxString& text, bool lost) override
    {
        notice(path, text);
        lostWork = lostWork || lost;
    }

    void fileFailed(const wxString& path, const wxString& text) override
    {
        if (failed)
            return;
        failed = true;
        failedPath = path;
        failure = text;
    }

    // An error that escaped the run itself is charged to the file it was working on.
    void escaped(const wxString& text) { fileFailed(current, text); }

    // Once the run is over: the failure if there was one, else the notices if there
    // were any; a clean run has nothing to show.
    bool outcome(Outcome& box) const
    {
        if (failed) {
            box.headline = _("A file could not be converted; the run stopped there.");
            box.details = failedPath.empty() ? failure : failedPath + "\n" + failure;
            box.icon = wxICON_ERROR;
            if (!notices.empty())
                box.details += "\n\n" + noticeList();
            return true;
        }
        if (lostWork) {
            box.headline = _("Some folders or files could not be examined; what they hold "
                             "was not converted.");
            box.details = noticeList();
            box.icon = wxICON_ERROR;
            return true;
        }
        if (!notices.empty()) {
            box.headline = _("The conversion finished with notices.");
            box.details = noticeList();
            box.icon = wxICON_WARNING;
            return true;
        }
        return false;
    }

private:
    // A box stays readable: the first notices in full, then how many more there were.
    wxString noticeList() const
    {
        const size_t shown = 20;
        wxString list;
        for (size_t i = 0; i < notices.size() && i < shown; ++i) {
            if (i)
                list += "\n";
            list += notices[i];
        }
        if (notices.size() > shown)
            list += "\n" + wxString::Format(_("... and %lu more"),
                                            static_cast<unsigned long>(notices.size() - shown));
        return list;
    }

    wxString current;
    bool failed = false;
    bool lostWork = false;
    wxString failedPath;
    wxString failure;
    std::vector<wxString> notices;
};

// Keeps the button disabled while the files are converted, and enables it again
// however the conversion ends.
class ButtonDisabled {
public:
    explicit ButtonDisabled(wxButton* disabledButton) : button(disabledButton)
    {
        button->Disable();
    }
    ~ButtonDisabled() { button->Enable(); }
    ButtonDisabled(const ButtonDisabled&) = delete;
    ButtonDisabled& operator=(const ButtonDisabled&) = delete;

private:
    wxButton* button;
};

} // namespace

wextilFrame::wextilFrame(wxWindow* parent, wxWindowID id)
{
    Create(parent, id, _("Vantrel col converter"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxCLOSE_BOX | wxMINIMIZE_BOX, "id");
    gridSizer = new wxGridBagSizer(0, 0);

    levelsLabel = new wxStaticText(this, ID_STATICTEXT1, _("Levels folder:"), wxDefaultPosition,
                                   wxDefaultSize, 0, "ID_STATICTEXT1");
    gridSizer->Add(levelsLabel, wxGBPosition(0, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);
    outputLabel = new wxStaticText(this, ID_STATICTEXT2, _("Outpu folder:"), wxDefaultPosition,
                                   wxDefaultSize, 0, "ID_STATICTEXT2");
    gridSizer->Add(outputLabel, wxGBPosition(1, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);

    levelsPicker = new wxDirPickerCtrl(this, ID_DIRPICKERCTRL1, wxEmptyString,
                                       _("Select a directory with Vantrel levels"),
                                       wxDefaultPosition, wxDefaultSize,
                                       wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST,
                                       wxDefaultValidator, "ID_DIRPICKERCTRL1");
    gridSizer->Add(levelsPicker, wxGBPosition(0, 1), wxDefaultSpan,
                   wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5);
    outputPicker = new wxDirPickerCtrl(this, ID_DIRPICKERCTRL2, wxEmptyString,
                                       _("Select a directory for output"), wxDefaultPosition,
                                       wxDefaultSize, wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST,
                                       wxDefaultValidator, "ID_DIRPICKERCTRL2");
    gridSizer->Add(outputPicker, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND, 5);

    buttonPanel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                              "ID_PANEL1");
    buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    convertButton = new wxButton(buttonPanel, ID_BUTTON1, _("convert"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    buttonSizer->Add(convertButton, 1, wxALL | wxALIGN_CENTER, 5);
    buttonPanel->SetSizer(buttonSizer);
    buttonSizer->Fit(buttonPanel);
    buttonSizer->SetSizeHints(buttonPanel);
    gridSizer->Add(buttonPanel, wxGBPosition(2, 0), wxGBSpan(2, 2), wxEXPAND, 5);

    SetSizer(gridSizer);
    gridSizer->Fit(this);
    gridSizer->SetSizeHints(this);

    Bind(wxEVT_BUTTON, &wextilFrame::OnConvertClick, this, ID_BUTTON1);

    SetIcon(wxICON(aaaa));
}

wextilFrame::~wextilFrame() = default;

void wextilFrame::OnConvertClick(wxCommandEvent&)
{
    const wxString levels = expandHome(levelsPicker->GetPath());
    const wxString output = expandHome(outputPicker->GetPath());
    if (levels.empty() || output.empty()) {
        wxMessageBox("path missing", _("Message"));
        return;
    }

    // Nothing may escape to the toolkit: an exception leaving an event handler ends
    // the program on GTK.
    try {
        RunReport report;
        try {
            BatchRun run(levels, output, report);
            const std::vector<BatchJob> jobs = run.list();
            if (!run.levelsListed()) {
                showOutcome(this, {_("The levels folder cannot be read."), levels, wxICON_ERROR});
                return;
            }
            if (!jobs.empty()) {
                ButtonDisabled busy(convertButton);
                run.convert(jobs);
            }
        } catch (...) {
            report.escaped(describeCurrentException());
        }

        Outcome box;
        if (report.outcome(box))
            showOutcome(this, box);
    } catch (...) {
        // Showing the box failed (out of memory); the button is enabled already.
        convertButton->Enable();
    }
}
