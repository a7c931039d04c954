#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;

// The help of the result box: the README's section "What the warnings mean" (what
// each warning means for the game and what to do about it), read from the README
// that came with the program, and a button that opens the whole README.
class HelpDialog : public wxDialog {
public:
    // `readme` is the README's path; "" when none was found.
    HelpDialog(wxWindow* parent, const wxString& readme);

    // The text shown: the section, or why there is none.
    wxString GetText() const;
    const wxString& GetReadme() const { return readme; }

private:
    wxString readme;
    wxTextCtrl* text = nullptr;
};
