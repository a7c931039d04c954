#pragma once

class wxStaticText;
class wxWindow;

// Ties a label to the field it names, so that a screen reader reads the field by
// the label's text. What the toolkit offers for that differs by system: one source
// file per system, selected by CMake.
void labelField(wxStaticText* label, wxWindow* field);
