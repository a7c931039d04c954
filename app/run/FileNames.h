#pragma once

#include <string>

#include <wx/string.h>

// File names and texts between the toolkit's wide strings and the narrow bytes the
// file streams and the file system take.

// The narrow form of a path for the file streams, through the toolkit's file-name
// conversion. Throws RsString naming the path when it cannot be converted.
std::string narrowPath(const wxString& path);

// A file name as text for messages: its UTF-8, each byte that is not part of valid
// UTF-8 shown as the replacement character U+FFFD. The file itself is always opened
// by its bytes, never by this text.
wxString displayPath(const std::string& path);

// Text from the files (paths, model names) as the front ends show it: each control
// character (C0, DEL, C1 and the bidirectional controls, isControlCharacter) as '?',
// so that a name can neither drive a terminal nor reorder what is shown around it.
wxString shownText(const wxString& text);

// True when `path` is an existing folder.
bool isFolder(const std::string& path);

// `name` inside the folder `folder`, both as the file system's bytes.
std::string joinPath(const std::string& folder, const std::string& name);

// A typed path that starts with "~/" (or is "~") leads into the home folder, as in a
// shell. The command line leaves this to the shell, so that a folder really named
// "~" can be given there.
wxString expandHome(const wxString& path);

// A message of the core as text: UTF-8 where it is, byte by byte where a path or a
// model name in it is not.
wxString messageText(const char* message);

// On Linux a process started in the plain C locale would refuse every non-ASCII
// file name; file names there are UTF-8, as GTK assumes too. Call once at start-up.
void useUtf8FileNames();
