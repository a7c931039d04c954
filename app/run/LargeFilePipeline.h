#pragma once

#include <exception>
#include <memory>

#include "ModelReadAhead.h"
#include "WriteBehindStream.h"

class ColFileReader;
class ColModel;
class OutputFile;
class RsFileOutStream;

// The pipeline of one large source on a worker with the cores to itself (the lone
// worker of a run at one job, or the last file of a run converting alone): its
// models are read and converted a few ahead on one thread (ModelReadAhead) and the
// writes of its output are made on another (WriteBehindStream), while the worker
// packs, checks and stores. The file system sees the same writes, and the user the
// same failures, as from the worker alone.
//
// Sources of `threshold` bytes or more take it; bench/README.md has what it gains.
class LargeFilePipeline {
public:
    static constexpr uint64_t threshold = WriteBehindStream::pieceSize;

    // Reads from `reader` and writes to `stream`, an output stream of `file`; none of
    // them is used elsewhere until endReading() (the reader) or finish() (the
    // stream). Throws std::system_error when a thread cannot start: the file is then
    // read and written by the worker itself.
    LargeFilePipeline(ColFileReader& reader, RsFileOutStream& stream, OutputFile& file);
    LargeFilePipeline(const LargeFilePipeline&) = delete;
    LargeFilePipeline& operator=(const LargeFilePipeline&) = delete;
    ~LargeFilePipeline();

    // The next model, as the reader's readNext gives it.
    bool next(ColModel& model) { return ahead->next(model); }
    // Where the worker writes the output's entries.
    RsOutStream& out() { return *behind; }
    // The reading thread ends, after the model being read if any: before the reader
    // goes, also while a failure unwinds. No next() may follow.
    void endReading() { ahead.reset(); }
    // The last entry was written: the output's writes go on without the worker
    // waiting for them.
    void endWrites() { behind->endWrites(); }
    // At the commit, on the calling thread: every write made; throws the first
    // failure among them.
    void finish() { behind->finish(); }
    // Where the conversion failed: a failed write made before takes its place.
    void finishAfter(std::exception_ptr& failure) noexcept { behind->finishAfter(failure); }

private:
    std::unique_ptr<WriteBehindStream> behind;
    std::unique_ptr<ModelReadAhead> ahead;
};
