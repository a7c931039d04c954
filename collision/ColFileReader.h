#pragma once

#include <memory>

#include "ColModel.h"
#include "serial/RsFileStream.h"

// Reads collision files model by model.
class ColFileReader {
public:
    // Opens the file at `path` for binary reading; the reader owns the stream.
    explicit ColFileReader(const char* path);
    // Reads from a stream that the caller owns and keeps alive (memory input).
    explicit ColFileReader(RsInStream& in);
    ColFileReader(const ColFileReader&) = delete;
    ColFileReader& operator=(const ColFileReader&) = delete;
    virtual ~ColFileReader();

    // Reads the next entry into `model`; false when no entry is left.
    virtual bool readNext(ColModel& model) = 0;

private:
    std::unique_ptr<RsFileInStream> file;

protected:
    RsInStream& stream;
};
