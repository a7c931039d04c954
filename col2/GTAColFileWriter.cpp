/*
 * Directs output to an owned file or a caller's stream.
 */
#include "GTAColFileWriter.h"

// file is declared before stream, so *file exists when stream binds.
GTAColFileWriter::GTAColFileWriter(const char* path)
    : file(std::make_unique<RsFileOutStream>(path)), stream(*file)
{
}

GTAColFileWriter::GTAColFileWriter(RsOutStream& out) : stream(out) {}

GTAColFileWriter::~GTAColFileWriter() = default;

void GTAColFileWriter::finish()
{
    if (file)
        file->flush();
}
