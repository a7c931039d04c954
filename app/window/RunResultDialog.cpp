/*
 * Builds the box that ends a batch run: an icon and the summary texts, and, when the report has
 * rows, a table, a field with the chosen row's whole sentence and a button that saves the report.
 * The constructor copies what it needs, so the report is not used after it. Column widths are
 * measured from the rows first; they set the least size of the table, from which the box gets its
 * first size, held within the parent's screen. Saving joins the copied texts again and does not
 * read the table.
 */
#include "RunResultDialog.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/display.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/vector.h>

#include "RunReport.h"

namespace {

// The part of the screen the box may take: the display that shows its parent.
wxRect screenArea(wxWindow* parent)
{
    // Without a parent, or with one that lies on no display, the first display is used.
    int display = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
        .GetClientArea();
}

// The icon of a row: the kind at a glance, beside its word.
wxBitmapBundle kindIcon(BatchFinding::Kind kind)
{
    const wxArtID art = kind == BatchFinding::failure   ? wxART_ERROR
                        : kind == BatchFinding::skipped ? wxART_INFORMATION
                                                        : wxART_WARNING;
    return wxArtProvider::GetBitmapBundle(art, wxART_LIST);
}

// The width of a column that shows `texts`: the widest, within bounds of characters.
int columnWidth(wxWindow* window, const wxString& title, const std::vector<wxString>& texts,
                int atMost)
{
    // Measured are the longest few: a run may have thousands of rows.
    std::vector<const wxString*> longest;
    // Pointers into `texts`, so that the sort moves no strings.
    for (const wxString& text : texts)
        longest.push_back(&text);
    // With fewer than eight texts the sort must end at the last of them.
    const size_t measured = std::min<size_t>(longest.size(), 8);
    std::partial_sort(
        longest.begin(), longest.begin() + measured, longest.end(),
        [](const wxString* a, const wxString* b) { return a->length() > b->length(); });
    // The number of characters only hints at the width in pixels, so several long texts are
    // measured, not just the longest.
    int widest = window->GetTextExtent(title).x;
    for (size_t i = 0; i < measured; ++i)
        widest = std::max(widest, window->GetTextExtent(*longest[i]).x);
    // The bound holds for the title too, and the margin comes on top: at 8 pixels a character and
    // `atMost` 24, a text of 300 pixels gives 192 + 16 = 208.
    return std::min(widest, window->GetCharWidth() * atMost) + 2 * window->GetCharWidth();
}

} // namespace

