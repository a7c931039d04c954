#pragma once

// Modal boxes in the GUI tests: every box is answered by the test instead of
// waiting for a user, and a box nobody expected fails the test that showed it.

#include <wx/msgdlg.h>

#include "app/window/RunResultDialog.h"
#include <wx/string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class StrictDialogHook;
class wxDataViewCtrl;
class wxVariant;
#define wxTEST_DIALOG_HOOK_CLASS StrictDialogHook
#include <wx/testing.h>

// wxTEST_DIALOG with failures reported to GoogleTest. A box that was not expected
// is answered with Cancel rather than shown, so that it cannot block the run.
class StrictDialogHook : public wxTestingModalHook {
public:
    StrictDialogHook(const char* file = nullptr, int line = 0, const char* func = nullptr)
        : wxTestingModalHook(file, line, func), where(file), lineNumber(line)
    {
    }

protected:
    int Enter(wxDialog* dialog) override;
    void ReportFailure(const wxString& message) override;

private:
    const char* where;
    int lineNumber;
};

// What a message box showed.
struct ShownBox {
    int count = 0;
    wxString caption;
    wxString message;
    wxString details; // the extended message below the headline
    long style = 0;
};

// A message box answered with `answer` (wxOK, wxYES, wxNO); what it showed is
// recorded in `seen`, and `whileShown` runs while it is up (to look at the window at
// that moment).
class ExpectBox : public wxExpectModal<wxMessageDialog> {
public:
    explicit ExpectBox(ShownBox& seen, std::function<void()> whileShown = {}, int answer = wxOK)
        : wxExpectModal<wxMessageDialog>(answer), record(&seen), during(std::move(whileShown))
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    ShownBox* record;
    std::function<void()> during;
};

// What the result box of a run showed.
struct ShownResult {
    int count = 0;
    wxString headline;
    wxString counts;
    wxString topicCounts;
    wxString details;
    bool error = false;
    // The table: its column titles, and each row as "kind | output | source | text |
    // model", in the order the table holds them; whether every kind cell has an
    // icon and every column sorts.
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    bool iconsShown = true;
    bool columnsSort = true;
    wxString chosenSentence; // below the table, of the row chosen
    wxSize size;         // the box's size as it would be shown
    wxRect screen;       // the client area of the screen
};

// The result box at the end of a run, answered with OK; `whileShown` runs with the
// box while it is up (to press its buttons).
class ExpectResult : public wxExpectModalBase<RunResultDialog, ExpectResult> {
public:
    explicit ExpectResult(ShownResult& seen,
                          std::function<void(RunResultDialog*)> whileShown = {})
        : record(&seen), during(std::move(whileShown))
    {
    }

protected:
    int OnInvoked(RunResultDialog* dialog) const override;

private:
    ShownResult* record;
    std::function<void(RunResultDialog*)> during;
};

// Registered for the whole test run, consulted after every other hook: a modal
// dialog that no test expected fails the current test and is cancelled.
class UnexpectedDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override;
};

wxString describeDialog(wxDialog* dialog);

// The result box's table as it shows its rows: how many, and a cell of one, by its
// place on the screen.
unsigned tableRowCount(wxDataViewCtrl* table);
wxVariant tableValue(wxDataViewCtrl* table, unsigned row, unsigned column);
wxString tableText(wxDataViewCtrl* table, unsigned row, unsigned column);
