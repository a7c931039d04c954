#include "wextilApp.h"

#include <wx/image.h>

#include "app/run/FileNames.h"
#include "app/run/ModelMemory.h"
#include "wextilFrame.h"

bool wextilApp::OnInit()
{
    // Source and output paths reach the file streams as UTF-8 whatever locale the
    // process was started in.
    useUtf8FileNames();
    keepModelMemoryInHeap();
    keepThreadStacksSmall();
    wxInitAllImageHandlers();

    wextilFrame* frame = new wextilFrame(nullptr, wxID_ANY);
    frame->Show();
    SetTopWindow(frame);
    return true;
}
