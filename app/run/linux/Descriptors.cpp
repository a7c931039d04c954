/*
 * Tests for room for `count` more descriptors by holding that many open at once.
 */
#include "app/run/Descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

bool descriptorsToSpare(unsigned count)
{
    std::vector<int> taken;
    for (unsigned i = 0; i < count; ++i) {
        int handle = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0)
            break;
        taken.push_back(handle);
    }
    const bool enough = taken.size() == count;
    // Closed after a failed open too, so the probe keeps none.
    for (int handle : taken)
        ::close(handle);
    return enough;
}
