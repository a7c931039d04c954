#pragma once

// A program started with stdout or stderr closed would have its first output file
// opened as that descriptor, and its report written into the COL2 data. Such a
// descriptor is taken by a read-only null device instead: writing the report there
// fails, and that failure ends the run with status 1. Call first thing in main.
void keepStandardDescriptorsTaken();
