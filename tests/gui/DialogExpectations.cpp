/*
 * Answers modal dialogs on behalf of a test and keeps what they held. Each expectation copies the
 * dialog's texts and state into a record owned by the test, then runs the test's callback, then
 * returns the answer. The expectations hold bare pointers to those records, so a record must
 * outlive its expectation. Dialogs without an expectation become test failures instead, described
 * by their type and text.
 */
#include "DialogExpectations.h"

#include <gtest/gtest.h>

#include <wx/dataview.h>
#include <wx/display.h>

wxString describeDialog(wxDialog* dialog)
{
    if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog))
        return "message box \"" + box->GetMessage() + "\" / \"" + box->GetExtendedMessage() +
               "\"";
    if (RunResultDialog* result = dynamic_cast<RunResultDialog*>(dialog))
        return "result box \"" + result->GetHeadline() + "\" / \"" + result->GetDetails() + "\"";
    return "dialog \"" + dialog->GetTitle() + "\"";
}

unsigned tableRowCount(wxDataViewCtrl* table)
{
    // The cast is unchecked: the table's model must be a wxDataViewVirtualListModel.
    return static_cast<wxDataViewVirtualListModel*>(table->GetModel())->GetCount();
}

wxVariant tableValue(wxDataViewCtrl* table, unsigned row, unsigned column)
{
    wxVariant value;
    static_cast<wxDataViewVirtualListModel*>(table->GetModel())->GetValueByRow(value, row, column);
    return value;
}

wxString tableText(wxDataViewCtrl* table, unsigned row, unsigned column)
{
    // Suits text columns; column 0 holds an icon with its text and is unpacked through
    // wxDataViewIconText instead.
    return tableValue(table, row, column).GetString();
}

int StrictDialogHook::Enter(wxDialog* dialog)
{
    int answer = wxTestingModalHook::Enter(dialog);
    // wxID_NONE from a hook lets the toolkit show the dialog, which would wait for a user.
    return answer == wxID_NONE ? wxID_CANCEL : answer;
}

void StrictDialogHook::ReportFailure(const wxString& message)
{
    // A hook constructed without a file has no test line to name, so the failure points here.
    ADD_FAILURE_AT(where ? where : __FILE__, where ? lineNumber : __LINE__)
        << message.utf8_string();
}

int ExpectBox::OnInvoked(wxMessageDialog* dialog) const
{
    ++record->count;
    record->caption = dialog->GetCaption();
    record->message = dialog->GetMessage();
    record->details = dialog->GetExtendedMessage();
    record->style = dialog->GetMessageDialogStyle();
    // Runs after the record is filled, so the callback can already read it.
    if (during)
        during();
    return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
}

int ExpectResult::OnInvoked(RunResultDialog* dialog) const
{
    ++record->count;
    record->headline = dialog->GetHeadline();
    record->counts = dialog->GetCounts();
    record->topicCounts = dialog->GetTopicCounts();
    record->details = dialog->GetDetails();
    record->error = dialog->IsError();
    record->chosenSentence = dialog->GetChosenSentence();
    record->columns.clear();
    record->rows.clear();
    if (wxDataViewCtrl* table = dialog->GetTable()) {
        for (unsigned column = 0; column < table->GetColumnCount(); ++column) {
            record->columns.push_back(table->GetColumn(column)->GetTitle().utf8_string());
            // Only goes from true to false: one unsortable column decides it.
            record->columnsSort = record->columnsSort && table->GetColumn(column)->IsSortable();
        }
        for (unsigned row = 0; row < tableRowCount(table); ++row) {
            wxDataViewIconText iconText;
            iconText << tableValue(table, row, 0);
            record->iconsShown = record->iconsShown && iconText.GetBitmapBundle().IsOk();
            // With five columns a row reads like "skipped |  | p.col | not a regular file | ";
            // empty cells keep their separators.
            std::string line = iconText.GetText().utf8_string();
            for (unsigned column = 1; column < table->GetColumnCount(); ++column)
                line += " | " + tableText(table, row, column).utf8_string();
            record->rows.push_back(line);
        }
    }
    record->size = dialog->GetSize();
    record->screen = wxDisplay(0u).GetClientArea();
    if (during)
        during(dialog);
    return wxID_OK;
}

int UnexpectedDialogs::Enter(wxDialog* dialog)
{
    ADD_FAILURE() << "unexpected " << describeDialog(dialog).utf8_string();
    return wxID_CANCEL;
}
