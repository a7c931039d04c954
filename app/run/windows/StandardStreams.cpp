#include "app/run/StandardStreams.h"

void keepStandardDescriptorsTaken()
{
    // Nothing to do on Windows: the C runtime keeps descriptors 0 to 2 for the
    // standard streams whether or not the program was given handles for them, so an
    // output file never becomes one of them.
}

void keepWorkingWhenAReportStreamCloses()
{
    // Nothing to do on Windows: a write to a pipe whose reader ended fails, and no
    // signal ends the program.
}
