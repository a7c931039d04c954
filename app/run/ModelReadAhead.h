#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "collision/ColModel.h"

class ColFileReader;

// Reads and converts the models of one source file on a thread of its own, a few
// ahead of the thread that writes and checks them: on one worker, reading a large
// file (the copy from the file system and the conversion) then overlaps the packing,
// the game checks and the writing. The models come out in the order of the file, and
// a failure of the reader comes where it came in the file, after every model read
// before it.
class ModelReadAhead {
public:
    // Models read but not yet taken, at most.
    static constexpr size_t modelsAhead = 2;

    // Reads from `reader`, used elsewhere only once next() returned false or the
    // read-ahead is gone. Throws std::system_error when no thread can start.
    explicit ModelReadAhead(ColFileReader& reader);
    ModelReadAhead(const ModelReadAhead&) = delete;
    ModelReadAhead& operator=(const ModelReadAhead&) = delete;
    // Stops reading after the model being read, if any, and ends the thread.
    ~ModelReadAhead();

    // The next model of the file into `model` (its old content goes), as the reader's
    // readNext would give it: false after the last, and the reader's failure thrown
    // in its place.
    bool next(ColModel& model);

private:
    void readOut(); // the thread

    ColFileReader& reader;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<ColModel>> ready;
    std::vector<std::unique_ptr<ColModel>> spare;
    bool ended = false;    // the reader gave its last model, or failed
    bool stopping = false; // the destructor waits for the thread
    std::exception_ptr failure;
    std::thread thread;
};
