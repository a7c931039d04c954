#include "RunResultDialog.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/artprov.h>
#include <wx/button.h>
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

#include "RunReport.h"

namespace {

// The part of the screen the box may take: the display that shows its parent.
wxRect screenArea(wxWindow* parent)
{
    int display = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
        .GetClientArea();
}

} // namespace

RunResultDialog::RunResultDialog(wxWindow* parent, const RunReport& report)
    : wxDialog(parent, wxID_ANY, _("Message"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      headline(report.headline()), counts(report.counts()), details(report.details()),
      error(report.failed())
{
    const wxRect screen = screenArea(parent);
    const int textWidth = std::min(screen.width * 3 / 4, GetCharWidth() * 90);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* message = new wxBoxSizer(wxHORIZONTAL);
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
    if (!counts.empty())
        texts->Add(new wxStaticText(this, wxID_ANY, counts), 0, wxTOP, 5);
    message->Add(texts, 1);
    top->Add(message, 0, wxALL | wxEXPAND, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    if (!details.empty()) {
        // Every line, however many: the text scrolls instead of the box growing.
        auto* text = new wxTextCtrl(this, wxID_ANY, details, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP);
        // As tall as the lines take once wrapped (long paths wrap), within bounds.
        const int perLine = std::max(1, textWidth / std::max(1, text->GetCharWidth()));
        int lines = 0;
        for (const wxString& line : wxSplit(details, '\n'))
            lines += 1 + int(line.length()) / perLine;
        lines = std::min(std::max(lines, 4), 16);
        text->SetMinSize(wxSize(textWidth, text->GetCharHeight() * (lines + 1) + 10));
        top->Add(text, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
        const wxString save = wxGetTranslation(wxString::FromUTF8("Save report\xE2\x80\xA6"));
        buttons->Add(new wxButton(this, wxID_SAVE, save), 0, wxRIGHT, 10);
        Bind(wxEVT_BUTTON, &RunResultDialog::OnSaveReport, this, wxID_SAVE);
    }
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->Add(ok);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);

    SetSizerAndFit(top);
    // The box never outgrows the screen; the text scrolls within it.
    const wxSize size = GetSize();
    SetSize(std::min(size.x, screen.width * 9 / 10), std::min(size.y, screen.height * 9 / 10));
    SetMaxSize(wxSize(screen.width, screen.height));
    CentreOnParent();
    ok->SetFocus();
}

wxString RunResultDialog::ReportText() const
{
    wxString text = headline + "\n";
    if (!counts.empty())
        text += counts + "\n";
    if (!details.empty())
        text += "\n" + details;
    return text;
}

bool RunResultDialog::SaveReport(const wxString& path) const
{
    const wxString text = ReportText();
    const wxScopedCharBuffer bytes = text.utf8_str();
    wxLogNull quiet; // the caller says what went wrong, not the toolkit's log
    wxFFile file(path, "wb");
    return file.IsOpened() && file.Write(bytes.data(), bytes.length()) == bytes.length() &&
           file.Close();
}

void RunResultDialog::OnSaveReport(wxCommandEvent&)
{
    wxFileDialog chooser(this, _("Save report"), wxEmptyString, "wextil-report.txt",
                         _("Text files (*.txt)|*.txt|All files|*"),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK)
        return;
    const wxString path = chooser.GetPath();
    if (!SaveReport(path))
        wxMessageBox(wxString::Format(_("The report cannot be written to %s."), path),
                     _("Message"), wxOK | wxICON_ERROR, this);
}
