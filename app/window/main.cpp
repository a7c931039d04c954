#include <wx/app.h>

#include "wextilApp.h"

// The toolkit's entry point; it creates the application object with a plain
// `new wextilApp`, calls OnInit and runs the event loop.
wxIMPLEMENT_APP(wextilApp);
