#include "RsMemoryStream.h"

#include <cstring>

#include "RsString.h"

void RsMemoryInStream::seek(int32_t offset)
{
    if (offset < 0)
        throw RsString("seek failed");
    position = static_cast<uint32_t>(offset);
}

void RsMemoryInStream::skip(int32_t offset)
{
    int64_t target = int64_t(position) + offset;
    if (target < 0 || target > INT32_MAX)
        throw RsString("seek failed");
    position = static_cast<uint32_t>(target);
}

void RsMemoryInStream::read(void* buffer, uint32_t count)
{
    if (count == 0 || position > length || length - position < count)
        throw RsString("failed reading %u Byte from file", 64, count);
    std::memcpy(buffer, begin + position, count);
    position += count;
}

void RsMemoryOutStream::write(const void* data, uint32_t length)
{
    if (length == 0)
        throw RsString("failed writing %u Byte to file", 64, length);
    const uint8_t* first = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + length);
}
