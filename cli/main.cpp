#include <clocale>
#include <cstdio>
#include <string>

#include <wx/init.h>

#include "ConvertCommand.h"
#include "app/run/ErrorText.h"
#include "app/run/FileNames.h"
#include "app/run/ModelMemory.h"
#include "app/run/TemporaryName.h"
#include "app/run/StandardStreams.h"

int main(int argc, char** argv)
{
    keepStandardDescriptorsTaken();
    keepWorkingWhenAReportStreamCloses();
    removeTemporariesOnSignals();
    // File names follow the user's locale; the numbers we print do not.
    std::setlocale(LC_CTYPE, "");
    // The arguments are read as the file system's bytes, not by the toolkit, which
    // would warn about every one that is no text of the locale.
    int toolkitArguments = 1;
    wxInitializer toolkit(toolkitArguments, argv);
    if (!toolkit.IsOk()) {
        std::fputs("wextil-convert: the toolkit could not be initialised\n", stderr);
        return 2;
    }
    useUtf8FileNames();
    keepModelMemoryInHeap();
    keepThreadStacksSmall();
    // Whatever escapes the command (a path that cannot be converted while listing,
    // memory running out outside a file's conversion) ends it with one line.
    try {
        return runConvertCommand(argc, argv);
    } catch (...) {
        // Kept as its own bytes: a buffer of a temporary text may point into it.
        std::string text = describeCurrentException().utf8_string();
        std::fprintf(stderr, "wextil-convert: %s\n", text.empty() ? "unknown error" : text.c_str());
        return 1;
    }
}
