#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sourcefile/FileId.h"

// Opens a listed source for binary reading by the bytes the listing returned, if the
// file opened is the file `listed` that the listing found: the name may lead
// elsewhere by now (a file put in its place, a link changed, an output of the run
// committed over it), and only what was listed is read. Gives its size as the open
// handle tells it. A name that now leads to a named pipe or a device fails at once
// instead of waiting for a writer for ever. Throws RsString: "failed to open file %s
// for binary reading: REASON" (an RsShortageFailure when the system ran short of
// descriptors or memory), "file %s is not a regular file", or "file %s changed
// since it was listed". The stream that adopts the handle closes it.
FILE* openSourceFile(const std::string& path, const FileId& listed, uint64_t& size);
// The same for a file named by the user rather than found by a listing (the files
// given to wextil-inspect): whatever regular file the name leads to.
FILE* openSourceFile(const std::string& path);
