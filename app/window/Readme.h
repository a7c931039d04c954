#pragma once

#include <wx/string.h>

// The README that came with the program at `programPath`, for the help of the result
// box: README.txt beside the program (the Windows zip), the package's documentation
// folder beside its bin folder (share/doc/wextil/README.md), or the sources' README
// when the program runs from its build folder; "" when none is there.
wxString installedReadme(const wxString& programPath);

// The part of a README under the heading that begins with `title`, heading included:
// a Markdown heading ("## What the warnings mean") up to the next heading of its
// level or above, or a line underlined with '-' or '=' up to the next underlined
// line; "" when the text has no such heading. Line ends may be "\n" or "\r\n".
wxString readmeSection(const wxString& text, const wxString& title);

// The whole text of a README file as UTF-8; "" when it cannot be read.
wxString readReadme(const wxString& path);
