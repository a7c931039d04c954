#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sourcefile/FileId.h"

class OutputFile;
class OutputFolder;
class RsFileOutStream;

// One output of several sources, as a run that puts every source of one output name
// into it makes it: the entries of the output the earlier sources wrote, then those
// of the next source. Each COL2 entry stands on its own (its FourCC, its size, its
// model), so the file is the two one after the other.
struct MergedOutput {
    std::unique_ptr<OutputFile> file;
    std::unique_ptr<RsFileOutStream> stream; // destroyed first: closes the output
    uint64_t bytes = 0;
};

// Writes the merged output `name` of `folder` under no name yet, flushed: `earlier`
// is the file at `path` (the folder's path with the name) now, an output of this run
// read only if it still is; `later` the next source's output, whose `laterBytes` are
// written and flushed. Throws RsString.
MergedOutput mergeOutputs(const OutputFolder& folder, const std::string& name,
                          const std::string& path, const FileId& earlier, const OutputFile& later,
                          uint64_t laterBytes);
