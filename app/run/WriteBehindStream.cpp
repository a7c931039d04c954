#include "WriteBehindStream.h"

#include <cstring>
#include <utility>

#include "OutputFile.h"
#include "serial/RsFileStream.h"

WriteBehindStream::WriteBehindStream(RsFileOutStream& target, OutputFile& file)
    : stream(target), output(file)
{
    filling.bytes.reserve(pieceSize);
    // Every piece there is comes back here: the thread never needs memory to give
    // one back.
    spare.reserve(piecesWaiting + 2);
    writer = std::thread([this] { writeOut(); });
}

WriteBehindStream::~WriteBehindStream()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        ending = true;
    }
    changed.notify_all();
    writer.join();
}

void WriteBehindStream::write(const void* data, uint32_t length)
{
    rethrowFailure();
    if (length >= pieceSize) {
        // Too large to wait: written here, once everything before it is.
        handOn();
        // The writer is idle once this returns, so this thread can use the stream without the
        // lock.
        waitForAll();
        rethrowFailure();
        stream.write(data, length);
        return;
    }
    // With 1,048,000 bytes held, 600 more would pass 1,048,576: the piece goes first and the 600
    // start the next.
    if (filling.bytes.size() + length > pieceSize)
        handOn();
    const char* bytes = static_cast<const char*>(data);
    filling.bytes.insert(filling.bytes.end(), bytes, bytes + length);
    filling.writes.push_back(length);
}

void WriteBehindStream::handOn()
{
    if (filling.writes.empty())
        return;
    Piece next;
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return waiting.size() < piecesWaiting; });
        // Where memory runs short this throws with nothing handed on.
        waiting.push_back(std::move(filling));
        filling = Piece();
        if (!spare.empty()) {
            next = std::move(spare.back());
            spare.pop_back();
        }
    }
    // The thread hears of the piece before anything here may fail for want of
    // memory: a wait for it always ends.
    changed.notify_all();
    if (next.bytes.capacity() < pieceSize)
        next.bytes.reserve(pieceSize);
    filling = std::move(next);
}

void WriteBehindStream::waitForAll()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return waiting.empty() && !busy; });
}

void WriteBehindStream::rethrowFailure()
{
    if (!failed)
        return;
    std::lock_guard<std::mutex> hold(lock);
    if (failure)
        std::rethrow_exception(failure);
}

void WriteBehindStream::endWrites()
{
    handOn();
}

void WriteBehindStream::finish()
{
    handOn();
    waitForAll();
    rethrowFailure();
}

void WriteBehindStream::finishAfter(std::exception_ptr& conversionFailure) noexcept
{
    try {
        handOn();
    } catch (...) {
    }
    waitForAll();
    std::lock_guard<std::mutex> hold(lock);
    if (failure)
        conversionFailure = failure;
}

void WriteBehindStream::writeOut()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [&] { return ending || !waiting.empty(); });
        // Tested instead of `ending`, so that pieces still queued at the end are written first.
        if (waiting.empty())
            return;
        Piece piece = std::move(waiting.front());
        waiting.pop_front();
        // Set before the lock is released, or waitForAll would see an empty queue while this piece
        // is still being written.
        busy = true;
        const bool failedBefore = bool(failure);
        hold.unlock();
        changed.notify_all();
        std::exception_ptr failedHere;
        // After a failure nothing more is written, as the converting thread would
        // have stopped there.
        if (!failedBefore) {
            try {
                size_t at = 0;
                for (uint32_t length : piece.writes) {
                    stream.write(piece.bytes.data() + at, length);
                    at += length;
                }
                output.startWriteback();
            } catch (...) {
                failedHere = std::current_exception();
            }
        }
        // Clearing keeps the capacity, so handOn can reuse the piece without allocating again.
        piece.bytes.clear();
        piece.writes.clear();
        hold.lock();
        if (failedHere && !failure) {
            failure = failedHere;
            failed = true;
        }
        spare.push_back(std::move(piece));
        busy = false;
        changed.notify_all();
    }
}
