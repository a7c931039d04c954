/*
 * Moves the header block between memory and stream unconverted.
 */
#include "ColDataHeader.h"

#include "serial/RsErrors.h"

void ColDataHeader::load(RsInStream& in)
{
    // Loading never sets version, so set it beforehand.
    if (version == 0)
        throwNoVersionToLoad();
    in.read(&block, sizeof block);
}

void ColDataHeader::store(RsOutStream& out) const
{
    if (version == 0)
        throwNoVersionToStore();
    out.write(&block, sizeof block);
}