// Members are initialised in the order the class declares them, so topicCounts() is asked before
// rowsText() sorts the report's rows. The other way round, topics of equal count could change
// places.
RunResultDialog::RunResultDialog(wxWindow* parent, const RunReport& report)
    : wxDialog(parent, wxID_ANY, _("Message"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      headline(report.headline()), counts(report.counts()), topicCounts(report.topicCounts()),
      details(report.hasDetails() ? report.rowsText() : wxString()),
      outputFolder(report.outputFolder()), error(report.failed())
{
    const wxRect screen = screenArea(parent);
    // On a screen 1200 pixels wide with characters of 8, the texts wrap at 720, not at 900.
    const int textWidth = std::min(screen.width * 3 / 4, GetCharWidth() * 90);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* message = new wxBoxSizer(wxHORIZONTAL);
    // Rows without a failure are skips or warnings, and both get the warning icon.
    const wxArtID art = error                ? wxART_ERROR
                        : details.empty()    ? wxART_INFORMATION
                                             : wxART_WARNING;
    message->Add(new wxStaticBitmap(this, wxID_ANY,
                                    wxArtProvider::GetBitmapBundle(art, wxART_MESSAGE_BOX)),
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
    if (report.hasDetails()) {
        // Every row, however many: the table scrolls instead of the box growing.
        table = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxDV_ROW_LINES | wxDV_SINGLE);
        const std::vector<ReportRow>& rows = report.rows();
        const std::vector<wxString> names = RunReport::columnNames();
        // The rows turned into columns, to be measured one column at a time and read again when
        // the store is filled. Index i must mean the same finding here and in `rows`.
        std::vector<wxString> columns[5];
        for (const ReportRow& row : rows) {
            columns[0].push_back(RunReport::kindName(row.kind));
            columns[1].push_back(row.output);
            columns[2].push_back(row.source);
            columns[3].push_back(row.text);
            columns[4].push_back(row.model);
        }
        const int flags = wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE;
        // The kind's icon as the table draws it, beside its word.
        const int icon = kindIcon(BatchFinding::warning).GetPreferredLogicalSizeFor(this).x +
                         2 * GetCharWidth();
        // In characters, in the order of columnNames().
        const int atMost[5] = {12, 24, 40, 64, 24};
        int widths[5];
        int tableWidth = 0;
        for (int column = 0; column < 5; ++column) {
            widths[column] = columnWidth(this, names[column], columns[column], atMost[column]) +
                             (column == 0 ? icon : 0);
            tableWidth += widths[column];
        }
        // Within the screen: what happened gives up width first (the line below the
        // table shows it whole).
        const int room = screen.width * 85 / 100 - 40;
        if (tableWidth > room) {
            // A table of 1500 in a room of 1320 takes 180 from this column, so 528 becomes 348. It
            // keeps at least 24 characters, even if the table then stays wider than the room.
            const int narrower = std::max(GetCharWidth() * 24, widths[3] - (tableWidth - room));
            tableWidth -= widths[3] - narrower;
            widths[3] = narrower;
        }
        for (int column = 0; column < 5; ++column) {
            if (column == 0)
                table->AppendIconTextColumn(names[column], wxDATAVIEW_CELL_INERT, widths[column],
                                            wxALIGN_LEFT, flags);
            else
                table->AppendTextColumn(names[column], wxDATAVIEW_CELL_INERT, widths[column],
                                        wxALIGN_LEFT, flags);
        }
        // A long sentence is cut at its end; the line below the table shows it whole.
        if (wxDataViewRenderer* renderer = table->GetColumn(3)->GetRenderer())
            renderer->EnableEllipsize(wxELLIPSIZE_END);
        // The rows go into a store first, which the table then takes whole: cheaper
        // than telling the table of each row as it comes. One icon per kind, looked
        // up once.
        auto* store = new wxDataViewListStore;
        // The types must match the columns made above: icon with text first, then plain strings.
        // This store replaces the control's own, so its columns have to be declared again.
        store->AppendColumn("wxDataViewIconText");
        for (int column = 1; column < 5; ++column)
            store->AppendColumn("string");
        // Indexed by the kind below, so the order must be that of the kinds' values.
        const wxBitmapBundle icons[3] = {kindIcon(BatchFinding::failure),
                                         kindIcon(BatchFinding::skipped),
                                         kindIcon(BatchFinding::warning)};
        for (size_t i = 0; i < rows.size(); ++i) {
            wxVector<wxVariant> values;
            wxVariant kind;
            // An icon text gets into a variant through this operator, not through a constructor.
            kind << wxDataViewIconText(columns[0][i], icons[rows[i].kind]);
            values.push_back(kind);
            for (int column = 1; column < 5; ++column)
                values.push_back(wxVariant(columns[column][i]));
            store->AppendItem(values);
        }
        table->AssociateModel(store);
        // The table holds its own reference by now; giving ours back leaves the store to the
        // table. Done before the line above, it would destroy the store.
        store->DecRef();
        // Room for 4 to 16 rows: 2 findings get 4, 500 get 16 and scroll.
        const int shownRows = std::min(std::max(int(rows.size()), 4), 16);
        const int rowHeight = GetCharHeight() + GetCharHeight() / 2 + 4;
        // One row more than shown, for the column titles. A character height of 16 makes a row 28
        // high, so 4 rows need 28 * 5 + 10 = 150.
        table->SetMinSize(wxSize(tableWidth + 30,
                                 rowHeight * (shownRows + 1) + 10));
        top->Add(table, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);

        // The whole sentence of the row chosen, wrapped; the first row is chosen at
        // the start.
        sentence = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                        wxDefaultSize,
                                        wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP |
                                            wxTE_NO_VSCROLL);
        sentence->SetMinSize(wxSize(-1, sentence->GetCharHeight() * 3 + 10));
        top->Add(sentence, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 10);
        // The row number is the store's, which sorting by a column does not change, so the cells
        // read here belong to the row chosen. Source "a/b.col", text "2 models left out" and model
        // "car" in quotes give: a/b.col: 2 models left out (first: "car").
        auto showSentence = [this] {
            const int row = table->GetSelectedRow();
            if (row == wxNOT_FOUND) {
                sentence->Clear();
                return;
            }
            wxString text = table->GetTextValue(unsigned(row), 3);
            const wxString model = table->GetTextValue(unsigned(row), 4);
            if (!model.empty())
                text += " (first: " + model + ")";
            const wxString source = table->GetTextValue(unsigned(row), 2);
            // ChangeValue sends no text event, unlike SetValue.
            sentence->ChangeValue(source.empty() ? text : source + ": " + text);
        };
        table->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                    [showSentence](wxDataViewEvent&) { showSentence(); });
        // Row 0 exists, since this branch runs only with details. Selecting from code need not
        // send the event bound above, so the sentence is filled in by a direct call.
        table->SelectRow(0);
        showSentence();

        // The ellipsis is spelled as UTF-8 bytes, so the label does not depend on the encoding the
        // compiler assumes for the source.
        const wxString save = wxGetTranslation(wxString::FromUTF8("Save report\xE2\x80\xA6"));
        buttons->Add(new wxButton(this, wxID_SAVE, save), 0, wxRIGHT, 10);
        Bind(wxEVT_BUTTON, &RunResultDialog::OnSaveReport, this, wxID_SAVE);
    }
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->Add(ok);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);

    SetSizerAndFit(top);
    // The box never outgrows the screen; the table scrolls within it.
    const wxSize size = GetSize();
    SetSize(std::min(size.x, screen.width * 9 / 10), std::min(size.y, screen.height * 9 / 10));
    SetMaxSize(wxSize(screen.width, screen.height));
    // After the last change of size, because the position is reckoned from it.
    CentreOnParent();
    ok->SetFocus();
}

