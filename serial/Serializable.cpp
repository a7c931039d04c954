#include "Serializable.h"

#include "RsString.h"

void requireBlockInStream(RsInStream& in, uint32_t count, uint32_t elementSize)
{
    uint64_t needed = uint64_t(count) * elementSize;
    if (needed <= in.remaining())
        return;
    if (needed <= UINT32_MAX)
        throw RsString("failed reading %u Byte from file", 64, static_cast<uint32_t>(needed));
    throw RsString("failed reading %u elements of %u Byte from file", 64, count, elementSize);
}
