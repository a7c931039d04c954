/*
 * Each request is checked in full before anything changes, so a failed one leaves the position or
 * the bytes as they were.
 */
#include "RsMemoryStream.h"

#include <cstring>

#include "RsErrors.h"

void RsMemoryInStream::seek(int32_t offset)
{
    if (offset < 0)
        throwSeekFailure();
    position = static_cast<uint32_t>(offset);
}

void RsMemoryInStream::skip(int32_t offset)
{
    int64_t target = int64_t(position) + offset;
    if (target < 0 || target > INT32_MAX)
        throwSeekFailure();
    position = static_cast<uint32_t>(target);
}

void RsMemoryInStream::read(void* buffer, uint32_t count)
{
    // Testing position > length first keeps the unsigned subtraction from wrapping: at position 12
    // of 10 bytes it would give 4294967294 and let the read through.
    if (count == 0 || position > length || length - position < count)
        throwReadFailure(count);
    std::memcpy(buffer, begin + position, count);
    position += count;
}

void RsMemoryOutStream::write(const void* data, uint32_t length)
{
    if (length == 0)
        throwWriteFailure(length);
    const uint8_t* first = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + length);
}
