#pragma once

#include <string>

#include <wx/string.h>

// File names and texts between the toolkit's wide strings and the narrow bytes the
// file streams and the file system take.

// The narrow form of a path for the file streams, through the toolkit's file-name
// conversion. Throws RsString naming the path when it cannot be converted.
std::string narrowPath(const wxString& path);

// What names one output file: the path itself where file names are case-sensitive,
// its upper-case form where they are not (Windows: "A.col" and "a.col" are one file).
wxString outputNameKey(const wxString& path);

// A message of the core as text: UTF-8 where it is, byte by byte where a path or a
// model name in it is not.
wxString messageText(const char* message);

// On Linux a process started in the plain C locale would refuse every non-ASCII
// file name; file names there are UTF-8, as GTK assumes too. Call once at start-up.
void useUtf8FileNames();
