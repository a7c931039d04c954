#include "app/run/OrderedPool.h"

#include <sched.h>

#include <cerrno>

unsigned OrderedPool::defaultJobs()
{
    // A set of CPU_SETSIZE (1024) CPUs first; a kernel that knows more CPUs refuses
    // it (EINVAL) and is asked again with a larger one.
    for (int cpus = CPU_SETSIZE; cpus <= 1 << 20; cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const bool told = ::sched_getaffinity(0, size, set) == 0;
        const int error = errno;
        const unsigned jobs = told ? jobsForMask(set, size) : 0;
        CPU_FREE(set);
        if (told)
            return jobs;
        if (error != EINVAL)
            break;
    }
    return jobsForCores();
}
