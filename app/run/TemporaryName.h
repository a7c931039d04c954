#pragma once

#include <string>

// The names of the run's temporary output files, the same on every system: hidden,
// short enough to fit wherever the final name fits, and telling the process that
// made them, so that a later run can remove those of a process that is gone.

// The first characters of every temporary's name, for listing a folder's.
extern const char temporaryPrefix[];

// ".wextil-PID-RANDOM.part": a name no other file of the folder has.
std::string temporaryName(unsigned long processId);

// The process id in a temporary's name, or 0 when the name is not one of ours.
unsigned long temporaryOwner(const std::string& name);

// Removes the temporaries of this naming that an earlier run left in `folder` when
// it was killed: those of a process that no longer runs, or older than a day.
// Nothing else in the folder is touched. (With OutputFile, in the system's file.)
void removeAbandonedTemporaries(const std::string& folder);

// From now on an interrupt or a termination request (INT, TERM, HUP) first removes
// the temporaries being written, then ends the program as the signal would (exit
// status 128 + the signal's number in the shell). Call once at start-up.
void removeTemporariesOnSignals();
