#pragma once

// What the level trees of the batch-run, command-line and window tests are made of:
// source files from the one source-format builder (SourceModel, sourceFile) written
// into temporary folders (TempDir, writeFile).

#include "SourceFileBuilder.h"
#include "TempDir.h"
