#pragma once

#include <wx/app.h>

// The application object: creates and shows the main window at start-up. It
// installs no handler for exceptions escaping an event handler; the click handler
// of the window catches every failure of the batch run itself.
class wextilApp : public wxApp {
public:
    bool OnInit() override;
};
