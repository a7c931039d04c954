#pragma once

#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

#include "RunReport.h"

class ModelDrawing;
struct DrawingRequest;
class wxChoice;
class wxDataViewCtrl;
class wxStaticText;
class wxTextCtrl;

// The box at the end of every batch run: a headline saying what happened, the
// counts, and, when there were failures, skips or warnings, every one of them as a
// row of a table (kind, output, source, what happened, first model), failures first
// and then by output and source, which screen readers read row by row and the user
// sorts by any column. A choice above the table shows all rows or one kind of them;
// below it stand the chosen row's whole sentence and what to do about it. "Help"
// shows what the warnings mean; "Save report…" writes the rows shown, in the order
// shown, as a plain-text file. The box never grows taller or wider than the screen.
class RunResultDialog : public wxDialog {
public:
    // `report` outlives the box.
    RunResultDialog(wxWindow* parent, const RunReport& report);

    wxString GetHeadline() const { return headline; }
    wxString GetCounts() const { return counts; }
    wxString GetTopicCounts() const { return topicCounts; }
    // The rows shown as text, in the order shown: the table as "Save report…" writes
    // it after the counts.
    wxString GetDetails() const;
    bool IsError() const { return error; }
    // The table of findings, its model a list of the rows shown in the order shown;
    // null when the run had none.
    wxDataViewCtrl* GetTable() const { return table; }
    // The choice of rows above the table, and its choices in order; null when the
    // run had no findings.
    wxChoice* GetRowChoice() const { return rowChoice; }
    const std::vector<RowFilter>& GetRowFilters() const { return filters; }
    // Shows the rows of the choice at `index`, as choosing it does.
    void ShowRows(int index);
    // The row chosen in the table; null when none is.
    const ReportRow* GetChosenRow() const;
    // The whole sentence of the row chosen in the table, shown below it, and what to
    // do about it, below that.
    wxString GetChosenSentence() const;
    wxString GetRemedy() const;
    // The drawing of the chosen row's model, below its sentence; null when the run
    // had no findings.
    ModelDrawing* GetDrawing() const { return drawing; }
    // The rows shown, in the order the table shows them (by the column it is sorted
    // by, if any).
    std::vector<const ReportRow*> ShownRows() const;

    // The report as the file "Save report…" writes: headline, counts, rows shown.
    wxString ReportText() const;
    // Writes ReportText() as UTF-8 to `path` and says below the table where it went;
    // false (after a box saying so) when it cannot.
    bool SaveReport(const wxString& path);
    // What the box says of the last report saved; "" before any.
    wxString GetSavedNote() const;

private:
    class ShownRowsModel;
    // Chooses `row` in the table where it is shown; none where it is not.
    void choose(const ReportRow* row);
    void OnRowChosen();
    // What the drawing shows for `row`.
    DrawingRequest drawingRequest(const ReportRow& row) const;
    void OnSaveReport(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    const RunReport& report;
    wxString headline;
    wxString counts;
    wxString topicCounts;
    wxString outputFolder;
    bool error;
    std::vector<RowFilter> filters;
    int filter = 0;
    wxChoice* rowChoice = nullptr;
    wxDataViewCtrl* table = nullptr;
    ShownRowsModel* rowsModel = nullptr; // the table's
    wxTextCtrl* sentence = nullptr;
    wxStaticText* remedy = nullptr;
    wxStaticText* savedNote = nullptr;
    ModelDrawing* drawing = nullptr;
};
