#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class RunReport;
class wxTextCtrl;

// The box at the end of every batch run: a headline saying what happened, the
// counts, and, when there were failures, skips or notices, every one of them in a
// read-only text that scrolls, can be copied, and can be saved as a plain-text file
// ("Save report…"). The box never grows taller or wider than the screen.
class RunResultDialog : public wxDialog {
public:
    RunResultDialog(wxWindow* parent, const RunReport& report);

    wxString GetHeadline() const { return headline; }
    wxString GetCounts() const { return counts; }
    wxString GetDetails() const { return details; }
    bool IsError() const { return error; }

    // The report as the file "Save report…" writes: headline, counts, details.
    wxString ReportText() const;
    // Writes ReportText() as UTF-8 to `path`; false when it cannot.
    bool SaveReport(const wxString& path) const;

private:
    void OnSaveReport(wxCommandEvent& event);

    wxString headline;
    wxString counts;
    wxString details;
    bool error;
};
