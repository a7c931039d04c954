#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class RunReport;
class wxDataViewListCtrl;
class wxTextCtrl;

// The box at the end of every batch run: a headline saying what happened, the
// counts, and, when there were failures, skips or warnings, every one of them as a
// row of a table (kind, output, source, what happened, first model) sorted by output
// and source, which screen readers read row by row and the user sorts by any
// column. "Save report…" writes the same as a plain-text file. The box never grows
// taller or wider than the screen.
class RunResultDialog : public wxDialog {
public:
    RunResultDialog(wxWindow* parent, const RunReport& report);

    wxString GetHeadline() const { return headline; }
    wxString GetCounts() const { return counts; }
    wxString GetTopicCounts() const { return topicCounts; }
    // The rows as text: the table, as "Save report…" writes it after the counts.
    wxString GetDetails() const { return details; }
    bool IsError() const { return error; }
    // The table of findings; null when the run had none.
    wxDataViewListCtrl* GetTable() const { return table; }
    // The whole sentence of the row chosen in the table, shown below it.
    wxString GetChosenSentence() const;

    // The report as the file "Save report…" writes: headline, counts, rows.
    wxString ReportText() const;
    // Writes ReportText() as UTF-8 to `path`; false when it cannot.
    bool SaveReport(const wxString& path) const;

private:
    void OnSaveReport(wxCommandEvent& event);

    wxString headline;
    wxString counts;
    wxString topicCounts;
    wxString details;
    wxString outputFolder;
    bool error;
    wxDataViewListCtrl* table = nullptr;
    wxTextCtrl* sentence = nullptr;
};
