/*
 * Finds the README on disk, reads it and cuts one section out of it. The path from
 * installedReadme() is meant for readReadme(), and the text that gives for readmeSection(); each
 * answers "" when it finds nothing. Sections are cut line by line, with headingLevel() deciding
 * where one starts and ends.
 */
#include "Readme.h"

#include <vector>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

wxString installedReadme(const wxString& programPath)
{
    const wxFileName program(programPath);
    std::vector<wxFileName> candidates;
    candidates.emplace_back(program.GetPath(), "README.txt");
    // A program in /usr/bin gives /usr/share/doc/wextil/README.md: "bin" is dropped, then the
    // three folders are added.
    wxFileName packaged(program.GetPath(), "README.md");
    packaged.RemoveLastDir();
    for (const char* folder : {"share", "doc", "wextil"})
        packaged.AppendDir(folder);
    candidates.push_back(packaged);
#ifdef WEXTIL_SOURCE_DIR
    candidates.emplace_back(wxString::FromUTF8(WEXTIL_SOURCE_DIR), "README.md");
#endif
    // The first candidate that exists wins, so the order above is the order of preference.
    for (wxFileName& candidate : candidates) {
        candidate.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        if (candidate.FileExists())
            return candidate.GetFullPath();
    }
    return wxString();
}

namespace {

// The level of a heading at `lines[at]`: the number of '#' of a Markdown heading, 1
// for a line underlined with '=', 2 with '-'; 0 for a line that is no heading.
int headingLevel(const std::vector<wxString>& lines, size_t at)
{
    const wxString& line = lines[at];
    if (line.StartsWith("#")) {
        size_t level = line.find_first_not_of('#');
        // A space must follow the marks: "## Title" is level 2, "##Title" and a bare "##" are 0.
        return level != wxString::npos && line[level] == ' ' ? int(level) : 0;
    }
    if (line.empty() || at + 1 >= lines.size())
        return 0;
    const wxString& under = lines[at + 1];
    // This also turns away an empty next line, in which the search below would find no foreign
    // character and so see an underline.
    if (under.length() < 3)
        return 0;
    for (const char mark : {'=', '-'})
        if (under.find_first_not_of(mark) == wxString::npos)
            return mark == '=' ? 1 : 2;
    return 0;
}

wxString headingTitle(const wxString& line)
{
    return line.StartsWith("#") ? line.AfterFirst(' ') : line;
}

} // namespace

wxString readmeSection(const wxString& text, const wxString& title)
{
    std::vector<wxString> lines;
    wxStringTokenizer split(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (split.HasMoreTokens()) {
        wxString line = split.GetNextToken();
        // A "\r" left on the line would keep an underline from being recognised.
        if (line.EndsWith("\r"))
            line.RemoveLast();
        lines.push_back(line);
    }
    size_t start = lines.size();
    int level = 0;
    for (size_t at = 0; at < lines.size(); ++at) {
        level = headingLevel(lines, at);
        if (level && headingTitle(lines[at]).StartsWith(title)) {
            start = at;
            break;
        }
    }
    if (start == lines.size())
        return wxString();
    wxString section;
    for (size_t at = start; at < lines.size(); ++at) {
        // The line below the title may be its underline, so the search for the next heading starts
        // after it.
        if (at > start + 1) {
            const int next = headingLevel(lines, at);
            // In a section of level 2, a level 3 heading stays inside and a level 1 or 2 ends it.
            if (next && next <= level)
                break;
        }
        section += lines[at] + "\n";
    }
    // A section ends with one line end, however many empty lines followed it.
    while (section.EndsWith("\n\n"))
        section.RemoveLast();
    return section;
}

wxString readReadme(const wxString& path)
{
    wxLogNull quiet; // a missing file is told by the caller
    wxFFile file(path, "rb");
    wxString text;
    if (!file.IsOpened() || !file.ReadAll(&text, wxConvUTF8))
        return wxString();
    return text;
}
