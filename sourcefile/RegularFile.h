#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "FileId.h"

// The system's part of openSourceFile (SourceFile.h), one file per system: opens
// `path` for binary reading if it is a regular file and, where `listed` is given,
// the very file listed; throws as openSourceFile says.
FILE* openRegularFile(const std::string& path, const FileId* listed, uint64_t& size);
