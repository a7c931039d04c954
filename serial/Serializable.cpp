/*
 * Compares a count with the bytes left, before loadCount releases the old elements.
 */
#include "Serializable.h"

#include "RsErrors.h"

void requireBlockInStream(RsInStream& in, uint32_t count, uint32_t elementSize)
{
    // In 32 bits, 0x40000000 elements of 4 bytes would wrap to 0 and pass.
    uint64_t needed = uint64_t(count) * elementSize;
    if (needed <= in.remaining())
        return;
    if (needed <= UINT32_MAX)
        throwReadFailure(static_cast<uint32_t>(needed));
    throwReadFailure(count, elementSize);
}
