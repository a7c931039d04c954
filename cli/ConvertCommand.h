#pragma once

// The command-line twin of the window: wextil-convert [options] LEVELS OUTPUT.
// Returns the exit status: 0 success, 1 a file failed, 2 wrong usage.
int runConvertCommand(int argc, char** argv);
