#include "ColDataHeader.h"

#include "serial/RsString.h"

void ColDataHeader::load(RsInStream& in)
{
    if (version == 0)
        throw RsString("no collision version specified to load");
    in.read(&block, sizeof block);
}

void ColDataHeader::store(RsOutStream& out) const
{
    if (version == 0)
        throw RsString("no collision version specified to store");
    out.write(&block, sizeof block);
}
