#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include <wx/init.h>

#include "ConvertCommand.h"
#include "app/run/ErrorText.h"
#include "app/run/FileNames.h"
#include "app/run/ModelMemory.h"
#include "app/run/OutputFile.h"

namespace {

// A program started with stdout or stderr closed would have its first output file
// opened as that descriptor, and its report written into the COL2 data. Such a
// descriptor is taken by a read-only /dev/null instead: writing the report there
// fails, and that failure ends the run with status 1.
void keepStandardDescriptorsTaken()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (::fcntl(descriptor, F_GETFD) == -1) {
            int taken = ::open("/dev/null", O_RDONLY);
            if (taken >= 0 && taken != descriptor) {
                ::dup2(taken, descriptor);
                ::close(taken);
            }
        }
}

} // namespace

int main(int argc, char** argv)
{
    keepStandardDescriptorsTaken();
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
