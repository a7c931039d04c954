#include "ModelMemory.h"

// Any header of the C runtime defines __GLIBC__ on glibc (through <features.h>); it
// must come before the test below, or the setting compiles to nothing.
#include <climits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

bool keepModelMemoryInHeap()
{
#ifdef __GLIBC__
    // Each returns 1 when the allocator takes it.
    bool heap = mallopt(M_MMAP_THRESHOLD, 64 << 20) == 1;
    bool trim = mallopt(M_TRIM_THRESHOLD, 128 << 20) == 1;
    return heap && trim;
#else
    return false;
#endif
}
