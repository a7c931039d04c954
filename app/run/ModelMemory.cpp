#include "ModelMemory.h"

// Any header of the C runtime defines __GLIBC__ on glibc (through <features.h>); it
// must come before the test below, or the setting compiles to nothing.
#include <climits>

#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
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

void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

#if defined(__SANITIZE_ADDRESS__)
#define WEXTIL_SANITIZED_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEXTIL_SANITIZED_STACKS 1
#endif
#endif

bool keepThreadStacksSmall()
{
    // A sanitizer's frames are several times larger, and its threads keep the size.
#if defined(__GLIBC__) && !defined(WEXTIL_SANITIZED_STACKS)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    bool taken = pthread_attr_setstacksize(&attributes, threadStackBytes) == 0 &&
                 pthread_setattr_default_np(&attributes) == 0;
    pthread_attr_destroy(&attributes);
    return taken;
#else
    return false;
#endif
}
