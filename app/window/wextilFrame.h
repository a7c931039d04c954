#pragma once

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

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

private:
    // The batch run: converts every "*.col" below the levels folder into the output
    // folder and tells the user about failures and losses in one box at the end.
    void OnConvertClick(wxCommandEvent& event);

    // Children owned by the window tree or the sizer tree, never deleted here.
    wxDirPickerCtrl* levelsPicker;
    wxStaticText* outputLabel;
    wxGridBagSizer* gridSizer;
    wxButton* convertButton;
    wxPanel* buttonPanel;
    wxStaticText* levelsLabel;
    wxDirPickerCtrl* outputPicker;
    wxBoxSizer* buttonSizer;

    wxDECLARE_EVENT_TABLE();
};
