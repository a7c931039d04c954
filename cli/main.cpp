#include <clocale>
#include <cstdio>

#include <wx/init.h>

#include "ConvertCommand.h"
#include "app/BatchRun.h"

int main(int argc, char** argv)
{
    // File names follow the user's locale; the numbers we print do not.
    std::setlocale(LC_CTYPE, "");
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk()) {
        std::fputs("wextil-convert: the toolkit could not be initialised\n", stderr);
        return 2;
    }
    useUtf8FileNames();
    return runConvertCommand(argc, argv);
}
