#include "wextilFrame.h"

#include <initializer_list>
#include <vector>

#include <wx/accel.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "FieldLabel.h"
#include "RunProgress.h"
#include "RunReport.h"
#include "RunResultDialog.h"
#include "app/run/BatchRun.h"
#include "app/run/ErrorText.h"
#include "app/run/FileNames.h"
#include "app/run/NamesFile.h"
#include "collision/ModelRenames.h"
#include "serial/RsString.h"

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
const wxWindowID wextilFrame::ID_CHECKBOX1 = wxWindow::NewControlId();
const wxWindowID wextilFrame::ID_STATICTEXT3 = wxWindow::NewControlId();
const wxWindowID wextilFrame::ID_FILEPICKERCTRL1 = wxWindow::NewControlId();
const wxWindowID wextilFrame::ID_CHECKBOX2 = wxWindow::NewControlId();

// The only binding, that of the button, is made at run time in the constructor.
wxBEGIN_EVENT_TABLE(wextilFrame, wxFrame)
wxEND_EVENT_TABLE()

namespace {

// Keeps the pickers, the check box and the button disabled while the files are
// converted, enables them again however the conversion ends, and gives the button
// the focus back.
class ControlsDisabled {
public:
    explicit ControlsDisabled(std::initializer_list<wxWindow*> disabledControls)
        : controls(disabledControls)
    {
        for (wxWindow* control : controls)
            control->Disable();
    }
    ~ControlsDisabled()
    {
        for (wxWindow* control : controls)
            control->Enable();
        controls.back()->SetFocus();
    }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    std::vector<wxWindow*> controls;
};

// Says that a run is under way for as long as it lasts.
class Running {
public:
    Running(RunProgress*& runningSlot, RunProgress& progress) : slot(runningSlot)
    {
        slot = &progress;
    }
    ~Running() { slot = nullptr; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    RunProgress*& slot;
};

// A path field wide enough to show a path: about 50 characters at the field's font.
void widenField(wxPickerBase* picker)
{
    wxTextCtrl* text = picker->GetTextCtrl();
    text->SetMinSize(text->GetSizeFromTextSize(text->GetTextExtent(wxString('x', 50)).x));
    picker->InvalidateBestSize();
    picker->SetMinSize(wxDefaultSize);
    picker->SetMinSize(picker->GetBestSize());
}

// The folders chosen at the last run, shown again at start while they still exist.
const char levelsKey[] = "/Folders/Levels";
const char outputKey[] = "/Folders/Output";
// Whether the check box "Fit bounds to the geometry" was ticked at the last run.
const char fitBoundsKey[] = "/Options/FitBounds";
// Whether the check box "Put all files of a folder into one output" was ticked.
const char mergeKey[] = "/Options/MergeOutputs";
// The names file of the last run; empty when the field was left empty.
const char namesKey[] = "/Options/NamesFile";

// A folder is kept as the user typed it ("~/gta-col" stays so), and shown again
// while the folder it leads to exists.
void restoreFolder(wxDirPickerCtrl* picker, const char* key)
{
    wxString path;
    if (wxConfigBase::Get()->Read(key, &path) && !path.empty() && wxDirExists(expandHome(path)))
        picker->SetPath(path);
}

// Browse opens on the field's folder, or on the home folder while the field names
// none that exists (instead of an empty list of recent files).
void browseFromHome(wxFileDirPickerCtrlBase* picker)
{
    picker->SetInitialDirectory(wxGetHomeDir());
}

// A folder as the boxes name it: whole, from the root, so that a relative path
// typed into a field says where it leads.
wxString absoluteFolder(const wxString& path)
{
    wxFileName folder = wxFileName::DirName(path);
    folder.MakeAbsolute();
    return folder.GetPath();
}

// A box with a short headline and the details (a folder, what is missing) below;
// the details' control characters shown as '?', as everywhere names are shown.
int showBox(wxWindow* parent, const wxString& headline, const wxString& details,
            long style = wxOK | wxICON_ERROR)
{
    wxMessageDialog box(parent, headline, _("Message"), style);
    box.SetExtendedMessage(shownText(details));
    return box.ShowModal();
}

// Menu ids of the keys that move to the path fields (Alt+L, Alt+O, Alt+N).
const wxWindowID ID_FOCUS_LEVELS = wxWindow::NewControlId();
const wxWindowID ID_FOCUS_OUTPUT = wxWindow::NewControlId();
const wxWindowID ID_FOCUS_NAMES = wxWindow::NewControlId();

} // namespace

wextilFrame::wextilFrame(wxWindow* parent, wxWindowID id)
{
    Create(parent, id, _("Vantrel col converter"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxCLOSE_BOX | wxMINIMIZE_BOX, "id");
    // Every control lies on one panel: the frame's own background is the system's
    // workspace colour on Windows, a panel's is that of dialogs everywhere.
    windowPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    gridSizer = new wxGridBagSizer(0, 0);

    // Each label is made just before its field: the order in which keyboard users
    // and screen readers meet them.
    levelsLabel = new wxStaticText(windowPanel, ID_STATICTEXT1, _("&Levels folder:"),
                                   wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1");
    gridSizer->Add(levelsLabel, wxGBPosition(0, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);
    levelsPicker = new wxDirPickerCtrl(windowPanel, ID_DIRPICKERCTRL1, wxEmptyString,
                                       _("Select a directory with Vantrel levels"),
                                       wxDefaultPosition, wxDefaultSize,
                                       wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST,
                                       wxDefaultValidator, "ID_DIRPICKERCTRL1");
    gridSizer->Add(levelsPicker, wxGBPosition(0, 1), wxDefaultSpan,
                   wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5);
    outputLabel = new wxStaticText(windowPanel, ID_STATICTEXT2, _("&Output folder:"),
                                   wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2");
    gridSizer->Add(outputLabel, wxGBPosition(1, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);
    outputPicker = new wxDirPickerCtrl(windowPanel, ID_DIRPICKERCTRL2, wxEmptyString,
                                       _("Select a directory for output"), wxDefaultPosition,
                                       wxDefaultSize, wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST,
                                       wxDefaultValidator, "ID_DIRPICKERCTRL2");
    gridSizer->Add(outputPicker, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND, 5);
    namesLabel = new wxStaticText(windowPanel, ID_STATICTEXT3, _("&Names file:"), wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_STATICTEXT3");
    gridSizer->Add(namesLabel, wxGBPosition(2, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);
    namesPicker = new wxFilePickerCtrl(
        windowPanel, ID_FILEPICKERCTRL1, wxEmptyString, _("Select a names file"),
        _("Names files (*.txt)|*.txt|All files|*"), wxDefaultPosition, wxDefaultSize,
        wxFLP_USE_TEXTCTRL | wxFLP_OPEN | wxFLP_FILE_MUST_EXIST, wxDefaultValidator,
        "ID_FILEPICKERCTRL1");
    namesPicker->GetTextCtrl()->SetToolTip(
        _("Optional: a text file of lines OLD<Tab>NEW[<Tab>MATERIAL] that write the models "
          "named OLD as NEW, with the surface MATERIAL on their faces"));
    gridSizer->Add(namesPicker, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND, 5);
    widenField(levelsPicker);
    widenField(outputPicker);
    widenField(namesPicker);
    restoreFolder(levelsPicker, levelsKey);
    restoreFolder(outputPicker, outputKey);

    wxString namesPath;
    if (wxConfigBase::Get()->Read(namesKey, &namesPath) && wxFileExists(namesPath))
        namesPicker->SetPath(namesPath);

    fitBoundsBox = new wxCheckBox(windowPanel, ID_CHECKBOX1, _("Fit bounds to the geometry"),
                                  wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                  "ID_CHECKBOX1");
    fitBoundsBox->SetToolTip(_("Grow each model's bounding box and sphere until they hold "
                               "its vertices, spheres and boxes"));
    fitBoundsBox->SetValue(wxConfigBase::Get()->ReadBool(fitBoundsKey, false));
    gridSizer->Add(fitBoundsBox, wxGBPosition(3, 1), wxDefaultSpan,
                   wxALL | wxALIGN_CENTER_VERTICAL, 5);
    mergeBox = new wxCheckBox(windowPanel, ID_CHECKBOX2, _("Put all files of a folder into one "
                                                           "output"),
                              wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "ID_CHECKBOX2");
    mergeBox->SetToolTip(_("Write every source of one output name into that output, entry after "
                           "entry, instead of the file listed last replacing the others"));
    mergeBox->SetValue(wxConfigBase::Get()->ReadBool(mergeKey, false));
    gridSizer->Add(mergeBox, wxGBPosition(4, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER_VERTICAL,
                   5);

    buttonPanel = new wxPanel(windowPanel, ID_PANEL1, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, "ID_PANEL1");
    buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    convertButton = new wxButton(buttonPanel, ID_BUTTON1, _("convert"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    buttonSizer->Add(convertButton, 1, wxALL | wxALIGN_CENTER, 5);
    buttonPanel->SetSizer(buttonSizer);
    buttonSizer->Fit(buttonPanel);
    buttonSizer->SetSizeHints(buttonPanel);
    gridSizer->Add(buttonPanel, wxGBPosition(5, 0), wxGBSpan(1, 2), wxEXPAND, 5);

    windowPanel->SetSizer(gridSizer);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(windowPanel, 1, wxEXPAND);
    SetSizer(frameSizer);
    frameSizer->Fit(this);
    frameSizer->SetSizeHints(this);

    Bind(wxEVT_BUTTON, &wextilFrame::OnConvertClick, this, ID_BUTTON1);

    // What a user of a desktop tool expects around it: the labels name their fields
    // for screen readers, Alt+L and Alt+O (the labels' underlined letters) move to
    // them wherever the focus is, Enter in a field starts the run, the browse
    // buttons say what they choose, a close request during a run is heard.
    labelField(levelsLabel, levelsPicker->GetTextCtrl());
    labelField(outputLabel, outputPicker->GetTextCtrl());
    labelField(namesLabel, namesPicker->GetTextCtrl());
    for (wxFileDirPickerCtrlBase* picker : {static_cast<wxFileDirPickerCtrlBase*>(levelsPicker),
                                            static_cast<wxFileDirPickerCtrlBase*>(outputPicker),
                                            static_cast<wxFileDirPickerCtrlBase*>(namesPicker)})
        browseFromHome(picker);
    levelsPicker->GetPickerCtrl()->SetToolTip(_("Choose the levels folder"));
    outputPicker->GetPickerCtrl()->SetToolTip(_("Choose the output folder"));
    namesPicker->GetPickerCtrl()->SetToolTip(_("Choose the names file"));
    wxAcceleratorEntry keys[] = {
        wxAcceleratorEntry(wxACCEL_ALT, 'L', ID_FOCUS_LEVELS),
        wxAcceleratorEntry(wxACCEL_ALT, 'O', ID_FOCUS_OUTPUT),
        wxAcceleratorEntry(wxACCEL_ALT, 'N', ID_FOCUS_NAMES),
    };
    SetAcceleratorTable(wxAcceleratorTable(3, keys));
    Bind(wxEVT_MENU, &wextilFrame::OnFocusField, this, ID_FOCUS_LEVELS);
    Bind(wxEVT_MENU, &wextilFrame::OnFocusField, this, ID_FOCUS_OUTPUT);
    Bind(wxEVT_MENU, &wextilFrame::OnFocusField, this, ID_FOCUS_NAMES);
    Bind(wxEVT_CHAR_HOOK, &wextilFrame::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &wextilFrame::OnClose, this);

    SetIcon(wxICON(aaaa));
}

wextilFrame::~wextilFrame() = default;

void wextilFrame::OnConvertClick(wxCommandEvent&)
{
    const wxString levels = expandHome(levelsPicker->GetPath());
    const wxString output = expandHome(outputPicker->GetPath());
    // Nothing may escape to the toolkit: an exception leaving an event handler ends
    // the program on GTK.
    try {
        std::shared_ptr<const ModelRenames> renames;
        if (foldersReady(levels, output) && namesReady(renames))
            convert(levels, output, renames);
    } catch (...) {
        // Showing a box failed (out of memory); the controls are enabled already.
    }
    if (closeAfterRun) {
        Close(true);
        return;
    }
    convertButton->SetFocus();
}

bool wextilFrame::foldersReady(const wxString& levels, const wxString& output)
{
    if (levels.empty() || output.empty()) {
        showBox(this, "path missing",
                levels.empty() && output.empty()
                    ? _("Neither the levels folder nor the output folder is chosen.")
                : levels.empty() ? _("The levels folder is not chosen.")
                                 : _("The output folder is not chosen."));
        (levels.empty() ? levelsPicker : outputPicker)->GetTextCtrl()->SetFocus();
        return false;
    }
    if (!wxDirExists(levels)) {
        showBox(this, _("The levels folder does not exist."), absoluteFolder(levels));
        return false;
    }
    if (wxDirExists(output))
        return true;
    if (showBox(this, _("The output folder does not exist. Create it?"), absoluteFolder(output),
                wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return false;
    if (!wxFileName::Mkdir(output, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
        showBox(this, _("The output folder cannot be created."), absoluteFolder(output));
        return false;
    }
    return true;
}

bool wextilFrame::namesReady(std::shared_ptr<const ModelRenames>& renames)
{
    const wxString path = expandHome(namesPicker->GetPath());
    if (path.empty())
        return true;
    try {
        renames = readNamesFile(narrowPath(path));
        return true;
    } catch (const RsString& error) {
        showBox(this, _("The names file cannot be used; nothing was converted."),
                messageText(error.c_str()));
        namesPicker->GetTextCtrl()->SetFocus();
        return false;
    }
}

void wextilFrame::convert(const wxString& levels, const wxString& output,
                          const std::shared_ptr<const ModelRenames>& renames)
{
    rememberChoices();
    RunProgress progress(this, progressDelay);
    RunReport report(levels, output, progress);
    bool listed = true;
    {
        ControlsDisabled busy(
            {levelsPicker, outputPicker, namesPicker, fitBoundsBox, mergeBox, convertButton});
        Running run(running, progress);
        try {
            BatchRun batch(levels, output, report);
            ConversionOptions options; // the face light is the default
            options.fitBounds = fitBoundsBox->GetValue();
            options.renames = renames;
            batch.setConversionOptions(options);
            batch.setMergeOutputs(mergeBox->GetValue());
            const BatchSummary summary = batch.listAndConvert();
            listed = batch.levelsListed();
            if (listed)
                report.finished(batch.jobsListed(), summary);
        } catch (...) {
            report.escaped(describeCurrentException());
        }
        // A close request that came while nothing let the toolkit hear it is heard
        // now, while the run still counts as under way.
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
        progress.close();
    }
    if (closeAfterRun)
        return;
    if (!listed) {
        showBox(this, _("The levels folder cannot be read."), levels);
        return;
    }
    RunResultDialog box(this, report);
    box.ShowModal();
}

void wextilFrame::OnClose(wxCloseEvent& event)
{
    if (running && event.CanVeto()) {
        running->cancel();
        closeAfterRun = true;
        event.Veto();
        return;
    }
    rememberChoices();
    event.Skip();
}

void wextilFrame::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    wxObject* from = event.GetEventObject();
    const bool inField = from == levelsPicker->GetTextCtrl() ||
                         from == outputPicker->GetTextCtrl() || from == namesPicker->GetTextCtrl();
    if (inField && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && convertButton->IsEnabled()) {
        // The click comes once the key has been dealt with: a box it opens must not
        // receive the key's own character, which on Windows would answer a question
        // with its default button.
        CallAfter([this] {
            if (!convertButton->IsEnabled())
                return;
            wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON1);
            click.SetEventObject(convertButton);
            convertButton->GetEventHandler()->ProcessEvent(click);
        });
        return;
    }
    event.Skip();
}

void wextilFrame::OnFocusField(wxCommandEvent& event)
{
    wxPickerBase* field = namesPicker;
    if (event.GetId() == ID_FOCUS_LEVELS)
        field = levelsPicker;
    else if (event.GetId() == ID_FOCUS_OUTPUT)
        field = outputPicker;
    field->GetTextCtrl()->SetFocus();
}

void wextilFrame::rememberChoices()
{
    wxConfigBase* config = wxConfigBase::Get();
    const wxString levels = levelsPicker->GetPath();
    const wxString output = outputPicker->GetPath();
    if (!levels.empty() && wxDirExists(expandHome(levels)))
        config->Write(levelsKey, levels);
    if (!output.empty() && wxDirExists(expandHome(output)))
        config->Write(outputKey, output);
    // A field left empty is remembered as such; a file that is not there is not.
    const wxString names = namesPicker->GetPath();
    if (names.empty() || wxFileExists(names))
        config->Write(namesKey, names);
    config->Write(fitBoundsKey, fitBoundsBox->GetValue());
    config->Write(mergeKey, mergeBox->GetValue());
    config->Flush();
}
