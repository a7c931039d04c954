#include "app/run/OrderedPool.h"

#include <windows.h>

unsigned OrderedPool::defaultJobs()
{
    // The processors of the process's own group, as its affinity mask says.
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return jobsForMask(&process, sizeof process);
    return jobsForCores();
}
