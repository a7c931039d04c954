#pragma once

class wxString;
class wxWindow;

// Gives a window that shows a picture the name a screen reader reads for it. What
// the toolkit offers for that differs by system: one source file per system,
// selected by CMake.
void nameForScreenReaders(wxWindow* window, const wxString& name);
