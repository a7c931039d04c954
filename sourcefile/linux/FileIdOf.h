#pragma once

#include <sys/stat.h>

#include "sourcefile/FileId.h"

// The file a status describes: its device and inode.
inline FileId fileIdOf(const struct stat& status)
{
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}