// Table and sentence field are made together, so a run without findings has neither and gives an
// empty string.
wxString RunResultDialog::GetChosenSentence() const
{
    return sentence ? sentence->GetValue() : wxString();
}

// Empty lines are left out, and the blank line comes only before rows. The details start with the
// column names and end with a line break.
wxString RunResultDialog::ReportText() const
{
    wxString text = headline + "\n";
    for (const wxString& line : {counts, topicCounts})
        if (!line.empty())
            text += line + "\n";
    if (!details.empty())
        text += "\n" + details;
    return text;
}

bool RunResultDialog::SaveReport(const wxString& path) const
{
    const wxString text = ReportText();
    // The buffer may point into `text` itself where the toolkit keeps strings as UTF-8, so `text`
    // has to outlive it.
    const wxScopedCharBuffer bytes = text.utf8_str();
    wxLogNull quiet; // the caller says what went wrong, not the toolkit's log
    // Binary mode keeps the line ends as they are on every system.
    wxFFile file(path, "wb");
    // Closing is part of the answer: buffered bytes may reach the disk only then, and a full disk
    // may show only there.
    return file.IsOpened() && file.Write(bytes.data(), bytes.length()) == bytes.length() &&
           file.Close();
}

void RunResultDialog::OnSaveReport(wxCommandEvent&)
{
    // Where the outputs are: the report is about them.
    wxFileDialog chooser(this, _("Save report"), outputFolder, "wextil-report.txt",
                         _("Text files (*.txt)|*.txt|All files|*"),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Leaving the chooser is no failure, so nothing is said.
    if (chooser.ShowModal() != wxID_OK)
        return;
    const wxString path = chooser.GetPath();
    if (!SaveReport(path))
        wxMessageBox(wxString::Format(_("The report cannot be written to %s."), path),
                     _("Message"), wxOK | wxICON_ERROR, this);
}
