#include "app/run/StandardStreams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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

void keepWorkingWhenAReportStreamCloses()
{
    // Every write to a pipe without a reader then fails with EPIPE. The program writes
    // no other pipe or socket: its outputs are files.
    ::signal(SIGPIPE, SIG_IGN);
}
