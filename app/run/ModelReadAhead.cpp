#include "ModelReadAhead.h"

#include <utility>

#include "collision/ColFileReader.h"

ModelReadAhead::ModelReadAhead(ColFileReader& source) : reader(source)
{
    // Every model there is comes back here: giving one back never needs memory.
    spare.reserve(modelsAhead + 2);
    thread = std::thread([this] { readOut(); });
}

ModelReadAhead::~ModelReadAhead()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    // A read under way is finished first, since `stopping` is looked at only between models.
    thread.join();
}

bool ModelReadAhead::next(ColModel& model)
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return !ready.empty() || ended; });
    // Models read before a failure are handed out first; the failure is then thrown on this and
    // every later call.
    if (ready.empty()) {
        if (failure)
            std::rethrow_exception(failure);
        return false;
    }
    std::unique_ptr<ColModel> taken = std::move(ready.front());
    ready.pop_front();
    model.swap(*taken);
    // The caller's old model goes back to the thread, which reads the next one over it.
    spare.push_back(std::move(taken));
    hold.unlock();
    changed.notify_all();
    return true;
}

void ModelReadAhead::readOut()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [&] { return stopping || ready.size() < modelsAhead; });
        if (stopping)
            return;
        std::unique_ptr<ColModel> model;
        if (!spare.empty()) {
            model = std::move(spare.back());
            spare.pop_back();
        }
        hold.unlock();
        bool read = false;
        std::exception_ptr failed;
        try {
            if (!model)
                model = std::make_unique<ColModel>();
            read = reader.readNext(*model);
        } catch (...) {
            failed = std::current_exception();
        }
        hold.lock();
        if (read) {
            try {
                ready.push_back(std::move(model));
            } catch (...) {
                // No memory to keep it in: the file fails here, as it would on the
                // worker.
                read = false;
                failed = std::current_exception();
            }
        }
        if (!read) {
            failure = failed;
            ended = true;
        }
        const bool last = ended;
        hold.unlock();
        changed.notify_all();
        if (last)
            return;
        hold.lock();
    }
}
