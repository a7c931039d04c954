#pragma once

// A program started with stdout or stderr closed would have its first output file
// opened as that descriptor, and its report written into the COL2 data. Such a
// descriptor is taken by a read-only null device instead: writing the report there
// fails, and that failure ends the run with status 1. Call first thing in main.
void keepStandardDescriptorsTaken();

// A report stream that closes while the run works (a pipe whose reader ended, as
// `wextil-convert ... 2>&1 | head -1`) must not end the program with the files half
// converted: the write fails instead of the signal ending the process, the program
// goes on and stops writing to that stream, and ends with status 1. Call first thing
// in main.
void keepWorkingWhenAReportStreamCloses();
