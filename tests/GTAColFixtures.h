#pragma once

// GTA collision entries for the reader and wextil-inspect tests (built in
// support/GTAColEntries.h) and the helpers those tests check them with.

#include "ByteChecks.h"
#include "GTAColEntries.h"
#include "MessageChecks.h"
#include "ModelFixtures.h"
#include "SourceFileBuilder.h"
#include "TempDir.h"
