#include "app/run/OutputSync.h"

OutputSync::Sync OutputSync::ofFileSystem(const std::string&)
{
    // Windows flushes a whole volume only for an administrator: each output is
    // flushed by OutputFile::sendToDisk instead (FlushFileBuffers), before it is
    // named, so there is nothing left to sync.
    return [] { return 0; };
}
