/*
 * Joins two outputs by copying their bytes, without parsing an entry: first the file now at the
 * path, then the later output, read back through its own object. Both pass through one buffer into
 * a new OutputFile, which is returned uncommitted, so the caller still has to give it its name.
 */
#include "OutputMerge.h"

#include <algorithm>
#include <vector>

#include "OutputFile.h"
#include "serial/RsFileStream.h"
#include "sourcefile/SourceFile.h"

MergedOutput mergeOutputs(const OutputFolder& folder, const std::string& name,
                          const std::string& path, const FileId& earlier, const OutputFile& later,
                          uint64_t laterBytes)
{
    MergedOutput merged;
    merged.file = std::make_unique<OutputFile>(folder, name, path);
    merged.stream = std::make_unique<RsFileOutStream>(merged.file->handle(),
                                                      RsFileStream::largeOutBufferSize);
    uint64_t earlierBytes = 0;
    FILE* opened = openSourceFile(path, earlier, earlierBytes);
    RsFileInStream earlierOutput(opened, path.c_str(), earlierBytes);
    std::vector<char> piece(1u << 20);
    for (uint64_t done = 0; done < earlierBytes;) {
        // The minimum is taken in 64 bits, before the cast, so files beyond 4 GiB copy correctly;
        // 2.5 MiB goes as 1, 1 and 0.5 MiB.
        const uint32_t length = uint32_t(std::min<uint64_t>(piece.size(), earlierBytes - done));
        earlierOutput.read(piece.data(), length);
        merged.stream->write(piece.data(), length);
        done += length;
    }
    for (uint64_t done = 0; done < laterBytes;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(piece.size(), laterBytes - done));
        later.readBack(done, piece.data(), length);
        merged.stream->write(piece.data(), length);
        done += length;
    }
    merged.stream->flush();
    merged.bytes = earlierBytes + laterBytes;
    return merged;
}
