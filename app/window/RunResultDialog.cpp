#include "RunResultDialog.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/display.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stdpaths.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "FindingIcon.h"
#include "HelpDialog.h"
#include "Readme.h"
#include "ModelDrawing.h"
#include "RunReport.h"
#include "app/run/FileNames.h"

namespace {

// The part of the screen the box may take: the display that shows its parent.
wxRect screenArea(wxWindow* parent)
{
    // Without a parent, or with one that lies on no display, the first display is used.
    int display = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
        .GetClientArea();
}

// The width of a column that shows `texts`: the widest, within bounds of characters.
int columnWidth(wxWindow* window, const wxString& title, std::vector<const wxString*> longest,
                int atMost)
{
    // Measured are the longest few: a run may have thousands of rows.
    const size_t measured = std::min<size_t>(longest.size(), 8);
    std::partial_sort(
        longest.begin(), longest.begin() + measured, longest.end(),
        [](const wxString* a, const wxString* b) { return a->length() > b->length(); });
    int widest = window->GetTextExtent(title).x;
    for (size_t i = 0; i < measured; ++i)
        widest = std::max(widest, window->GetTextExtent(*longest[i]).x);
    return std::min(widest, window->GetCharWidth() * atMost) + 2 * window->GetCharWidth();
}

} // namespace

// The rows of the table, made only as the table shows them: a store that kept a line
// per row made the toolkit step through its lines for every row it showed, which at
// 20,000 rows cost a good part of a second. The rows stand in the order shown; where
// the table is sorted by a column, the box puts them in that column's order.
class RunResultDialog::ShownRowsModel : public wxDataViewVirtualListModel {
public:
    explicit ShownRowsModel(RunResultDialog& box)
        : dialog(box), icons{findingIcon(BatchFinding::failure, false),
                             findingIcon(BatchFinding::skipped, false),
                             findingIcon(BatchFinding::warning, false)}
    {
    }

