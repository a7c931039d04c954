#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

class ModelRenames;
class RunProgress;

// The main window: two folder pickers and the "convert" button that starts the
// batch run over the levels folder.
class wextilFrame : public wxFrame {
public:
    wextilFrame(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~wextilFrame() override;

    // Control identifiers, drawn from the toolkit's id generator at static
    // initialisation in this order.
    static const wxWindowID ID_STATICTEXT1;
    static const wxWindowID ID_STATICTEXT2;
    static const wxWindowID ID_DIRPICKERCTRL1;
    static const wxWindowID ID_DIRPICKERCTRL2;
    static const wxWindowID ID_BUTTON1;
    static const wxWindowID ID_PANEL1;
    static const wxWindowID ID_CHECKBOX1;
    static const wxWindowID ID_STATICTEXT3;
    static const wxWindowID ID_FILEPICKERCTRL1;
    static const wxWindowID ID_CHECKBOX2;

    // How long a run works before its progress dialog appears, in milliseconds.
    void SetProgressDelay(long milliseconds) { progressDelay = milliseconds; }

private:
    // The batch run: converts every "*.col" below the levels folder into the output
    // folder, with a progress dialog during a long run, and says in one box at the
    // end what happened.
    void OnConvertClick(wxCommandEvent& event);

    // The checks before a run; false when the run does not start.
    bool foldersReady(const wxString& levels, const wxString& output);
    // Reads the names file when one is chosen; false, after a box saying why, when it
    // cannot be used.
    bool namesReady(std::shared_ptr<const ModelRenames>& renames);
    void convert(const wxString& levels, const wxString& output,
                 const std::shared_ptr<const ModelRenames>& renames);
    // A close request during a run stops the run; the window closes after it.
    void OnClose(wxCloseEvent& event);
    // Enter in a path field starts the run.
    void OnCharHook(wxKeyEvent& event);
    void OnFocusField(wxCommandEvent& event);
    // The folders chosen, the names file and the check boxes, for the next start.
    void rememberChoices();

    // Children owned by the window tree or the sizer tree, never deleted here.
    wxDirPickerCtrl* levelsPicker;
    wxStaticText* outputLabel;
    wxGridBagSizer* gridSizer;
    wxButton* convertButton;
    wxPanel* buttonPanel;
    wxStaticText* levelsLabel;
    wxDirPickerCtrl* outputPicker;
    wxBoxSizer* buttonSizer;
    wxPanel* windowPanel; // the one background of every control
    wxCheckBox* fitBoundsBox; // "Fit bounds to the geometry"
    wxCheckBox* mergeBox;     // "Put all files of a folder into one output"
    wxStaticText* namesLabel;
    wxFilePickerCtrl* namesPicker; // "Names file:", none when empty

    long progressDelay = 500;
    RunProgress* running = nullptr; // the run in progress, if any
    bool closeAfterRun = false;

    wxDECLARE_EVENT_TABLE();
};
