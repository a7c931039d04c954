/*
 * Sets up a large file's writing side before its reading side; if the latter throws, the former is
 * destroyed again.
 */
#include "LargeFilePipeline.h"

#include "collision/ColFileReader.h"

LargeFilePipeline::LargeFilePipeline(ColFileReader& reader, RsFileOutStream& stream,
                                     OutputFile& file)
    : behind(std::make_unique<WriteBehindStream>(stream, file)),
      ahead(std::make_unique<ModelReadAhead>(reader))
{
}

// Declared last, ahead is destroyed before behind.
LargeFilePipeline::~LargeFilePipeline() = default;
