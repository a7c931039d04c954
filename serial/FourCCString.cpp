#include "FourCCString.h"

#include <cstring>
#include <vector>

#include "RsErrors.h"

namespace {

// Rounds a byte count up to whole groups; a count too close to 2^32 to be rounded
// cannot be held at all.
uint32_t roundUpToGroup(uint32_t n)
{
    uint32_t rest = n % 4;
    if (rest == 0)
        return n;
    if (n > UINT32_MAX - 4)
        throwArrayAllocationFailure(n);
    return n + 4 - rest;
}

} // namespace

void FourCCString::resize(uint32_t n)
{
    DataContainer<char>::resize(roundUpToGroup(n));
}

void FourCCString::loadCount(RsInStream& in)
{
    uint32_t n = in.readUInt32();
    requireBlockInStream(in, n, 1);
    DataContainer<char>::resize(roundUpToGroup(n));
}

void FourCCString::readChunked(RsInStream& in)
{
    // The groups come from the stream one by one, so the list never outgrows the
    // bytes actually present in it.
    std::vector<char> groups;
    for (;;) {
        char group[4];
        in.read(group, 4);
        groups.insert(groups.end(), group, group + 4);
        if (std::memchr(group, 0, 4))
            break;
    }
    release();
    allocate(static_cast<uint32_t>(groups.size()), groups.data());
}

void OptionalPadding::store(RsOutStream& out) const
{
    static const char zeros[2] = {0, 0};
    if (present)
        out.write(zeros, 2);
}
