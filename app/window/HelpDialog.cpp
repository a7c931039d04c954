/*
 * Shows one section of the README as read-only text in a resizable dialog, with a button that
 * opens the whole file. The constructor does nearly all the work: it picks the text, sizes the
 * text box by the screen and fits the window around it. GetText later reads back what the box
 * shows.
 */
#include "HelpDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "Readme.h"

HelpDialog::HelpDialog(wxWindow* parent, const wxString& readmePath)
    : wxDialog(parent, wxID_ANY, _("What the warnings mean"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      readme(readmePath)
{
    wxString shown;
    // Without a path the missing README is reported, and an empty section is reported with the
    // path, so the box always has something to read.
    if (readme.empty())
        shown = _("The README that comes with wextil was not found beside the program.");
    else if ((shown = readmeSection(readReadme(readme), "What the warnings mean")).empty())
        shown = wxString::Format(_("%s holds no section \"What the warnings mean\"."), readme);

    auto* top = new wxBoxSizer(wxVERTICAL);
    text = new wxTextCtrl(this, wxID_ANY, shown, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP);
    // Without a parent, or with one on no display, the first display is measured.
    const int display = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    const wxRect screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    text->SetMinSize(wxSize(std::min(screen.width * 3 / 4, GetCharWidth() * 100),
                            std::min(screen.height * 2 / 3, GetCharHeight() * 30)));
    top->Add(text, 1, wxALL | wxEXPAND, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    if (!readme.empty()) {
        auto* open = new wxButton(this, wxID_OPEN, _("Open the README"));
        open->SetToolTip(readme);
        buttons->Add(open, 0, wxRIGHT, 10);
        open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { wxLaunchDefaultApplication(readme); });
    }
    auto* close = new wxButton(this, wxID_OK, _("Close"));
    close->SetDefault();
    buttons->Add(close);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
    CentreOnParent();
    close->SetFocus();
}

wxString HelpDialog::GetText() const
{
    return text->GetValue();
}
