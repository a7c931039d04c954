/*
 * Binds the stream reference to an owned file, constructed first, or to the caller's stream.
 */
#include "ColFileReader.h"

ColFileReader::ColFileReader(const char* path)
    : file(std::make_unique<RsFileInStream>(path)), stream(*file)
{
}

ColFileReader::ColFileReader(RsInStream& in) : stream(in) {}

ColFileReader::~ColFileReader() = default;
