#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens a listed source for binary reading by the bytes the listing returned, and
// gives its size as the open handle tells it. A name that now leads to a named
// pipe or a device fails at once instead of waiting for a writer for ever. Throws
// RsString: "failed to open file %s for binary reading: REASON" (an
// RsShortageFailure when the system ran short of descriptors or memory), or "file
// %s is not a regular file". The stream that adopts the handle closes it.
FILE* openSourceFile(const std::string& path, uint64_t& size);