    void SetRows(std::vector<const ReportRow*> shownRows)
    {
        rows = std::move(shownRows);
        Reset(unsigned(rows.size()));
    }
    const std::vector<const ReportRow*>& Rows() const { return rows; }
    const ReportRow* RowOf(const wxDataViewItem& item) const
    {
        const unsigned row = GetRow(item);
        return item.IsOk() && row < rows.size() ? rows[row] : nullptr;
    }

    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override
    {
        if (row >= rows.size())
            return;
        const ReportRow& shown = *rows[row];
        if (column == 0) {
            value << wxDataViewIconText(RunReport::kindName(shown.kind), icons[shown.kind]);
            return;
        }
        // Names from the tree and the files, shown as the command line shows them;
        // the rows keep them as found, for the drawing to read the output by them.
        const wxString* texts[] = {&shown.output, &shown.source, &shown.text, &shown.model};
        value = shownText(*texts[std::min(column, 4u) - 1]);
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

    // A click on a column's header: the rows in that column's order, and the table
    // told.
    void Resort() override
    {
        const ReportRow* chosen = dialog.GetChosenRow();
        rows = dialog.ShownRows();
        wxDataViewVirtualListModel::Resort();
        dialog.choose(chosen);
    }

private:
    RunResultDialog& dialog;
    // One icon per kind, looked up once.
    const wxBitmapBundle icons[3];
    std::vector<const ReportRow*> rows;
};

RunResultDialog::RunResultDialog(wxWindow* parent, const RunReport& runReport)
    : wxDialog(parent, wxID_ANY, _("Message"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      report(runReport), headline(report.headline()), counts(report.counts()),
      topicCounts(report.topicCounts()), outputFolder(report.outputFolder()),
      error(report.failed())
{
    const wxRect screen = screenArea(parent);
    const int textWidth = std::min(screen.width * 3 / 4, GetCharWidth() * 90);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* message = new wxBoxSizer(wxHORIZONTAL);
    const BatchFinding::Kind kind = error                 ? BatchFinding::failure
                                    : !report.hasDetails() ? BatchFinding::skipped
                                                           : BatchFinding::warning;
    message->Add(new wxStaticBitmap(this, wxID_ANY,
                                    findingIcon(kind, true)),
                 0, wxRIGHT, 10);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(this, wxID_ANY, headline);
    title->SetFont(title->GetFont().Bold());
    title->Wrap(textWidth);
    texts->Add(title);
    for (const wxString& line : {counts, topicCounts}) {
        if (line.empty())
            continue;
        auto* text = new wxStaticText(this, wxID_ANY, line);
        text->Wrap(textWidth);
        texts->Add(text, 0, wxTOP, 5);
    }
    message->Add(texts, 1);
    top->Add(message, 0, wxALL | wxEXPAND, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* help = new wxButton(this, wxID_HELP, _("Help"));
    help->SetToolTip(_("What the warnings mean and what to do about them"));
    buttons->Add(help, 0, wxRIGHT, 10);
    Bind(wxEVT_BUTTON, &RunResultDialog::OnHelp, this, wxID_HELP);
    if (report.hasDetails()) {
        // All rows, or one kind of them: a run of thousands of files has thousands.
        filters = report.filters();
        auto* choiceLine = new wxBoxSizer(wxHORIZONTAL);
        auto* choiceLabel = new wxStaticText(this, wxID_ANY, _("&Show:"));
        choiceLine->Add(choiceLabel, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
        wxArrayString labels;
        for (const RowFilter& choice : filters)
            labels.push_back(choice.label);
        rowChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels);
        rowChoice->SetSelection(0);
        rowChoice->Bind(wxEVT_CHOICE,
                        [this](wxCommandEvent& event) { ShowRows(event.GetSelection()); });
        choiceLine->Add(rowChoice, 0, wxALIGN_CENTER_VERTICAL);
        top->Add(choiceLine, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

        // Every row, however many: the table scrolls instead of the box growing.
        table = new wxDataViewCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxDV_ROW_LINES | wxDV_SINGLE);
        const std::vector<ReportRow>& rows = report.rows();
        const std::vector<wxString> names = RunReport::columnNames();
        const wxString kindNames[3] = {RunReport::kindName(BatchFinding::failure),
                                       RunReport::kindName(BatchFinding::skipped),
                                       RunReport::kindName(BatchFinding::warning)};
        std::vector<const wxString*> columns[5];
        for (const ReportRow& row : rows) {
            columns[0].push_back(&kindNames[row.kind]);
            columns[1].push_back(&row.output);
            columns[2].push_back(&row.source);
            columns[3].push_back(&row.text);
            columns[4].push_back(&row.model);
        }
        const int flags = wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE;
        // The kind's icon as the table draws it, beside its word.
        const int icon =
            findingIcon(BatchFinding::warning, false).GetPreferredLogicalSizeFor(this).x +
            2 * GetCharWidth();
        const int atMost[5] = {12, 24, 40, 64, 24};
        int widths[5];
        int tableWidth = 0;
        for (int column = 0; column < 5; ++column) {
            widths[column] =
                columnWidth(this, names[column], std::move(columns[column]), atMost[column]) +
                (column == 0 ? icon : 0);
            tableWidth += widths[column];
        }
        // Within the screen: what happened gives up width first (the line below the
        // table shows it whole).
        const int room = screen.width * 85 / 100 - 40;
        if (tableWidth > room) {
            const int narrower = std::max(GetCharWidth() * 24, widths[3] - (tableWidth - room));
            tableWidth -= widths[3] - narrower;
            widths[3] = narrower;
        }
        for (unsigned column = 0; column < 5; ++column) {
            if (column == 0)
                table->AppendIconTextColumn(names[column], column, wxDATAVIEW_CELL_INERT,
                                            widths[column], wxALIGN_LEFT, flags);
            else
                table->AppendTextColumn(names[column], column, wxDATAVIEW_CELL_INERT,
                                        widths[column], wxALIGN_LEFT, flags);
        }
        // A long sentence is cut at its end; the line below the table shows it whole.
        if (wxDataViewRenderer* renderer = table->GetColumn(3)->GetRenderer())
            renderer->EnableEllipsize(wxELLIPSIZE_END);
        rowsModel = new ShownRowsModel(*this);
        table->AssociateModel(rowsModel);
        rowsModel->DecRef(); // the table's now
        const int shownRows = std::min(std::max(int(rows.size()), 4), 16);
        const int rowHeight = GetCharHeight() + GetCharHeight() / 2 + 4;
        table->SetMinSize(wxSize(tableWidth + 30,
                                 rowHeight * (shownRows + 1) + 10));
        top->Add(table, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);

        // The whole sentence of the row chosen, wrapped, and what to do about it; the
        // first row is chosen at the start.
        sentence = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                        wxDefaultSize,
                                        wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP |
                                            wxTE_NO_VSCROLL);
        sentence->SetMinSize(wxSize(-1, sentence->GetCharHeight() * 3 + 10));
        top->Add(sentence, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 10);
        remedy = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxSize(textWidth, -1), wxST_NO_AUTORESIZE);
        remedy->SetMinSize(wxSize(-1, remedy->GetCharHeight() * 2));
        top->Add(remedy, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 10);
        // The drawing of the chosen row's model, below what to do about it.
        drawing = new ModelDrawing(this);
        top->Add(drawing, 2, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 10);
        table->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { OnRowChosen(); });
        ShowRows(0);

        const wxString save = wxGetTranslation(wxString::FromUTF8("Save report\xE2\x80\xA6"));
        buttons->Add(new wxButton(this, wxID_SAVE, save), 0, wxRIGHT, 10);
        Bind(wxEVT_BUTTON, &RunResultDialog::OnSaveReport, this, wxID_SAVE);
    }
    savedNote = new wxStaticText(this, wxID_ANY, wxEmptyString);
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->Add(ok);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(savedNote, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    bottom->Add(buttons, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(bottom, 0, wxALL | wxEXPAND, 10);

    SetSizerAndFit(top);
    // The box never outgrows the screen; the table scrolls within it.
    const wxSize size = GetSize();
    SetSize(std::min(size.x, screen.width * 9 / 10), std::min(size.y, screen.height * 9 / 10));
    SetMaxSize(wxSize(screen.width, screen.height));
    CentreOnParent();
    ok->SetFocus();
}

void RunResultDialog::ShowRows(int index)
{
    if (!table || index < 0 || size_t(index) >= filters.size())
        return;
    filter = index;
    if (rowChoice->GetSelection() != index)
        rowChoice->SetSelection(index);
    // The rows of the choice, in the order of the table's sorting column, if any.
    rowsModel->SetRows(ShownRows());
    choose(rowsModel->Rows().empty() ? nullptr : rowsModel->Rows().front());
    OnRowChosen();
}

void RunResultDialog::choose(const ReportRow* row)
{
    const std::vector<const ReportRow*>& rows = rowsModel->Rows();
    const auto shown = std::find(rows.begin(), rows.end(), row);
    if (!row || shown == rows.end()) {
        table->UnselectAll();
        return;
    }
    const wxDataViewItem item = rowsModel->GetItem(unsigned(shown - rows.begin()));
    table->Select(item);
    table->EnsureVisible(item);
}

const ReportRow* RunResultDialog::GetChosenRow() const
{
    if (!table)
        return nullptr;
    return rowsModel->RowOf(table->GetSelection());
}

void RunResultDialog::OnRowChosen()
{
    const ReportRow* row = GetChosenRow();
    if (!row) {
        sentence->Clear();
        remedy->SetLabel(wxString());
        return;
    }
    wxString text = row->text;
    if (!row->model.empty())
        text += " (first: " + row->model + ")";
    sentence->ChangeValue(shownText(row->source.empty() ? text : row->source + ": " + text));
    // The label's own mnemonics are none of the text's.
    remedy->SetLabelText(wxString::Format(_("What to do: %s"), RunReport::remedy(*row)));
    remedy->Wrap(remedy->GetSize().x > 0 ? remedy->GetSize().x : -1);
    drawing->Choose(drawingRequest(*row));
}

DrawingRequest RunResultDialog::drawingRequest(const ReportRow& row) const
{
    // A row without a source is about the output folder or an entry the listing
    // skipped: it names no output file.
    DrawingRequest request;
    if (!row.source.empty() && !row.output.empty()) {
        request.output = wxFileName(outputFolder, row.output).GetFullPath();
        request.outputName = shownText(row.output);
        wxFileName source(row.source);
        if (source.IsRelative())
            source.MakeAbsolute(report.levelsFolder());
        request.source = source.GetFullPath();
    }
    // The model is shown quoted: `""` is a model without a name.
    request.hasModel = row.model.length() >= 2 && row.model.StartsWith("\"") && row.model.EndsWith("\"");
    if (request.hasModel)
        request.model = row.model.Mid(1, row.model.length() - 2);
    request.finding = row.text;
    return request;
}

// Table and sentence field are made together, so a run without findings has neither and gives an
// empty string.
wxString RunResultDialog::GetChosenSentence() const
{
    return sentence ? sentence->GetValue() : wxString();
}

wxString RunResultDialog::GetRemedy() const
{
    // Wrapping puts line ends into the label; the text is one line.
    wxString text = remedy ? remedy->GetLabelText() : wxString();
    text.Replace("\n", " ");
    return text;
}

std::vector<const ReportRow*> RunResultDialog::ShownRows() const
{
    if (!table)
        return {};
    const wxDataViewColumn* sorting = table->GetSortingColumn();
    return report.shownRows(filters[size_t(filter)],
                            sorting ? int(sorting->GetModelColumn()) : -1,
                            sorting ? sorting->IsSortOrderAscending() : true);
}

wxString RunResultDialog::GetDetails() const
{
    return table ? RunReport::rowsText(ShownRows()) : wxString();
}

wxString RunResultDialog::ReportText() const
{
    wxString text = RunReport::savedLine(headline) + "\n";
    for (const wxString& line : {counts, topicCounts})
        if (!line.empty())
            text += RunReport::savedLine(line) + "\n";
    if (table)
        text += "\n" + GetDetails();
    return text;
}

bool RunResultDialog::SaveReport(const wxString& path)
{
    const wxString text = ReportText();
    const wxScopedCharBuffer bytes = text.utf8_str();
    bool written;
    {
        wxLogNull quiet; // the box says what went wrong, not the toolkit's log
        wxFFile file(path, "wb");
        written = file.IsOpened() &&
                  file.Write(bytes.data(), bytes.length()) == bytes.length() && file.Close();
    }
    if (!written) {
        wxMessageBox(wxString::Format(_("The report cannot be written to %s."), path),
                     _("Message"), wxOK | wxICON_ERROR, this);
        return false;
    }
    const size_t rows = table ? rowsModel->Rows().size() : 0;
    savedNote->SetLabelText(wxString::Format(wxPLURAL("Saved %zu row to %s", "Saved %zu rows to %s",
                                                      rows),
                                             rows, path));
    Layout();
    return true;
}

wxString RunResultDialog::GetSavedNote() const
{
    return savedNote->GetLabelText();
}

void RunResultDialog::OnHelp(wxCommandEvent&)
{
    HelpDialog help(this, installedReadme(wxStandardPaths::Get().GetExecutablePath()));
    help.ShowModal();
}

void RunResultDialog::OnSaveReport(wxCommandEvent&)
{
    // Where the outputs are: the report is about them.
    wxFileDialog chooser(this, _("Save report"), outputFolder, "wextil-report.txt",
                         _("Text files (*.txt)|*.txt|All files|*"),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK)
        return;
    SaveReport(chooser.GetPath());
}
