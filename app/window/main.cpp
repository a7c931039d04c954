#include <cstdio>
#include <cstring>

#include <wx/app.h>

#include "wextilApp.h"

#ifdef __WXMSW__
// The toolkit's entry point; it creates the application object with a plain
// `new wextilApp`, calls OnInit and runs the event loop.
wxIMPLEMENT_APP(wextilApp);
#else
wxIMPLEMENT_APP_NO_MAIN(wextilApp);

namespace {

const char usage[] =
    "usage: wextil [--help] [--version]\n"
    "\n"
    "Opens the window \"Vantrel col converter\": choose the levels folder and the\n"
    "output folder, press convert. Every *.col level collision file of the game\n"
    "Vantrel below the levels folder becomes one COL2 collision file of GTA San\n"
    "Andreas in the output folder, named after the folder that holds it. At the\n"
    "end one box tells what the run did, with a row for each failure, skip and\n"
    "warning, what to do about it, and the help.\n"
    "\n"
    "The window remembers its fields and its check box in ~/.wextil. The same\n"
    "conversion on the command line is wextil-convert; wextil-inspect lists, checks\n"
    "and draws collision files.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Other arguments are the toolkit's (GTK's, such as --display=DISPLAY).\n";

} // namespace

// --help and --version are answered before the toolkit starts: they need no display.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return std::fputs(usage, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return std::puts("wextil " WEXTIL_VERSION) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    return wxEntry(argc, argv);
}
#endif
