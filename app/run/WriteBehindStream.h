#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "serial/RsStream.h"

class OutputFile;
class RsFileOutStream;

// Writes one output through a thread of its own, so that the thread that converts
// goes on while the file system takes the bytes. Every write is handed on as it was made, in order, to
// the file stream: the file system sees the same writes as from the converting
// thread, and a failure is the same message. The writeback of what was written is
// started as it goes, so that the disk is busy meanwhile too.
//
// Bytes wait in pieces of `pieceSize`, at most `piecesWaiting` of them: a write as
// large as a piece is made at once, on the calling thread, after every earlier one.
class WriteBehindStream final : public RsOutStream {
public:
    static constexpr size_t pieceSize = 1024 * 1024;
    static constexpr size_t piecesWaiting = 4;

    // Writes to `target`, an output stream of `file`, neither used elsewhere until
    // finish() or the destructor. Throws std::system_error when no thread can start.
    WriteBehindStream(RsFileOutStream& target, OutputFile& file);
    WriteBehindStream(const WriteBehindStream&) = delete;
    WriteBehindStream& operator=(const WriteBehindStream&) = delete;
    // Writes what waits, and ends the thread; a failure then is dropped.
    ~WriteBehindStream();

    // Throws the failure of an earlier write, if there was one.
    void write(const void* data, uint32_t length) override;
    // Hands on the bytes still held without waiting for them to be written: the
    // converting thread goes on with other work while finish(), later and on any
    // thread, waits. No write may follow.
    void endWrites();
    // Every write made, made; throws the first failure among them.
    void finish();
    // The same, where the conversion failed: the failure of a write made before
    // takes its place, as it would have come first. Does not throw.
    void finishAfter(std::exception_ptr& failure) noexcept;

private:
    struct Piece {
        std::vector<char> bytes;
        std::vector<uint32_t> writes; // the length of each write, in order
    };

    void handOn();       // the piece being filled goes to the thread
    void waitForAll();   // until nothing waits and nothing is being written
    void rethrowFailure();
    void writeOut();     // the thread

    RsFileOutStream& stream;
    OutputFile& output;
    Piece filling;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Piece> waiting;
    std::vector<Piece> spare;
    bool busy = false; // the thread writes a piece
    bool ending = false;
    std::exception_ptr failure;
    std::atomic<bool> failed{false}; // read without the lock on every write
    std::thread writer;
};
