/*
 * Works out a pass's switches from the worker count and the place a single job runs.
 */
#include "RunSettings.h"

#include "OutputFile.h"

RunSettings RunSettings::forPass(unsigned workers, OrderedPool::Single single)
{
    RunSettings settings;
    settings.workers = workers;
    settings.single = single;
    // One worker with onCallingThread gives false here, which turns closeOnWorkers off too;
    // loneWorker implies true.
    settings.mayRedo = single == OrderedPool::Single::onWorker || workers > 1;
    settings.closeOnWorkers = settings.mayRedo && OutputFile::replaceableWhileOpen;
    settings.writebackAsWritten = workers > 1;
    settings.loneWorker = workers == 1 && single == OrderedPool::Single::onWorker;
    return settings;
}
