#pragma once

#include <cstdint>
#include <memory>

#include "collision/ColModel.h"
#include "serial/RsFileStream.h"

// Writes collision models as the entries of a GTA collision file.
class GTAColFileWriter {
public:
    // Creates (or truncates) the file at `path` for binary writing.
    explicit GTAColFileWriter(const char* path);
    // Writes to a stream that the caller owns and keeps alive (memory output).
    explicit GTAColFileWriter(RsOutStream& out);
    GTAColFileWriter(const GTAColFileWriter&) = delete;
    GTAColFileWriter& operator=(const GTAColFileWriter&) = delete;
    virtual ~GTAColFileWriter();

    virtual void writeModel(const ColModel& model) = 0;

    // Hands every written byte to the file system and reports a failure to do so;
    // the output is complete only after this returns. Nothing to do for memory output.
    void finish();

private:
    std::unique_ptr<RsFileOutStream> file;

protected:
    RsOutStream& stream;
};
