/*
 * These helpers use only the virtual calls of the concrete stream, so a short read fails with that
 * stream's own error.
 */
#include "RsStream.h"

#include "RsErrors.h"

uint32_t RsInStream::readUInt32()
{
    uint32_t value;
    read(&value, sizeof value);
    return value;
}

void RsInStream::checkMagic(const uint32_t& magic, const char* formatName)
{
    uint32_t value;
    read(&value, sizeof value);
    if (value != magic)
        throwFormatMismatch(formatName);
}

uint32_t RsInStream::remaining()
{
    uint32_t total = size();
    uint32_t position = tell();
    // Past the end the subtraction would wrap: size 10 at position 12 must give 0.
    return position < total ? total - position : 0;
}

void RsOutStream::writeBlock(const void* data, uint32_t length)
{
    if (length != 0 && data != nullptr)
        write(data, length);
}
